// BlockWriter: the gzip writer's gathering half. The record stream is gathered
// into blocks of a fixed size taken from a pool that is reused, so a long
// run costs neither an allocation nor a fresh page per block. The caller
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
#include <vector>

#include "container/container_writer.h"

namespace qvn {

struct Block {
  // The block's bytes, allocated once and not cleared (a fresh page is
  // touched first by the data written into it); `size` bytes of it hold data.
  std::unique_ptr<std::uint8_t[]> input;
  std::size_t size = 0;
  bool last = false;
  std::vector<std::uint8_t> output;  // grown as needed, never shrunk; `output_size` bytes of it hold data
  std::size_t output_size = 0;
  std::uint32_t crc = 0;
  bool done = false;
  bool failed = false;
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
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t length_ = 0;
};

}  // namespace qvn
