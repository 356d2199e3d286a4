// The block compressor on libdeflate: each block in one call of
// libdeflate_deflate_compress, whose stream always ends with a final block;
// every piece but the last is then rejoined to end with an empty stored
// block instead (container/deflate_join.h). CRC-32 by libdeflate's.
#include <libdeflate.h>

#include <algorithm>

#include "container/block_compressor.h"
#include "container/deflate_join.h"

namespace qvn {
namespace {

class LibdeflateBlockCompressor final : public BlockCompressor {
 public:
  explicit LibdeflateBlockCompressor(libdeflate_compressor* compressor) : compressor_(compressor) {}
  ~LibdeflateBlockCompressor() override { libdeflate_free_compressor(compressor_); }
  LibdeflateBlockCompressor(const LibdeflateBlockCompressor&) = delete;
  LibdeflateBlockCompressor& operator=(const LibdeflateBlockCompressor&) = delete;

  bool Compress(std::span<const std::uint8_t> input, bool last, std::vector<std::uint8_t>& output,
                std::size_t& size) override {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, input.size()) + kJoinMarkerBytes;
    if (output.size() < bound) output.resize(bound);
    size = libdeflate_deflate_compress(compressor_, input.data(), input.size(), output.data(),
                                       output.size() - kJoinMarkerBytes);
    if (size == 0) return false;
    return last || EndWithoutFinalBlock(output, size);
  }

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace

std::unique_ptr<BlockCompressor> MakeBlockCompressor(int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(std::clamp(level, 0, 9));
  if (compressor == nullptr) return nullptr;
  return std::make_unique<LibdeflateBlockCompressor>(compressor);
}

std::uint32_t UpdateCrc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace qvn
