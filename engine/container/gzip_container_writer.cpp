// The serial writer: one deflate stream, fed block by block on a thread of
// its own, which also writes the deflate data out, while the caller fills
// the next block. The stream is flushed only at its end, so its bytes are
// those of deflating the whole record stream in one call, however the
// caller's writes fell.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "container/block_writer.h"
#include "container/container_writer.h"
#include "container/gzip_member.h"
#include "start_threads.h"

namespace qvn {
namespace {

constexpr std::size_t kSerialBlockBytes = 256 * 1024;
constexpr std::size_t kOutputChunk = 256 * 1024;

class SerialGzipContainerWriter final : public BlockWriter {
 public:
  SerialGzipContainerWriter(WritableFile& out, int level)
      : BlockWriter(out, kSerialBlockBytes), level_(level), output_(kOutputChunk) {
    for (Block& block : blocks_) block = MakeBlock();
    for (std::size_t i = 1; i < blocks_.size(); ++i) free_.push_back(&blocks_[i]);
    if (std::string refusal = StartThreads(1, worker_, [this] { Work(); }); !refusal.empty()) {
      Keep(IoStatus::Error(IoErrorKind::kOther, "cannot start the compressing thread: " + refusal));
      return;
    }
    SetFirstBlock(&blocks_[0]);
  }

  ~SerialGzipContainerWriter() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_one();
    for (std::thread& worker : worker_) worker.join();
  }

  SerialGzipContainerWriter(const SerialGzipContainerWriter&) = delete;
  SerialGzipContainerWriter& operator=(const SerialGzipContainerWriter&) = delete;

 private:
  Block* Ship(Block& block) override {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&block);
    work_ready_.notify_one();
    if (block.last) return nullptr;
    block_free_.wait(lock, [&] { return !free_.empty() || !worker_status_.ok(); });
    if (!Keep(worker_status_)) return nullptr;
    Block* next = free_.back();
    free_.pop_back();
    next->size = 0;
    return next;
  }

  bool Drain(std::uint32_t& crc) override {
    std::unique_lock<std::mutex> lock(mutex_);
    block_free_.wait(lock, [&] { return ended_ || !worker_status_.ok(); });
    crc = static_cast<std::uint32_t>(crc_);
    return Keep(worker_status_);
  }

  // The compressing thread: deflates the shipped blocks in order until the
  // last one, a failure, or the writer's end.
  void Work() {
    DeflateStream deflater(level_);
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;  // the writer goes: what is left is not wanted
        block = queue_.front();
        queue_.pop_front();
      }
      IoStatus status = IoStatus::Error(IoErrorKind::kOther, "out of memory for the compressor");
      if (deflater.ready()) {
        try {
          status = Deflate(deflater.get(), *block);
        } catch (const std::exception& error) {
          // The output file's; a worker must not throw.
          status = IoStatus::Error(IoErrorKind::kOther, error.what());
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!status.ok()) worker_status_ = status;
        ended_ = block->last;
        free_.push_back(block);
      }
      block_free_.notify_one();
      if (!status.ok()) return;
    }
  }

  // Deflates the block into the stream, writing out what deflate gives.
  IoStatus Deflate(z_stream& stream, const Block& block) {
    crc_ = crc32_z(crc_, block.input.data(), block.size);
    stream.next_in = const_cast<Bytef*>(block.input.data());
    stream.avail_in = static_cast<uInt>(block.size);
    const int flush = block.last ? Z_FINISH : Z_NO_FLUSH;
    int result;
    do {
      stream.next_out = output_.data();
      stream.avail_out = static_cast<uInt>(output_.size());
      result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) return IoStatus::Error(IoErrorKind::kOther, "compressor failed");
      const std::size_t produced = output_.size() - stream.avail_out;
      if (produced > 0) {
        if (IoStatus status = out_.Write({output_.data(), produced}); !status.ok()) return status;
      }
    } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    return IoStatus::Ok();
  }

  const int level_;
  // One block filling, one deflating, one waiting between them.
  std::array<Block, 3> blocks_;
  std::vector<std::uint8_t> output_;  // the worker's
  uLong crc_ = crc32(0L, Z_NULL, 0);  // the worker's until it has ended

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_free_;
  std::deque<Block*> queue_;   // shipped, not yet deflated
  std::vector<Block*> free_;
  IoStatus worker_status_;
  bool ended_ = false;  // the last block is deflated and written
  bool stopping_ = false;
  std::vector<std::thread> worker_;  // the one compressing thread, once started
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeSerialGzipContainerWriter(WritableFile& out, int level) {
  return std::make_unique<SerialGzipContainerWriter>(out, level);
}

std::unique_ptr<ContainerWriter> MakeGzipContainerWriter(WritableFile& out, unsigned threads, int level) {
  // Past 32 threads deflate hardly speeds up, since one thread reads and
  // writes for all; the memory is bounded whatever the count.
  constexpr unsigned kMostThreadsByDefault = 32;
  if (threads == 0) threads = std::min(std::thread::hardware_concurrency(), kMostThreadsByDefault);
  if (threads <= 1) return MakeSerialGzipContainerWriter(out, level);
  return MakeParallelGzipContainerWriter(out, threads, kParallelBlockBytes, level);
}

}  // namespace qvn
