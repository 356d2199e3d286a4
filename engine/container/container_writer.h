// ContainerWriter: turns the record stream into the archive's gzip member.
//
// The archive's outer layer is one gzip member whose ten header bytes are
// fixed (1F 8B 08 00 00 00 00 00 00 0B: deflate, no flags, no time stamp,
// OS 11), followed by raw deflate data and the trailer (CRC-32 and length
// modulo 2^32 of the record stream, least significant byte first). Only
// those bytes and the decompressed content are fixed; how the deflate
// blocks fall is the compressor's business, so an implementation that
// compresses in parallel can stand behind this same interface.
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

class ContainerWriter {
 public:
  virtual ~ContainerWriter() = default;
  // Compresses `bytes` as the next part of the record stream. Fails only
  // when the output file does, or when the compressor gets no memory.
  virtual IoStatus Write(std::span<const std::uint8_t> bytes) = 0;
  // Ends the deflate stream and writes the trailer. Nothing may be written
  // after it.
  virtual IoStatus Finish() = 0;
};

// Every writer deflates at level 6 with a 15-bit window, memory level 8 and
// the default strategy, into `out`, which must outlive it.

// One thread, one deflate stream that is never flushed before its end.
std::unique_ptr<ContainerWriter> MakeSerialGzipContainerWriter(WritableFile& out);

// `threads` compressing blocks of `block_bytes` at once (see the .cpp).
inline constexpr std::size_t kParallelBlockBytes = 256 * 1024;
std::unique_ptr<ContainerWriter> MakeParallelGzipContainerWriter(WritableFile& out, unsigned threads,
                                                                 std::size_t block_bytes = kParallelBlockBytes);

// The parallel writer with `threads` threads (0: one per processor, at most
// 32), or the serial one where there is a single thread to use.
std::unique_ptr<ContainerWriter> MakeGzipContainerWriter(WritableFile& out, unsigned threads = 0);

}  // namespace qvn
