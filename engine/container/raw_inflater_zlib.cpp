// The portable inflater: zlib's inflate, with zlib's CRC-32 over its output.
// It inflates with Z_BLOCK, which stops at each block's end, so that a stop
// at a block boundary shows in data_type (see AtBlockBoundary).
#include <zlib.h>

#include <algorithm>
#include <string>

#include "container/raw_inflater.h"

namespace qvn {
namespace {

// zlib counts its buffers in 32 bits.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

class ZlibInflater final : public RawInflater {
 public:
  ZlibInflater() = default;
  ~ZlibInflater() override {
    if (ready_) inflateEnd(&stream_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  ContainerStatus Reset() override {
    crc_ = crc32(0L, Z_NULL, 0);
    if (ready_) {
      inflateReset(&stream_);
      return {};
    }
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    if (!ready_) return {ContainerStatus::Kind::kOutOfMemory, {}};
    return {};
  }

  ContainerStatus Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::size_t& consumed,
                          std::size_t& produced, bool& ended, std::size_t& given_back) override {
    if (input.empty() && AtBlockBoundary()) {
      // Nothing is held to give out; a call would leave the boundary unseen.
      consumed = produced = given_back = 0;
      ended = false;
      return {};
    }
    const std::size_t offered = std::min(input.size(), kMostPerCall);
    const std::size_t room = std::min(output.size(), kMostPerCall);
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(offered);
    stream_.next_out = output.data();
    stream_.avail_out = static_cast<uInt>(room);
    int result = Z_OK;
    // Block after block until the input or the room runs out, the stream
    // ends, or it fails.
    do {
      result = inflate(&stream_, Z_BLOCK);
    } while (result == Z_OK && stream_.avail_in > 0 && stream_.avail_out > 0);
    consumed = offered - stream_.avail_in;
    produced = room - stream_.avail_out;
    crc_ = crc32_z(crc_, output.data(), produced);
    ended = result == Z_STREAM_END;
    given_back = 0;  // zlib stops at the last byte of the deflate data
    switch (result) {
      case Z_DATA_ERROR:
        return {ContainerStatus::Kind::kDamaged, stream_.msg ? stream_.msg : "", ContainerDamage::kBadData};
      case Z_MEM_ERROR: return {ContainerStatus::Kind::kOutOfMemory, {}};
      case Z_NEED_DICT: return {ContainerStatus::Kind::kDamaged, {}, ContainerDamage::kNeedsDictionary};
      default: return {};  // Z_OK, Z_STREAM_END, or Z_BUF_ERROR: no progress was possible
    }
  }

  std::uint32_t crc() const override { return static_cast<std::uint32_t>(crc_); }

  ContainerStatus SetHistory(std::span<const std::uint8_t> history) override {
    const std::span<const std::uint8_t> kept = history.last(std::min<std::size_t>(history.size(), 32768));
    if (kept.empty()) return {};
    if (inflateSetDictionary(&stream_, kept.data(), static_cast<uInt>(kept.size())) != Z_OK) {
      return {ContainerStatus::Kind::kOutOfMemory, {}};
    }
    return {};
  }

  bool AtBlockBoundary() const override {
    // data_type: the unused bits of the last byte taken, plus 64 in the
    // final block, plus 128 right after a block's end (Z_BLOCK's stop).
    return ready_ && stream_.avail_in == 0 && stream_.data_type == 128;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
  uLong crc_ = 0;
};

}  // namespace

std::unique_ptr<RawInflater> MakeZlibRawInflater() { return std::make_unique<ZlibInflater>(); }

#ifndef QVN_INFLATE_WITH_ISAL
std::unique_ptr<RawInflater> MakeRawInflater() { return MakeZlibRawInflater(); }
#endif

}  // namespace qvn
