// How amounts are written for people.
#include <gtest/gtest.h>

#include "amounts.h"

namespace qvn {
namespace {

TEST(HumanBytes, ShowsBytesThenOneDecimalOfTheLargestUnitBelow1024) {
  const struct {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      // Just under a unit rounds up to the unit, never to "1024.0" of the one below.
      {1024 * 1024 - 1, "1.0 MiB"},
      {1048524, "1023.9 KiB"},
      {1048525, "1.0 MiB"},
      {(std::uint64_t{1} << 30) - 1, "1.0 GiB"},
      {std::uint64_t{3} << 30, "3.0 GiB"},
      {std::uint64_t{5000} << 40, "5000.0 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(HumanBytes(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace qvn
