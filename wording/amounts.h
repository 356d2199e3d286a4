// How amounts are written for people, the same in qvn and both windows:
// byte counts in binary units and counts of things with their plural.
#pragma once

#include <cstdint>
#include <string>

namespace qvn {

// A byte count, in binary units above 1 KiB with one decimal: "512 B",
// "1.5 MiB". A value that would show as "1024.0" of a unit is shown as one
// of the next.
std::string HumanBytes(std::uint64_t bytes);

// `count` and `thing`, with an "s" unless `count` is 1: "1 file",
// "3 files", "0 folders". `thing` takes its plural by a plain "s".
std::string Counted(std::uint64_t count, const char* thing);

}  // namespace qvn
