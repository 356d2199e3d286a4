// BlockWriter: the gzip writer's gathering half. The record stream is gathered
// into blocks taken from a pool that is reused, so a long run costs neither
// an allocation nor a fresh page per block. Every block has room for the
// writer's block size, but the first few of a stream are cut shorter
// (kFirstBlockBytes, doubling every kBlocksPerStep blocks up to the block
// size), so that a small pack is compressed on several threads at once
// rather than in one block on one, and the threads of a large one start
// sooner; where the cuts fall depends on the byte count alone. The caller
// copies bytes in with Write, or reads them straight into the block being
// filled with Borrow and Commit. Each full block, and the last one at
// Finish, is shipped to the subclass, which compresses it on threads of its
// own while the caller fills the next block.
//
// The caller's thread alone calls these functions and touches status_;
// subclasses keep what their threads share behind their own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "container/container_writer.h"

namespace qvn {

// The first block of a stream holds this much, and each kBlocksPerStep
// blocks the next twice as much, up to the writer's block size.
inline constexpr std::size_t kFirstBlockBytes = 128 * 1024;
inline constexpr std::size_t kBlocksPerStep = 4;

struct Block {
  // The block's bytes, allocated once and not cleared (a fresh page is
  // touched first by the data written into it); `size` bytes of it hold data.
  std::unique_ptr<std::uint8_t[]> input;
  std::size_t size = 0;
  bool last = false;
};

class BlockWriter : public ContainerWriter {
 public:
  IoStatus Write(std::span<const std::uint8_t> bytes) final;
  std::span<std::uint8_t> Borrow() final;
  IoStatus Commit(std::size_t count) final;
  IoStatus Finish() final;

 protected:
  BlockWriter(WritableFile& out, std::size_t block_bytes);
  ~BlockWriter() override = default;

  // Starts compressing `block` (full, or the last one when block.last) and
  // returns a free block to fill next, waiting for one when all are in
  // flight; nullptr after the last block, or after a failure, which it has
  // passed to Keep.
  virtual Block* Ship(Block& block) = 0;
  // After the last block was shipped: waits until all deflate data is
  // written, and sets the CRC-32 of the whole stream; false after a failure,
  // which it has passed to Keep.
  virtual bool Drain(std::uint32_t& crc) = 0;

  // Records the first failure; true while there is none.
  bool Keep(IoStatus status);
  // A block the size of this writer's blocks. Throws std::bad_alloc.
  Block MakeBlock() const;
  // Sets `filling_`, the block the caller fills first; nullptr when the
  // subclass could not start (it has passed the failure to Keep).
  void SetFirstBlock(Block* block) { filling_ = block; }

  WritableFile& out_;
  const std::size_t block_bytes_;
  IoStatus status_;

 private:
  // Writes the gzip header before the first deflate byte.
  bool Start();
  // Ships the filling block when it is full (or `last`).
  bool ShipIfDue(bool last);

  Block* filling_ = nullptr;
  std::size_t shipped_ = 0;  // blocks shipped so far
  std::size_t limit_;        // the bytes the filling block takes before it is shipped
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t length_ = 0;
};

}  // namespace qvn
