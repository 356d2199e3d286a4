// How the system's own messages ("Permission denied", FormatMessage's text)
// are worded where they follow "PATH: " in an IoStatus reason.
#pragma once

#include <string>

namespace qvn {

// A system message as a clause to stand after "PATH: ": its first letter in
// lower case, unless it begins an acronym ("NTFS ..."). Never fails.
std::string AsClause(std::string text);

}  // namespace qvn
