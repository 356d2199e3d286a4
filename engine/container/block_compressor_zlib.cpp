// The block compressor on zlib, for builds without libdeflate: a deflate
// stream reset before each block, so no block sees the one before it, and
// ended with a sync flush, or with the final block for the last piece.
#include <zlib.h>

#include "container/block_compressor.h"
#include "container/gzip_member.h"

namespace qvn {
namespace {

class ZlibBlockCompressor final : public BlockCompressor {
 public:
  explicit ZlibBlockCompressor(int level) : stream_(level) {}
  bool ready() const { return stream_.ready(); }

  bool Compress(std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& output,
                std::size_t& size) override {
    z_stream& stream = stream_.get();
    if (deflateReset(&stream) != Z_OK) return false;
    // Room for the worst case and the sync marker after it; grown should zlib want more.
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(input.size())) + 16;
    if (output.size() < bound) output.resize(bound);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    std::size_t produced = 0;
    for (;;) {
      stream.next_out = output.data() + produced;
      stream.avail_out = static_cast<uInt>(output.size() - produced);
      const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
      produced = output.size() - stream.avail_out;
      if (result == Z_STREAM_ERROR) return false;
      if (last ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out > 0)) break;
      output.resize(output.size() * 2);
    }
    size = produced;
    return true;
  }

 private:
  DeflateStream stream_;
};

}  // namespace

std::unique_ptr<BlockCompressor> MakeBlockCompressor(int level) {
  auto compressor = std::make_unique<ZlibBlockCompressor>(level);
  if (!compressor->ready()) return nullptr;
  return compressor;
}

std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

}  // namespace qvn
