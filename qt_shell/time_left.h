// How long the rest of a job will take, from how fast it has gone so far.
//
// The estimate is the rate since the job's data began to flow (the first
// sample with some bytes done) applied to what is left. It stays silent for
// the first seconds and the first percent, when a rate says little, and
// when the total is not known or nothing is left.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qvn::qt_shell {

class TimeLeft {
 public:
  using Clock = std::chrono::steady_clock;

  // A sample: `done` of `total` bytes at `now`; returns the seconds still
  // to go, or nothing while the estimate would say little.
  std::optional<std::uint64_t> Sample(std::uint64_t done, std::uint64_t total, Clock::time_point now);

  // The first seconds with data flowing give no estimate.
  static constexpr std::chrono::seconds kQuietAtFirst{2};

 private:
  std::optional<Clock::time_point> start_;
  std::uint64_t done_at_start_ = 0;
};

}  // namespace qvn::qt_shell
