// RawInflater: turns one raw deflate stream back into bytes and keeps the
// CRC-32 of what it gave out, for the gzip reader, which reads the member's
// header and trailer itself.
//
// One implementation is built: ISA-L's inflate where the build found the
// library (about twice zlib's speed), zlib's otherwise (see
// engine/CMakeLists.txt, option QVN_USE_ISAL). Both give the same bytes
// and the same statuses; only the wording of damage may differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "container/container_reader.h"

namespace qvn {

class RawInflater {
 public:
  static constexpr std::size_t kMostGivenBack = 8;

  virtual ~RawInflater() = default;
  // Begins a new deflate stream. Fails only for want of memory.
  virtual ContainerStatus Reset() = 0;
  // Inflates from `input` into `output`, setting how many bytes of each it
  // used. No progress at all means that more input is needed. `ended` tells
  // that the deflate stream's final block is complete; `given_back` then
  // counts the last bytes taken (in this call or, at most kMostGivenBack of
  // them, in earlier ones) that stand after the deflate data, for the caller
  // to read again. Fails with kDamaged or kOutOfMemory.
  virtual ContainerStatus Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                  std::size_t& consumed, std::size_t& produced, bool& ended,
                                  std::size_t& given_back) = 0;
  // CRC-32 of everything produced since Reset.
  virtual std::uint32_t crc() const = 0;
  // Right after Reset: lets the stream's distances reach back into
  // `history` (its last 32 KiB count), as if it had been produced just
  // before, without counting it into crc(). Fails only for want of memory.
  virtual ContainerStatus SetHistory(std::span<const std::uint8_t> history) = 0;
  // Whether the inflater has used every bit of the input it took, gave out
  // everything it decoded, and waits for the header of a block that is not
  // after the final one: a byte-aligned block boundary, where a fresh
  // inflater given the same history would go on exactly as this one.
  virtual bool AtBlockBoundary() const = 0;
};

// The build's inflater: ISA-L's or zlib's.
std::unique_ptr<RawInflater> MakeRawInflater();
// zlib's, whatever the build: it fails on every distance that reaches back
// before what it has given out (and its history), which a block inflated
// alone must be proved not to have.
std::unique_ptr<RawInflater> MakeZlibRawInflater();

}  // namespace qvn
