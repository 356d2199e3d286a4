/*
 * Turns byte counts into whole seconds left, leaving bytes done before the first non-zero sample
 * out of the rate.
 */
#include "time_left.h"

namespace qvn::qt_shell {

std::optional<std::uint64_t> TimeLeft::Sample(std::uint64_t done, std::uint64_t total, Clock::time_point now) {
  if (total == 0 || done >= total) return std::nullopt;
  if (!start_) {
    if (done == 0) return std::nullopt;
    start_ = now;
    done_at_start_ = done;
    return std::nullopt;
  }
  const auto elapsed = std::chrono::duration<double>(now - *start_).count();
  const std::uint64_t gained = done - done_at_start_;
  if (now - *start_ < kQuietAtFirst || gained == 0 || done * 100 < total) return std::nullopt;
  const double rate = static_cast<double>(gained) / elapsed;
  // Adding 0.999 before truncating rounds up: 700 bytes left at 200 bytes/s is 3.5, given as 4.
  return static_cast<std::uint64_t>(static_cast<double>(total - done) / rate + 0.999);
}

}  // namespace qvn::qt_shell
