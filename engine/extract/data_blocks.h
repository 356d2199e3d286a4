// DataBlocks: where the bytes of files on their way to the writers wait,
// copied once into large blocks that are used again and again.
//
// The parsing thread appends each file's data to the block it is filling;
// a file's data is then a list of pieces (a block, an offset, a length),
// most often one. A block is held by the thread filling it and by every
// piece in it, and goes back to the free list when the last of them lets
// it go, whichever thread that is. The blocks are made as they are first
// needed, at most a fixed number, and live as long as the pool: the bytes
// in flight are bounded by that number, and the run takes no memory per
// file for its data, which otherwise comes fresh from the system and goes
// back to it for every piece. The block freed last is used first, so the
// bytes just copied are likely still in the processor's caches when a
// writer reads them.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace qvn {

class DataBlocks {
 public:
  static constexpr std::size_t kBlockBytes = 1u << 20;

  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    // The pieces in it, plus one while it is being filled.
    std::atomic<std::size_t> holds{0};
  };

  // Bytes of one file's data in one block.
  struct Piece {
    Block* block = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::span<const std::uint8_t> bytes() const { return {block->bytes.get() + offset, size}; }
  };

  // Makes up to `most_blocks` blocks (at least one), none of them yet.
  // Throws std::bad_alloc.
  explicit DataBlocks(std::size_t most_blocks);
  DataBlocks(const DataBlocks&) = delete;
  DataBlocks& operator=(const DataBlocks&) = delete;

  // On the one filling thread: copies `data` after what was appended last,
  // adding its pieces to `pieces` (the first joined to the last one there
  // when they are adjacent). When a new block is needed and none is free,
  // calls `before_waiting` once (so the caller can hand over what holds
  // blocks) and waits for one. Throws std::bad_alloc when a block cannot
  // be made.
  template <class BeforeWaiting>
  void Append(std::span<const std::uint8_t> data, std::vector<Piece>& pieces, const BeforeWaiting& before_waiting) {
    while (!data.empty()) {
      if (filling_ == nullptr || filled_ == kBlockBytes) {
        if (!TakeFree()) {
          before_waiting();
          WaitForFree();
        }
      }
      const std::size_t count = std::min(data.size(), kBlockBytes - filled_);
      std::copy_n(data.data(), count, filling_->bytes.get() + filled_);
      if (!pieces.empty() && pieces.back().block == filling_ && pieces.back().offset + pieces.back().size == filled_) {
        pieces.back().size += static_cast<std::uint32_t>(count);
      } else {
        filling_->holds.fetch_add(1, std::memory_order_relaxed);
        pieces.push_back(Piece{filling_, static_cast<std::uint32_t>(filled_), static_cast<std::uint32_t>(count)});
      }
      filled_ += count;
      data = data.subspan(count);
    }
  }

  // Lets go of the pieces' blocks; on any thread. Allocates nothing.
  void Release(std::span<const Piece> pieces) noexcept;

 private:
  // Lets go of `block`'s one hold.
  void Drop(Block* block) noexcept;
  // Starts filling a free block, or a new one while fewer than the most are
  // made; false when neither is there. Throws std::bad_alloc.
  bool TakeFree();
  // Waits until a block is free and starts filling it.
  void WaitForFree();
  void StartFilling(Block* block);

  const std::size_t most_blocks_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Block>> made_;
  std::vector<Block*> free_;  // the last freed at the back; room for every block
  // The filling thread's own: the block it fills and how far.
  Block* filling_ = nullptr;
  std::size_t filled_ = 0;
};

}  // namespace qvn
