// The names of temporary archives, one scheme for both platform files.
//
// A temporary archive stands in the folder of the file it will replace and
// is named after it: a mark that hides the name ('.' on POSIX, '~' on
// Windows), the final name cut to 200 bytes, a dot, 12 lower-case
// hexadecimal digits and ".part" ("docs/.a.qvn.0123456789ab.part"). The
// pattern is strict, so that sweeping stale temporaries can never take a
// file of the user's for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

// Everything of a temporary name for `final_path` before its digits.
std::string TemporaryNamePrefix(std::string_view final_path, char mark);

// `prefix`, the low 48 bits of `number` as 12 hexadecimal digits, ".part".
std::string TemporaryName(std::string_view prefix, std::uint64_t number);

// Whether `path` is a TemporaryName with `prefix`.
bool IsTemporaryName(std::string_view path, std::string_view prefix);

}  // namespace qvn
