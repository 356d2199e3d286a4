// ContainerWriter: turns the record stream into the archive's gzip member.
//
// The archive's outer layer is one gzip member whose ten header bytes are
// fixed (1F 8B 08 00 00 00 00 00 00 0B: deflate, no flags, no time stamp,
// OS 11), followed by raw deflate data and the trailer (CRC-32 and length
// modulo 2^32 of the record stream, least significant byte first). Only
// those bytes and the decompressed content are fixed; how the deflate
// blocks fall is the compressor's business, so the writer compresses
// blocks in parallel behind this interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_system.h"

namespace qvn {

inline constexpr std::array<std::uint8_t, 10> kGzipHeader = {0x1F, 0x8B, 0x08, 0x00, 0x00,
                                                             0x00, 0x00, 0x00, 0x00, 0x0B};

// The writers gather the stream into blocks and compress each on a thread
// of their own while the caller goes on, so the caller's reading and the
// compression overlap. Their failures (the output file's, a compressor or a
// thread that could not be had) come back from the next call, and from
// every call after.
//
// To hand over file data without a copy, read it straight into the block
// that will be compressed:
//
//     std::span<std::uint8_t> room = writer.Borrow();   // empty only after a failure
//     std::size_t n = ...read at most room.size() bytes into room...;
//     IoStatus status = writer.Commit(n);              // n may be 0
//
// Borrow gives the free tail of the block being filled; nothing but Commit
// may be called between the two, and Commit may move to a new block, so a
// span is good only until its Commit. Small pieces (record heads) are as
// cheap through Write, which copies them into the same block.
class ContainerWriter {
 public:
  virtual ~ContainerWriter() = default;
  // Compresses `bytes` as the next part of the record stream. Fails only
  // when the output file does, or when the compressor gets no memory.
  virtual IoStatus Write(std::span<const std::uint8_t> bytes) = 0;
  // The free room at the end of the block being filled; empty only after a
  // failure (which Commit then returns).
  virtual std::span<std::uint8_t> Borrow() = 0;
  // Takes the first `count` bytes of the span Borrow gave as the next part
  // of the record stream. Fails as Write does.
  virtual IoStatus Commit(std::size_t count) = 0;
  // Ends the deflate stream and writes the trailer. Nothing may be written
  // after it.
  virtual IoStatus Finish() = 0;
};

// The writer deflates at `level` (0: stored blocks, 1: fastest, 9:
// smallest; a level outside 0..9 is taken as the nearest one inside) into
// `out`, which must outlive it, with up to `threads` compressing threads (0:
// one per processor, at most 32; started as blocks wait for them), each block of `block_bytes` compressed alone
// (see the .cpp; the first few blocks of a stream are shorter, block_writer.h). The bytes do not depend on the number of threads.
// The blocks in flight and their compressed pieces waiting to be written
// hold at most kMostBytesInFlight together, or, past 20 threads, what gives
// each thread a block and an output room of its own, two blocks more and an
// eighth of a block a thread for waiting pieces: about 2.1 MiB a thread
// (see the .cpp).
inline constexpr int kDefaultLevel = 6;
inline constexpr std::size_t kBlockBytes = 1024 * 1024;
inline constexpr std::size_t kMostBytesInFlight = 46 * 1024 * 1024;
std::unique_ptr<ContainerWriter> MakeGzipContainerWriter(WritableFile& out, unsigned threads = 0,
                                                         int level = kDefaultLevel,
                                                         std::size_t block_bytes = kBlockBytes);

}  // namespace qvn
