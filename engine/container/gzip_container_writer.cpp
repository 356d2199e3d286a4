// The gzip writer: the record stream is cut into blocks (block_writer.h),
// each compressed alone (container/block_compressor.h) by one of the
// compressing threads, and their pieces are written in order: one deflate
// stream, the last piece holding the final block. The blocks' CRC-32s are
// joined with crc32_combine. Since no block depends on another and block
// boundaries depend only on the bytes, the archive is the same whatever the
// number of threads, one included.
//
// The blocks come from a pool of at most two per thread and one more, and
// no more than kMostBytesInFlight of input and output buffers in all unless
// the threads need more: every compressing thread has a block of its own,
// one is being filled and one, done, waits to be written, so the pool is
// never smaller than the thread count and three. Memory is thus bounded by
// the thread count, never by the file sizes: the blocks take at most
// max(kMostBytesInFlight, (threads + 3) x (2 x block + 1 KiB)), 36 MiB up to
// 15 threads, 134 MiB at 64 and 518 MiB at 256 with 1 MiB blocks, and each
// thread's compressor a few hundred KiB more (a whole pack of one large
// file peaked at 173 MiB with 64 threads, 555 MiB with 256).
// The caller's thread fills blocks and writes finished ones out in order.
// Once it has shipped a block it writes out those already done, oldest
// first; it adds a block to the pool only when none is free and the oldest
// is still being compressed, and waits for that one once the pool is full.
// So a run whose compression keeps up touches the memory of a few blocks,
// not of the whole pool. Threads are started as the work needs them, up to
// what the pool can keep busy: one at first, and one more each time a
// block is shipped while more blocks wait than threads are idle, so a small
// pack starts one thread, not one per processor. Should the system refuse
// one, the writer goes on with those it has, and fails only when it has none.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "container/block_compressor.h"
#include "container/block_writer.h"
#include "container/container_writer.h"
#include "start_threads.h"

namespace qvn {
namespace {

// How many blocks of `block_bytes` a writer with `threads` threads keeps.
std::size_t PoolSize(unsigned threads, std::size_t block_bytes) {
  // Input, and output a little larger than the input at worst.
  const std::size_t per_block = 2 * block_bytes + 1024;
  const std::size_t least = static_cast<std::size_t>(threads) + 3;
  const std::size_t most = std::max<std::size_t>(least, kMostBytesInFlight / per_block);
  return std::clamp<std::size_t>(2 * static_cast<std::size_t>(threads) + 1, least, most);
}

class GzipContainerWriter final : public BlockWriter {
 public:
  GzipContainerWriter(WritableFile& out, unsigned threads, int level, std::size_t block_bytes)
      : BlockWriter(out, block_bytes),
        level_(level),
        pool_size_(PoolSize(threads, block_bytes_)),
        // A thread more than there can be blocks to work on would only wait:
        // one block is being filled and one, done, waits to be written.
        most_workers_(std::min<std::size_t>(threads, pool_size_ - 2)) {
    blocks_.push_back(MakeBlock());
    // Fewer threads than asked only compress more slowly; with none, every call fails.
    if (std::string refusal = StartThreads(1, workers_, [this] { Work(); }); !refusal.empty()) {
      Keep(IoStatus::Error(IoErrorKind::kNoThread, refusal));
      return;
    }
    SetFirstBlock(&blocks_[0]);
  }

  ~GzipContainerWriter() override { StopWorkers(); }
  GzipContainerWriter(const GzipContainerWriter&) = delete;
  GzipContainerWriter& operator=(const GzipContainerWriter&) = delete;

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
    bool wants_thread = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      block.done = false;
      pending_.push_back(&block);
      wants_thread = pending_.size() > idle_workers_;
    }
    work_ready_.notify_one();
    if (wants_thread && !refused_ && workers_.size() < most_workers_) {
      // A refusal only leaves the threads there are.
      const std::size_t before = workers_.size();
      StartThreads(1, workers_, [this] { Work(); });
      refused_ = workers_.size() == before;
    }
    in_order_.push_back(&block);
    if (block.last) return nullptr;
    while (!in_order_.empty() && OldestDone()) {
      if (!WriteOldest()) return nullptr;
    }
    if (free_.empty() && blocks_.size() < pool_size_) {
      try {
        blocks_.push_back(MakeBlock());
        free_.push_back(&blocks_.back());
      } catch (const std::bad_alloc&) {
        // The blocks there are will do: the oldest is waited for.
      }
    }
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

  // Whether the oldest block in flight is compressed; there is one.
  bool OldestDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return in_order_.front()->done;
  }

  // Waits for the oldest block in flight, writes its output and frees it.
  bool WriteOldest() {
    Block* block = in_order_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      block_done_.wait(lock, [&] { return block->done; });
    }
    in_order_.pop_front();
    if (block->failed) return Keep(IoStatus::Error(IoErrorKind::kOutOfMemory, {}));
    crc_ = crc32_combine(crc_, block->crc, static_cast<z_off_t>(block->size));
    const bool written = Keep(out_.Write({block->output.data(), block->output_size}));
    free_.push_back(block);
    return written;
  }

  // A compressing thread: compresses the pending blocks, oldest first, until stopped.
  void Work() {
    std::unique_ptr<BlockCompressor> compressor;
    try {
      compressor = MakeBlockCompressor(level_);
    } catch (const std::bad_alloc&) {
      // Without a compressor every block this thread takes fails.
    }
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_workers_;
        work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        --idle_workers_;
        if (stopping_) break;
        block = pending_.front();
        pending_.pop_front();
      }
      bool ok = false;
      try {
        const std::span<const std::uint8_t> input(block->input.get(), block->size);
        block->crc = UpdateCrc32(0, input);
        ok = compressor != nullptr && compressor->Compress(input, block->last, block->output, block->output_size);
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

  const int level_;
  const std::size_t pool_size_;  // the most blocks blocks_ may hold
  const std::size_t most_workers_;
  bool refused_ = false;  // the caller's: the system refused a thread; no more are asked for
  std::deque<Block> blocks_;     // the pool so far; a deque, so that a block added moves none
  std::vector<Block*> free_;     // the caller's: blocks to fill next
  std::deque<Block*> in_order_;  // the caller's: blocks shipped and not yet written, oldest first
  uLong crc_ = crc32(0L, Z_NULL, 0);

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<Block*> pending_;  // blocks no worker has taken yet
  std::size_t idle_workers_ = 0;  // workers waiting for a block
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

std::unique_ptr<ContainerWriter> MakeGzipContainerWriter(WritableFile& out, unsigned threads, int level,
                                                         std::size_t block_bytes) {
  // Past 32 threads compression hardly speeds up, since one thread reads
  // and writes for all; the memory is bounded whatever the count.
  constexpr unsigned kMostThreadsByDefault = 32;
  if (threads == 0) threads = std::min(std::thread::hardware_concurrency(), kMostThreadsByDefault);
  return std::make_unique<GzipContainerWriter>(out, std::max(1u, threads), level, block_bytes);
}

}  // namespace qvn
