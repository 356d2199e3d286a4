/*
 * Passes a bounded set of blocks between the one filling thread and the threads that release
 * pieces; the hold count decides when a block is free, and the mutex guards the lists, not the
 * filling state.
 */
#include "extract/data_blocks.h"

#include <algorithm>
#include <utility>

namespace qvn {

DataBlocks::DataBlocks(std::size_t most_blocks) : most_blocks_(std::max<std::size_t>(most_blocks, 1)) {
  made_.reserve(most_blocks_);
  free_.reserve(most_blocks_);  // so that Release never allocates
}

void DataBlocks::Release(std::span<const Piece> pieces) noexcept {
  for (const Piece& piece : pieces) Drop(piece.block);
}

void DataBlocks::Drop(Block* block) noexcept {
  // Acquire-release ordering puts each holder's last access before the block is filled again.
  if (block->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  {
    const std::lock_guard lock(mutex_);
    free_.push_back(block);
  }
  freed_.notify_one();
}

void DataBlocks::StartFilling(Block* block) {
  block->holds.store(1, std::memory_order_relaxed);
  filling_ = block;
  filled_ = 0;
}

bool DataBlocks::TakeFree() {
  if (filling_ != nullptr) {
    // The filling hold goes first, so a block whose pieces are all released can be taken again
    // just below.
    Drop(std::exchange(filling_, nullptr));
  }
  {
    const std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      StartFilling(free_.back());
      free_.pop_back();
      return true;
    }
    if (made_.size() == most_blocks_) return false;
  }
  // Only this thread makes blocks, so there is still room for this one.
  auto block = std::make_unique<Block>();
  block->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes);
  Block* const made = block.get();
  {
    const std::lock_guard lock(mutex_);
    made_.push_back(std::move(block));
  }
  StartFilling(made);
  return true;
}

// Some other holder must still release a block, or this never returns: with 2 blocks, a 3 MiB file
// fills both by itself unless its pieces are handed over first.
void DataBlocks::WaitForFree() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !free_.empty(); });
  StartFilling(free_.back());
  free_.pop_back();
}

}  // namespace qvn
