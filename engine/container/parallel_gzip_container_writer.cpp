// The parallel writer: the record stream is cut into fixed-size blocks,
// each deflated on its own thread, primed with the last 32 KiB of the block
// before it so that matches still reach back across the cut, and ended
// with a sync flush (the last with the final block). Their outputs,
// written in order, form one deflate stream; the blocks' CRC-32s are
// joined with crc32_combine. Block boundaries depend only on the bytes, so
// the archive is the same whatever the number of threads.
//
// At most two blocks per thread are in flight, so memory stays bounded
// (about a megabyte per thread) however large the files are.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "container/container_writer.h"
#include "container/gzip_member.h"

namespace qvn {
namespace {

constexpr std::size_t kWindowBytes = 32 * 1024;

struct Block {
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> dictionary;
  bool last = false;
  std::vector<std::uint8_t> output;
  uLong crc = 0;
  bool done = false;
  bool failed = false;
};

class ParallelGzipContainerWriter final : public ContainerWriter {
 public:
  ParallelGzipContainerWriter(WritableFile& out, unsigned threads, std::size_t block_bytes)
      : out_(out), block_bytes_(block_bytes), max_in_flight_(2 * static_cast<std::size_t>(threads)) {
    current_.reserve(block_bytes_);
    try {
      workers_.reserve(threads);
      for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::exception& error) {
      // The system refused a thread: the ones started end, and every call fails.
      StopWorkers();
      status_ = IoStatus::Error(IoErrorKind::kOther, std::string("cannot start a compressing thread: ") + error.what());
    }
  }

  ~ParallelGzipContainerWriter() override { StopWorkers(); }
  ParallelGzipContainerWriter(const ParallelGzipContainerWriter&) = delete;
  ParallelGzipContainerWriter& operator=(const ParallelGzipContainerWriter&) = delete;

  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    if (!status_.ok()) return status_;
    if (!started_) {
      started_ = true;
      if (!Keep(out_.Write(kGzipHeader))) return status_;
    }
    length_ += bytes.size();
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), block_bytes_ - current_.size());
      current_.insert(current_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
      bytes = bytes.subspan(n);
      if (current_.size() == block_bytes_ && !Submit(false)) return status_;
    }
    return status_;
  }

  IoStatus Finish() override {
    if (IoStatus status = Write({}); !status.ok()) return status;
    if (!Submit(true)) return status_;
    while (!in_order_.empty()) {
      if (!WriteOldest()) return status_;
    }
    Keep(out_.Write(EncodeGzipTrailer(static_cast<std::uint32_t>(crc_), length_)));
    return status_;
  }

 private:
  // Lets the workers finish what they hold and joins them.
  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  bool Keep(IoStatus status) {
    if (!status.ok() && status_.ok()) status_ = std::move(status);
    return status_.ok();
  }

  // Hands the filling block to the workers; writes finished blocks out
  // while too many are in flight.
  bool Submit(bool last) {
    auto block = std::make_shared<Block>();
    block->last = last;
    block->dictionary = window_;
    const std::size_t keep = std::min(current_.size(), kWindowBytes);
    if (keep == kWindowBytes) {
      window_.assign(current_.end() - static_cast<std::ptrdiff_t>(keep), current_.end());
    } else {
      // A short block: the window is what it held plus the tail of the one before.
      window_.insert(window_.end(), current_.begin(), current_.end());
      if (window_.size() > kWindowBytes) {
        window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kWindowBytes));
      }
    }
    block->input.swap(current_);
    current_.clear();
    current_.reserve(block_bytes_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(block);
    }
    work_ready_.notify_one();
    in_order_.push_back(block);
    while (in_order_.size() > max_in_flight_) {
      if (!WriteOldest()) return false;
    }
    return true;
  }

  bool WriteOldest() {
    std::shared_ptr<Block> block = in_order_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      block_done_.wait(lock, [&] { return block->done; });
    }
    in_order_.pop_front();
    if (block->failed) return Keep(IoStatus::Error(IoErrorKind::kOther, "out of memory for the compressor"));
    crc_ = crc32_combine(crc_, block->crc, static_cast<z_off_t>(block->input.size()));
    return Keep(out_.Write(block->output));
  }

  void Work() {
    DeflateStream deflater;
    for (;;) {
      std::shared_ptr<Block> block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) break;
        block = pending_.front();
        pending_.pop_front();
      }
      bool ok = false;
      try {
        ok = deflater.ready() && Compress(deflater.get(), *block);
      } catch (const std::bad_alloc&) {
        // Reported to the writer as a failed block; a worker must not throw.
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        block->failed = !ok;
        block->done = true;
      }
      block_done_.notify_all();
    }
  }

  static bool Compress(z_stream& stream, Block& block) {
    if (deflateReset(&stream) != Z_OK) return false;
    if (!block.dictionary.empty() &&
        deflateSetDictionary(&stream, block.dictionary.data(), static_cast<uInt>(block.dictionary.size())) != Z_OK) {
      return false;
    }
    block.crc = crc32_z(crc32(0L, Z_NULL, 0), block.input.data(), block.input.size());
    // Room for the worst case and the sync marker after it; grown should zlib want more.
    block.output.resize(deflateBound(&stream, static_cast<uLong>(block.input.size())) + 16);
    stream.next_in = block.input.data();
    stream.avail_in = static_cast<uInt>(block.input.size());
    std::size_t produced = 0;
    for (;;) {
      stream.next_out = block.output.data() + produced;
      stream.avail_out = static_cast<uInt>(block.output.size() - produced);
      const int result = deflate(&stream, block.last ? Z_FINISH : Z_SYNC_FLUSH);
      produced = block.output.size() - stream.avail_out;
      if (result == Z_STREAM_ERROR) return false;
      if (block.last ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out > 0)) break;
      block.output.resize(block.output.size() * 2);
    }
    block.output.resize(produced);
    return true;
  }

  WritableFile& out_;
  const std::size_t block_bytes_;
  const std::size_t max_in_flight_;
  IoStatus status_;
  bool started_ = false;
  std::vector<std::uint8_t> current_;
  std::vector<std::uint8_t> window_;
  std::deque<std::shared_ptr<Block>> in_order_;  // the writer's: blocks not yet written, oldest first
  uLong crc_ = crc32(0L, Z_NULL, 0);
  std::uint64_t length_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<std::shared_ptr<Block>> pending_;  // blocks no worker has taken yet
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeParallelGzipContainerWriter(WritableFile& out, unsigned threads,
                                                                 std::size_t block_bytes) {
  return std::make_unique<ParallelGzipContainerWriter>(out, std::max(1u, threads), block_bytes);
}

}  // namespace qvn
