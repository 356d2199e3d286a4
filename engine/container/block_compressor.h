// BlockCompressor: one block of the record stream deflated alone.
//
// Each block is compressed with no dictionary and no knowledge of the
// blocks around it, so blocks can be compressed in any order, on any
// thread, and the archive's bytes depend only on the record stream, the
// block size and the level. Every piece but the last ends non-final on a
// byte boundary with an empty stored block (the bytes of a sync flush);
// the last ends with the final block. Written one after another, the
// pieces form one deflate stream.
//
// Two implementations, chosen when the engine is built: libdeflate's
// compressor, whose stream is rejoined after it (container/deflate_join.h),
// and zlib's, which ends a piece that way by itself. Both take the levels
// 0 (stored blocks) to 9; on libdeflate 9 is its slowest, smallest level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qvn {

class BlockCompressor {
 public:
  virtual ~BlockCompressor() = default;
  // Deflates `input` alone into the start of `output` (grown as needed,
  // never shrunk) and sets `size` to the piece's length: one that ends
  // with the final block when `last`, with an empty stored block
  // otherwise. False when the compressor gets no memory or fails.
  virtual bool Compress(std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& output,
                        std::size_t& size) = 0;
};

// A compressor at `level` (clamped to 0..9) for one thread at a time;
// nullptr when there is no memory for it.
std::unique_ptr<BlockCompressor> MakeBlockCompressor(int level);

// The CRC-32 of `crc`'s bytes followed by `bytes` (crc 0 for none before).
std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace qvn
