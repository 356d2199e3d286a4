// The one time-left estimate of qvn's progress line and both windows.
#include "time_left.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvn {
namespace {

// Each row gives bytes done, the total and the time since the start, and expects whole seconds or
// no estimate. With 310 of 1000 B after 3 s, the 690 B left at 103.3 B/s take 6.68 s, so 7.
TEST(TimeLeftEstimate, IsTheRateSinceTheJobBeganAppliedToWhatIsLeft) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Time is passed in, so no row waits on a real clock.
  const TimeLeftEstimate::Clock::time_point t0{};
  const struct {
    const char* name;
    std::uint64_t done, total;
    TimeLeftEstimate::Clock::duration at;
    std::optional<std::uint64_t> left;
  } cases[] = {
      {"100 B/s, 700 B to go", 300, 1000, seconds(3), 7},
      {"a part of a second rounds up", 310, 1000, seconds(3), 7},
      {"too soon", 300, 1000, milliseconds(1999), std::nullopt},
      {"no data yet", 0, 1000, seconds(5), std::nullopt},
      {"under the first percent", 9, 1000, seconds(5), std::nullopt},
      {"nothing left", 1000, 1000, seconds(9), std::nullopt},
      {"past the total (a file grew)", 1200, 1000, seconds(9), std::nullopt},
      {"no total", 5, 0, seconds(9), std::nullopt},
  };
  // One estimate serves all rows, whose times and byte counts also go backwards, so a result must
  // not depend on earlier samples.
  const TimeLeftEstimate estimate(t0);
  for (const auto& c : cases) EXPECT_EQ(estimate.Sample(c.done, c.total, t0 + c.at), c.left) << c.name;
}

}  // namespace
}  // namespace qvn
