/*
 * Divides the bytes left by the average rate since the start.
 */
#include "time_left.h"

namespace qvn {

std::optional<std::uint64_t> TimeLeftEstimate::Sample(std::uint64_t done, std::uint64_t total,
                                                      Clock::time_point now) const {
  if (total == 0 || done >= total || done == 0) return std::nullopt;
  if (now - start_ < kQuietAtFirst || done * 100 < total) return std::nullopt;
  const double rate = static_cast<double>(done) / std::chrono::duration<double>(now - start_).count();
  // Rounds up: 100 of 401 bytes in 10 s leaves 30.1 s, given as 31.
  return static_cast<std::uint64_t>(static_cast<double>(total - done) / rate + 0.999);
}

}  // namespace qvn
