/*
 * Sets up and ends zlib's deflate state, and converts a gzip trailer's two numbers to bytes and
 * back by shifts, so the host's byte order does not matter.
 */
#include "container/gzip_member.h"

#include <algorithm>

namespace qvn {

DeflateStream::DeflateStream(int level) {
  // Negative window bits leave out zlib's own header and checksum.
  ready_ = deflateInit2(&stream_, std::clamp(level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

DeflateStream::~DeflateStream() {
  if (ready_) deflateEnd(&stream_);
}

std::array<std::uint8_t, kGzipTrailerBytes> EncodeGzipTrailer(std::uint32_t crc, std::uint64_t length) {
  // Wraps from 4 GiB on: a length of 4294967301 is stored as 5.
  const auto length_mod = static_cast<std::uint32_t>(length);
  std::array<std::uint8_t, kGzipTrailerBytes> trailer{};
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));
    trailer[4 + i] = static_cast<std::uint8_t>(length_mod >> (8 * i));
  }
  return trailer;
}

void DecodeGzipTrailer(std::span<const std::uint8_t, kGzipTrailerBytes> bytes, std::uint32_t& crc,
                       std::uint32_t& length) {
  // The loop ORs bytes in, so old values must be cleared first.
  crc = 0;
  length = 0;
  for (int i = 0; i < 4; ++i) {
    crc |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    length |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
  }
}

}  // namespace qvn
