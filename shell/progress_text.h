// The hint line's words while a job runs, redrawn a few times a second:
//   "Packing: measuring the items"              while sizes are added up
//   "Packing docs: 1.2 GiB of 3.0 GiB (40 %)"
//   "Extracting: 45 % of the archive read"
//   "Cancelling..."                             once Cancel is pressed
// The line is one row of a narrow static control, so an item's name is
// cut in its middle rather than pushing the numbers out of sight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvn::shell {

inline constexpr char kCancellingText[] = "Cancelling...";
inline constexpr std::size_t kHintNameChars = 18;

// `item_row` is the list row of the item being packed; `done` counts
// towards `total` once `total_known`.
std::string DescribePackProgress(std::string_view item_row, std::uint64_t done, std::uint64_t total,
                                 bool total_known);
// `read` bytes of an archive file of `size` bytes.
std::string DescribeExtractProgress(std::uint64_t read, std::uint64_t size);

}  // namespace qvn::shell
