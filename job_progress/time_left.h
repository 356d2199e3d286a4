// How long the rest of a job will take, from how fast it has gone so far:
// the one estimate of qvn's progress line and both windows (the words for
// it are wording/progress_text.h's).
//
// The estimate is the rate since the job began applied to what is left.
// The data flows from the start (a pack's total is walked beside it,
// pack_total_walk.h), so the whole run is the best measure of the rate. It
// stays silent for the first seconds and the first percent, when a rate
// says little, and when the total is not known or nothing is left.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace qvn {

class TimeLeftEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // The estimate of a job that began at `start`.
  explicit TimeLeftEstimate(Clock::time_point start = Clock::now()) : start_(start) {}

  // A sample: `done` of `total` bytes at `now`; returns the seconds still
  // to go, rounded up, or nothing while the estimate would say little.
  std::optional<std::uint64_t> Sample(std::uint64_t done, std::uint64_t total, Clock::time_point now) const;

  // The first seconds of a job give no estimate.
  static constexpr std::chrono::seconds kQuietAtFirst{2};

 private:
  Clock::time_point start_;
};

}  // namespace qvn
