// The parallel writer: the record stream is cut into fixed-size blocks,
// each deflated on its own thread, primed with the last 32 KiB of the
// stream before it so that matches still reach back across the cut, and
// ended with a sync flush (the last with the final block). Their outputs,
// written in order, form one deflate stream; the blocks' CRC-32s are
// joined with crc32_combine. Block boundaries depend only on the bytes, so
// the archive is the same whatever the number of threads.
//
// The blocks come from a pool made once: two per thread, but never more
// than kMostBytesInFlight of input and output buffers in all, so memory
// stays bounded whatever the thread count and the file sizes. The caller's
// thread fills blocks and writes finished ones out in order; it waits for
// the oldest when no block is free.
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

#include "container/block_writer.h"
#include "container/container_writer.h"
#include "container/gzip_member.h"
#include "start_threads.h"

namespace qvn {
namespace {

constexpr std::size_t kWindowBytes = 32 * 1024;

// How many blocks of `block_bytes` a writer with `threads` threads keeps.
std::size_t PoolSize(unsigned threads, std::size_t block_bytes) {
  // Input and output (a little more than the input at worst) and the dictionary.
  const std::size_t per_block = 2 * block_bytes + kWindowBytes;
  const std::size_t most = std::max<std::size_t>(2, kMostBytesInFlight / per_block);
  return std::clamp<std::size_t>(2 * static_cast<std::size_t>(threads), 2, most);
}

class ParallelGzipContainerWriter final : public BlockWriter {
 public:
  ParallelGzipContainerWriter(WritableFile& out, unsigned threads, std::size_t block_bytes, int level)
      : BlockWriter(out, block_bytes), level_(level), blocks_(PoolSize(threads, block_bytes_)) {
    for (Block& block : blocks_) {
      block = MakeBlock();
      block.dictionary.reserve(kWindowBytes);
    }
    for (std::size_t i = 1; i < blocks_.size(); ++i) free_.push_back(&blocks_[i]);
    window_.reserve(2 * kWindowBytes);
    // A thread more than there can be blocks to work on would only wait.
    const std::size_t worker_count = std::min<std::size_t>(threads, blocks_.size());
    // Fewer threads than asked only compress more slowly; with none, every call fails.
    if (std::string refusal = StartThreads(worker_count, workers_, [this] { Work(); }); !refusal.empty()) {
      Keep(IoStatus::Error(IoErrorKind::kOther, "cannot start a compressing thread: " + refusal));
      return;
    }
    SetFirstBlock(&blocks_[0]);
  }

  ~ParallelGzipContainerWriter() override { StopWorkers(); }
  ParallelGzipContainerWriter(const ParallelGzipContainerWriter&) = delete;
  ParallelGzipContainerWriter& operator=(const ParallelGzipContainerWriter&) = delete;

 private:
  // Lets each worker finish the block it holds and joins them; blocks not
  // yet taken are left.
  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  Block* Ship(Block& block) override {
    block.dictionary.assign(window_.begin(), window_.end());
    const auto* begin = block.input.data();
    const auto* end = begin + block.size;
    if (block.size >= kWindowBytes) {
      window_.assign(end - kWindowBytes, end);
    } else {
      // A short block: the window is what it held plus the tail of the one before.
      window_.insert(window_.end(), begin, end);
      if (window_.size() > kWindowBytes) {
        window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(kWindowBytes));
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block.done = false;
      pending_.push_back(&block);
    }
    work_ready_.notify_one();
    in_order_.push_back(&block);
    if (block.last) return nullptr;
    while (free_.empty()) {
      if (!WriteOldest()) return nullptr;
    }
    Block* next = free_.back();
    free_.pop_back();
    next->size = 0;
    return next;
  }

  bool Drain(std::uint32_t& crc) override {
    while (!in_order_.empty()) {
      if (!WriteOldest()) return false;
    }
    crc = static_cast<std::uint32_t>(crc_);
    return true;
  }

  // Waits for the oldest block in flight, writes its output and frees it.
  bool WriteOldest() {
    Block* block = in_order_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      block_done_.wait(lock, [&] { return block->done; });
    }
    in_order_.pop_front();
    if (block->failed) return Keep(IoStatus::Error(IoErrorKind::kOther, "out of memory for the compressor"));
    crc_ = crc32_combine(crc_, block->crc, static_cast<z_off_t>(block->size));
    const bool written = Keep(out_.Write({block->output.data(), block->output_size}));
    free_.push_back(block);
    return written;
  }

  // A compressing thread: deflates the pending blocks, oldest first, until stopped.
  void Work() {
    DeflateStream deflater(level_);
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_) break;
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

  // Deflates `block` alone into its output, primed with its dictionary and
  // ended with a sync flush (or the final block); false when zlib fails.
  static bool Compress(z_stream& stream, Block& block) {
    if (deflateReset(&stream) != Z_OK) return false;
    if (!block.dictionary.empty() &&
        deflateSetDictionary(&stream, block.dictionary.data(), static_cast<uInt>(block.dictionary.size())) != Z_OK) {
      return false;
    }
    block.crc = static_cast<std::uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), block.input.data(), block.size));
    // Room for the worst case and the sync marker after it; grown should zlib want more.
    const std::size_t bound = deflateBound(&stream, static_cast<uLong>(block.size)) + 16;
    if (block.output.size() < bound) block.output.resize(bound);
    stream.next_in = block.input.data();
    stream.avail_in = static_cast<uInt>(block.size);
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
    block.output_size = produced;
    return true;
  }

  const int level_;
  std::vector<Block> blocks_;
  std::vector<Block*> free_;       // the caller's: blocks to fill next
  std::deque<Block*> in_order_;    // the caller's: blocks shipped and not yet written, oldest first
  std::vector<std::uint8_t> window_;  // the caller's: the last 32 KiB of the stream shipped
  uLong crc_ = crc32(0L, Z_NULL, 0);

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<Block*> pending_;  // blocks no worker has taken yet
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeParallelGzipContainerWriter(WritableFile& out, unsigned threads,
                                                                 std::size_t block_bytes, int level) {
  return std::make_unique<ParallelGzipContainerWriter>(out, std::max(1u, threads), block_bytes, level);
}

}  // namespace qvn
