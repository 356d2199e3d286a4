// The hint line's words while a job runs, redrawn a few times a second:
//   "Packing docs: 1.2 GiB so far"              while sizes are still added up
//   "Packing docs: 1.2 GiB of 3.0 GiB (40 %)"
//   "Extracting: 45 % of the archive read"
//   "Reading: 45 % of the archive read"         while a look inside reads it
//   "Cancelling..."                             once Cancel is pressed
// and beside it how long the rest will take: "About 3 min left".
// The line is one row of a narrow static control, so an item's name is
// cut in its middle rather than pushing the numbers out of sight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

inline constexpr char kCancellingText[] = "Cancelling...";
inline constexpr std::size_t kHintNameChars = 18;

// `item_row` is the list row of the item being packed; `done` counts
// towards `total` once `total_known`.
std::string DescribePackProgress(std::string_view item_row, std::uint64_t done, std::uint64_t total,
                                 bool total_known);
// `read` bytes of an archive file of `size` bytes.
std::string DescribeExtractProgress(std::uint64_t read, std::uint64_t size);
// The same for a read that only looks at what the archive holds.
std::string DescribeReadProgress(std::uint64_t read, std::uint64_t size);

// "About 40 s left", "About 3 min left", "About 2 h 5 min left", for
// `seconds` still to go: under 55 s in steps of 5 s (at least 5), up to
// an hour in whole minutes, rounded up.
std::string DescribeTimeLeft(std::uint64_t seconds);
// The same words inside a line, as qvn's progress line shows them: "about 40 s left".
std::string TimeLeftInLine(std::uint64_t seconds);

}  // namespace qvn
