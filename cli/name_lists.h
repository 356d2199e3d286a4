// Lists of names read from a file or standard input: the items of
// `pack --files-from` and the patterns of `pack --exclude-from`.
//
// A list is split at each separator (a line end, or a NUL byte for lists
// that find -print0 and the like write); empty names are passed over, and
// nothing else is trimmed, so a name may hold spaces or begin with '-'. On
// Windows a carriage return before a line end belongs to the line end.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qvn::cli {

// Appends the names in the file at `path` ("-": standard input), separated
// by `separator`, to `names`. Fails, with `names` as it was, when the file
// cannot be opened or read (the system's reason).
IoStatus ReadNameList(const std::string& path, char separator, std::vector<std::string>& names);

}  // namespace qvn::cli
