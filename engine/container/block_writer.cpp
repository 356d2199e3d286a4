/*
 * Gathers a byte stream into blocks, hands them on as they fill, and puts a gzip header and
 * trailer around the result. Write loops over Borrow and Commit; Commit goes through ShipIfDue,
 * which replaces filling_ with the block that Ship returns. The first failure stays in status_,
 * and Borrow, Commit and Finish then do no more work.
 */
#include "container/block_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "container/gzip_member.h"

namespace qvn {
namespace {

// The bytes the block numbered `index` (from 0) of a stream holds, for blocks of `block_bytes`.
std::size_t BlockLimit(std::size_t index, std::size_t block_bytes) {
  std::size_t limit = kFirstBlockBytes;
  // With 1 MiB blocks, blocks 0 to 3 take 128 KiB, 4 to 7 take 256 KiB, 8 to 11 take 512 KiB and
  // later ones 1 MiB. Stopping at block_bytes also keeps a high index from doubling without end.
  for (std::size_t step = index / kBlocksPerStep; step > 0 && limit < block_bytes; --step) limit *= 2;
  return std::min(limit, block_bytes);
}

}  // namespace

BlockWriter::BlockWriter(WritableFile& out, std::size_t block_bytes)
    : out_(out), block_bytes_(std::max<std::size_t>(block_bytes, 1)), limit_(BlockLimit(0, block_bytes_)) {}

IoStatus BlockWriter::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<std::uint8_t> room = Borrow();
    if (room.empty()) return status_;
    const std::size_t n = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), n);
    bytes = bytes.subspan(n);
    if (IoStatus status = Commit(n); !status.ok()) return status;
  }
  return status_;
}

std::span<std::uint8_t> BlockWriter::Borrow() {
  if (!status_.ok() || filling_ == nullptr) return {};
  return {filling_->input.get() + filling_->size, limit_ - filling_->size};
}

IoStatus BlockWriter::Commit(std::size_t count) {
  if (!status_.ok()) return status_;
  assert(filling_ != nullptr && count <= limit_ - filling_->size);
  filling_->size += count;
  length_ += count;
  ShipIfDue(false);
  return status_;
}

IoStatus BlockWriter::Finish() {
  if (!status_.ok() || finished_) return status_;
  finished_ = true;
  std::uint32_t crc = 0;
  if (ShipIfDue(true) && Drain(crc)) Keep(out_.Write(EncodeGzipTrailer(crc, length_)));
  return status_;
}

bool BlockWriter::Keep(IoStatus status) {
  if (!status.ok() && status_.ok()) status_ = std::move(status);
  return status_.ok();
}

Block BlockWriter::MakeBlock() const {
  Block block;
  block.input.reset(new std::uint8_t[block_bytes_]);
  return block;
}

bool BlockWriter::Start() {
  if (started_) return status_.ok();
  started_ = true;
  return Keep(out_.Write(kGzipHeader));
}

bool BlockWriter::ShipIfDue(bool last) {
  // At Finish the block goes out even when empty, so a stream without data still gets its header
  // and a block marked last.
  if (filling_->size < limit_ && !last) return true;
  if (!Start()) return false;
  filling_->last = last;
  filling_ = Ship(*filling_);
  limit_ = BlockLimit(++shipped_, block_bytes_);
  return status_.ok();
}

}  // namespace qvn
