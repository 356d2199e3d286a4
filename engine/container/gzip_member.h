// The parts of a gzip member that the writers and the reader share: the
// deflate parameters every archive is compressed with, and the trailer's
// encoding (CRC-32, then the length modulo 2^32, least significant byte
// first).
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>

namespace qvn {

// A raw deflate compressor at `level` (clamped to 0..9) with a 15-bit
// window, memory level 8 and the default strategy; ended when the object goes.
class DeflateStream {
 public:
  explicit DeflateStream(int level);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // False when zlib got no memory for the stream; nothing else may be used then.
  bool ready() const { return ready_; }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

inline constexpr std::size_t kGzipTrailerBytes = 8;

// The trailer of a member whose content has `crc` and is `length` bytes long.
std::array<std::uint8_t, kGzipTrailerBytes> EncodeGzipTrailer(std::uint32_t crc, std::uint64_t length);

// Reads the CRC-32 and the length modulo 2^32 from the first 8 bytes of `bytes`.
void DecodeGzipTrailer(std::span<const std::uint8_t, kGzipTrailerBytes> bytes, std::uint32_t& crc,
                       std::uint32_t& length);

}  // namespace qvn
