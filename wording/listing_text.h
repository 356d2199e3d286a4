// The columns of a verbose listing of an archive, the way long listings of
// files read: "-rwxr-xr-x", "2023-11-14 22:13".
#pragma once

#include <string>

#include "format/attribute_record.h"

namespace qvn {

// The kind letter ('d', '-' for a file, 'l' for a link) and the nine
// permission letters; '?' for each of those a record does not carry.
std::string ModeText(char kind, const RecordAttributes& attributes);

// The time in the local time zone as "YYYY-MM-DD HH:MM"; 16 '?' when the
// record carries none or the system cannot show it.
std::string DateText(const RecordAttributes& attributes);

}  // namespace qvn
