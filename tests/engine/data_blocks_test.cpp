// The blocks that hold extracted data on its way to the writers: pieces
// keep their bytes across block ends, a block comes back only when every
// piece in it and its filler let it go, and a filler with every block held
// waits until another thread lets one go.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "extract/data_blocks.h"

namespace qvn {
namespace {

constexpr std::size_t kBlock = DataBlocks::kBlockBytes;

std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t from = 0) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

std::vector<std::uint8_t> Joined(const std::vector<DataBlocks::Piece>& pieces) {
  std::vector<std::uint8_t> joined;
  for (const DataBlocks::Piece& piece : pieces) joined.insert(joined.end(), piece.bytes().begin(), piece.bytes().end());
  return joined;
}

TEST(DataBlocks, PiecesKeepTheirBytesAcrossBlockEnds) {
  DataBlocks blocks(4);
  const auto never = [] { FAIL() << "waited with blocks to spare"; };
  std::vector<DataBlocks::Piece> first, second;
  const std::vector<std::uint8_t> a = Counting(kBlock - 10), b = Counting(30, 7), c = Counting(5, 99);
  blocks.Append(a, first, never);
  blocks.Append(b, second, never);  // 10 bytes end the first block, 20 begin the next
  blocks.Append(c, second, never);  // adjacent: joined to the last piece
  EXPECT_EQ(Joined(first), a);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].size, 10u);
  EXPECT_EQ(second[1].size, 25u);
  EXPECT_NE(second[0].block, second[1].block);
  std::vector<std::uint8_t> bc = b;
  bc.insert(bc.end(), c.begin(), c.end());
  EXPECT_EQ(Joined(second), bc);
  blocks.Release(first);
  blocks.Release(second);
}

TEST(DataBlocks, AFillerWithEveryBlockHeldWaitsForOneLetGo) {
  DataBlocks blocks(2);
  std::vector<DataBlocks::Piece> held;
  std::atomic<int> waits{0};
  const auto count_waits = [&] { ++waits; };
  blocks.Append(Counting(kBlock), held, count_waits);
  blocks.Append(Counting(kBlock), held, count_waits);
  EXPECT_EQ(waits, 0);
  // The second block is full but its filler still holds it; the first is
  // held by its piece. Letting go of that piece on another thread, once the
  // filler is about to wait, is what lets it go on, into the block freed.
  std::thread writer([&] {
    while (waits == 0) std::this_thread::yield();
    blocks.Release(std::span(held).first(1));
  });
  std::vector<DataBlocks::Piece> next;
  blocks.Append(Counting(3, 50), next, count_waits);
  writer.join();
  EXPECT_EQ(waits, 1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].block, held[0].block);
  EXPECT_EQ(next[0].offset, 0u);
  EXPECT_EQ(Joined(next), Counting(3, 50));
  blocks.Release(std::span(held).subspan(1));
  blocks.Release(next);
}

}  // namespace
}  // namespace qvn
