#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "container/container_writer.h"
#include "container/gzip_member.h"

namespace qvn {
namespace {

constexpr std::size_t kOutputChunk = 256 * 1024;

class GzipContainerWriter final : public ContainerWriter {
 public:
  explicit GzipContainerWriter(WritableFile& out) : out_(out), output_(kOutputChunk) {}

  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    if (IoStatus status = Start(); !status.ok()) return status;
    crc_ = crc32_z(crc_, bytes.data(), bytes.size());
    length_ += bytes.size();
    return Deflate(bytes, Z_NO_FLUSH);
  }

  IoStatus Finish() override {
    if (IoStatus status = Start(); !status.ok()) return status;
    if (IoStatus status = Deflate({}, Z_FINISH); !status.ok()) return status;
    return out_.Write(EncodeGzipTrailer(static_cast<std::uint32_t>(crc_), length_));
  }

 private:
  IoStatus Start() {
    if (!deflater_.ready()) return IoStatus::Error(IoErrorKind::kOther, "out of memory for the compressor");
    if (started_) return IoStatus::Ok();
    started_ = true;
    return out_.Write(kGzipHeader);
  }

  IoStatus Deflate(std::span<const std::uint8_t> bytes, int flush) {
    z_stream& stream = deflater_.get();
    // zlib's avail_in is 32 bits; feed very large spans in slices.
    do {
      const std::size_t slice = std::min<std::size_t>(bytes.size(), 1u << 30);
      stream.next_in = const_cast<Bytef*>(bytes.data());
      stream.avail_in = static_cast<uInt>(slice);
      bytes = bytes.subspan(slice);
      const int this_flush = bytes.empty() ? flush : Z_NO_FLUSH;
      int result;
      do {
        stream.next_out = output_.data();
        stream.avail_out = static_cast<uInt>(output_.size());
        result = deflate(&stream, this_flush);
        if (result == Z_STREAM_ERROR) return IoStatus::Error(IoErrorKind::kOther, "compressor failed");
        const std::size_t produced = output_.size() - stream.avail_out;
        if (produced > 0) {
          if (IoStatus status = out_.Write({output_.data(), produced}); !status.ok()) return status;
        }
      } while (stream.avail_out == 0 || (this_flush == Z_FINISH && result != Z_STREAM_END));
    } while (!bytes.empty());
    return IoStatus::Ok();
  }

  WritableFile& out_;
  DeflateStream deflater_;
  bool started_ = false;
  std::vector<std::uint8_t> output_;
  uLong crc_ = crc32(0L, Z_NULL, 0);
  std::uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeSerialGzipContainerWriter(WritableFile& out) {
  return std::make_unique<GzipContainerWriter>(out);
}

std::unique_ptr<ContainerWriter> MakeGzipContainerWriter(WritableFile& out, unsigned threads) {
  // Each thread holds about a megabyte in flight; past 32 the memory grows
  // faster than deflate speeds up, since one thread reads and writes for all.
  constexpr unsigned kMostThreadsByDefault = 32;
  if (threads == 0) threads = std::min(std::thread::hardware_concurrency(), kMostThreadsByDefault);
  if (threads <= 1) return MakeSerialGzipContainerWriter(out);
  return MakeParallelGzipContainerWriter(out, threads);
}

}  // namespace qvn
