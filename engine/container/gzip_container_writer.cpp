// The gzip writer: the record stream is cut into blocks (block_writer.h),
// each compressed alone (container/block_compressor.h) by one of the
// compressing threads, and their pieces are written in order: one deflate
// stream, the last piece holding the final block. The blocks' CRC-32s are
// joined with crc32_combine. Since no block depends on another and block
// boundaries depend only on the bytes, the archive is the same whatever the
// number of threads, one included.
//
// A block's input and its compressed piece live apart, since they are
// needed for different lengths of time. An input is needed only until its
// block is compressed, and is then filled again at once; the piece must
// wait until every piece before it is written, which can take long when
// one block compresses slowly. Each thread compresses into an output room
// of its own and copies the piece into chunks of a shared store, taken
// only for the piece's real size, and goes on with the next block. So the
// pieces waiting for their turn, usually a fraction of their inputs'
// size, are what one slow block holds up, not whole blocks, and the
// threads stay busy behind it until the store is full. A thread that finds
// too few chunks free waits until enough are written out, or until its
// piece is the next to write, in which case its room is written from
// directly; so the oldest piece can always be written, and the writer
// never waits on itself, however little store it got.
//
// Memory is bounded by the thread count, never by the file sizes or by how
// well they compress: at most threads + 2 inputs (one a thread, one being
// filled, one waiting for a thread), one output room a thread (block size
// and a little more, where data that does not compress ends up), and the
// chunk store, which fills what is left of kMostBytesInFlight and never
// holds less than an eighth of a block a thread. All of it comes to (see
// ShapeOfPool) 46 MiB up to 20 threads with 1 MiB blocks, 138 MiB at 64 and
// 547 MiB at 256; each thread's compressor takes a few hundred KiB more.
//
// The caller's thread fills blocks and writes finished pieces out in order.
// Once it has shipped a block it writes out the pieces that are done,
// oldest first; it adds an input only when none is free, and else waits for
// one (writing pieces as they are done meanwhile). The chunk store is
// reserved at once but used last in, first out, so a run whose compression
// keeps up touches the memory of a few blocks, not of the whole pool.
// Threads are started as the work needs them, up to the number asked for:
// one at first, and one more each time a block is shipped while more
// blocks wait than threads are idle, so a small pack starts one thread,
// not one per processor. Should the system refuse one, the writer goes on
// with those it has, and fails only when it has none.
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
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

// The most a chunk of the piece store holds: small enough that a piece
// wastes little of its last one, large enough to be written in few calls.
constexpr std::size_t kMostChunkBytes = 64 * 1024;
constexpr std::uint32_t kNoChunk = std::numeric_limits<std::uint32_t>::max();

// How a writer's memory is divided; every count is fixed at the start.
struct PoolShape {
  std::size_t inputs = 0;       // the most input blocks
  std::size_t chunk_bytes = 0;  // the size of one chunk of the store
  std::size_t chunks = 0;       // the store's chunks
};

// The room a compressor's piece of `block_bytes` may take: the block's size
// for data that does not compress, and the few bytes each deflate block
// adds around it.
std::size_t OutputRoom(std::size_t block_bytes) { return block_bytes + block_bytes / 512 + 1024; }

PoolShape ShapeOfPool(unsigned threads, std::size_t block_bytes) {
  PoolShape shape;
  const std::size_t room = OutputRoom(block_bytes);
  shape.inputs = static_cast<std::size_t>(threads) + 2;
  shape.chunk_bytes = std::min(kMostChunkBytes, room);
  const std::size_t fixed = threads * room + shape.inputs * block_bytes;
  const std::size_t least_store = threads * (block_bytes / 8);
  const std::size_t total = std::max(kMostBytesInFlight, fixed + least_store);
  shape.chunks = std::min<std::size_t>((total - fixed) / shape.chunk_bytes, kNoChunk - 1);
  return shape;
}

// One block shipped, in the archive's order; the caller's until it is in
// `pending_`, then its worker's until `done`, then the caller's again.
struct Job {
  Block* input = nullptr;    // its bytes, until compressed
  std::uint64_t number = 0;  // its place in the order, from 0
  std::size_t input_size = 0;
  std::uint32_t crc = 0;
  std::size_t output_size = 0;
  std::uint32_t first_chunk = kNoChunk;     // where the piece is in the store, when it is
  const std::uint8_t* held = nullptr;       // else: its worker's room, which the worker keeps until written
  bool done = false;
  bool failed = false;
};

class GzipContainerWriter final : public BlockWriter {
 public:
  GzipContainerWriter(WritableFile& out, unsigned threads, int level, std::size_t block_bytes)
      : BlockWriter(out, block_bytes),
        level_(level),
        shape_(ShapeOfPool(threads, block_bytes_)),
        most_workers_(threads) {
    blocks_.push_back(MakeBlock());
    free_inputs_.reserve(shape_.inputs);
    try {
      // Only reserved: a chunk's pages are touched when it is first used.
      store_.reset(new std::uint8_t[shape_.chunks * shape_.chunk_bytes]);
      next_chunk_.resize(shape_.chunks);
      free_chunks_.reserve(shape_.chunks);
      // The lowest chunk on top, so that pieces lie in ascending runs.
      for (std::size_t i = shape_.chunks; i-- > 0;) free_chunks_.push_back(static_cast<std::uint32_t>(i));
    } catch (const std::bad_alloc&) {
      // Without a store every piece is written from its worker's room.
      store_.reset();
      next_chunk_.clear();
      free_chunks_.clear();
    }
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
  // yet taken, and pieces not yet written, are left.
  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    piece_room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  Block* Ship(Block& block) override {
    bool wants_thread = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Job& job = in_order_.emplace_back();
      job.input = &block;
      job.number = shipped_++;
      job.input_size = block.size;
      pending_.push_back(&job);
      wants_thread = pending_.size() > idle_workers_;
    }
    work_ready_.notify_one();
    if (wants_thread && !refused_ && workers_.size() < most_workers_) {
      // A refusal only leaves the threads there are.
      const std::size_t before = workers_.size();
      StartThreads(1, workers_, [this] { Work(); });
      refused_ = workers_.size() == before;
    }
    if (block.last) return nullptr;
    for (;;) {
      if (!WriteDone()) return nullptr;
      Block* next = TakeFreeInput();
      if (next == nullptr && blocks_.size() < shape_.inputs) {
        try {
          next = &blocks_.emplace_back(MakeBlock());
        } catch (const std::bad_alloc&) {
          // The inputs there are will do: one is waited for.
        }
      }
      if (next != nullptr) {
        next->size = 0;
        return next;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      input_or_piece_.wait(lock, [&] { return !free_inputs_.empty() || (!in_order_.empty() && in_order_.front().done); });
    }
  }

  bool Drain(std::uint32_t& crc) override {
    while (!in_order_.empty()) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        input_or_piece_.wait(lock, [&] { return in_order_.front().done; });
      }
      if (!WriteDone()) return false;
    }
    crc = static_cast<std::uint32_t>(crc_);
    return true;
  }

  // An input a worker is done with, or nullptr.
  Block* TakeFreeInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_inputs_.empty()) return nullptr;
    Block* block = free_inputs_.back();
    free_inputs_.pop_back();
    return block;
  }

  // Writes out the oldest pieces, as long as they are done.
  bool WriteDone() {
    for (;;) {
      Job* job = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (in_order_.empty() || !in_order_.front().done) return true;
        job = &in_order_.front();
      }
      if (!WriteOldest(*job)) return false;
    }
  }

  // Writes the oldest piece, done, and gives its chunks (or its worker) back.
  bool WriteOldest(Job& job) {
    bool written = true;
    if (job.failed) {
      written = Keep(IoStatus::Error(IoErrorKind::kOutOfMemory, {}));
    } else {
      crc_ = crc32_combine(crc_, job.crc, static_cast<z_off_t>(job.input_size));
      if (job.held != nullptr) {
        written = Keep(out_.Write({job.held, job.output_size}));
      } else {
        // Chunks that follow each other in the store go out in one call.
        std::size_t left = job.output_size;
        std::uint32_t chunk = job.first_chunk;
        while (written && left > 0) {
          std::size_t run = 1;
          std::uint32_t last = chunk;
          while (run * shape_.chunk_bytes < left && next_chunk_[last] == last + 1) {
            last = next_chunk_[last];
            ++run;
          }
          const std::size_t bytes = std::min(left, run * shape_.chunk_bytes);
          written = Keep(out_.Write({ChunkAt(chunk), bytes}));
          left -= bytes;
          chunk = next_chunk_[last];
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Pushed last first, so that the first is on top and is taken first again.
      ReleaseChunks(job.first_chunk, job.output_size);
      ++written_;
      in_order_.pop_front();
    }
    piece_room_.notify_all();
    return written;
  }

  std::uint8_t* ChunkAt(std::uint32_t chunk) { return store_.get() + chunk * shape_.chunk_bytes; }

  std::size_t ChunksFor(std::size_t bytes) const { return (bytes + shape_.chunk_bytes - 1) / shape_.chunk_bytes; }

  // Puts the chunks of a piece of `bytes` from `first` on the free stack,
  // its first chunk on top. The caller holds mutex_.
  void ReleaseChunks(std::uint32_t first, std::size_t bytes) {
    if (first == kNoChunk) return;
    const std::size_t count = ChunksFor(bytes);
    const std::size_t top = free_chunks_.size();
    free_chunks_.resize(top + count);
    std::uint32_t chunk = first;
    for (std::size_t i = count; i-- > 0;) {
      free_chunks_[top + i] = chunk;
      chunk = next_chunk_[chunk];
    }
  }

  // A compressing thread: compresses the pending blocks, oldest first, until stopped.
  void Work() {
    std::unique_ptr<BlockCompressor> compressor;
    try {
      compressor = MakeBlockCompressor(level_);
    } catch (const std::bad_alloc&) {
      // Without a compressor every block this thread takes fails.
    }
    std::vector<std::uint8_t> room;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_workers_;
        work_ready_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        --idle_workers_;
        if (stopping_) break;
        job = pending_.front();
        pending_.pop_front();
      }
      bool ok = false;
      std::size_t size = 0;
      try {
        const std::span<const std::uint8_t> input(job->input->input.get(), job->input_size);
        job->crc = UpdateCrc32(0, input);
        ok = compressor != nullptr && compressor->Compress(input, job->input->last, room, size);
      } catch (const std::bad_alloc&) {
        // Reported to the writer as a failed block; a worker must not throw.
      }
      if (!Place(*job, ok, room.data(), size)) break;
    }
  }

  // Frees the job's input, then puts its piece (`size` bytes at `piece`) in
  // the store, waiting for chunks, or, once it is the oldest, has the caller
  // write it from `piece`; marks the job done. False when stopped meanwhile.
  bool Place(Job& job, bool ok, const std::uint8_t* piece, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    free_inputs_.push_back(job.input);
    job.input = nullptr;
    input_or_piece_.notify_one();
    const std::uint64_t number = job.number;
    const std::size_t count = ok ? ChunksFor(size) : 0;
    piece_room_.wait(lock, [&] { return stopping_ || free_chunks_.size() >= count || written_ == number; });
    if (stopping_) return false;
    job.failed = !ok;
    job.output_size = ok ? size : 0;
    const bool stored = free_chunks_.size() >= count;
    if (stored && count > 0) {
      std::uint32_t chunk = job.first_chunk = free_chunks_.back();
      free_chunks_.pop_back();
      for (std::size_t i = 1; i < count; ++i) {
        next_chunk_[chunk] = free_chunks_.back();
        chunk = free_chunks_.back();
        free_chunks_.pop_back();
      }
      next_chunk_[chunk] = kNoChunk;
      lock.unlock();
      // No one else reaches these chunks, nor the job, until it is done.
      std::uint32_t at = job.first_chunk;
      for (std::size_t offset = 0; offset < size; offset += shape_.chunk_bytes) {
        std::memcpy(ChunkAt(at), piece + offset, std::min(shape_.chunk_bytes, size - offset));
        at = next_chunk_[at];
      }
      lock.lock();
    } else if (!stored) {
      job.held = piece;
    }
    job.done = true;
    input_or_piece_.notify_one();
    if (stored) return true;
    // The caller writes the piece from this thread's room.
    piece_room_.wait(lock, [&] { return stopping_ || written_ > number; });
    return !stopping_;
  }

  const int level_;
  const PoolShape shape_;
  const std::size_t most_workers_;
  bool refused_ = false;  // the caller's: the system refused a thread; no more are asked for
  std::deque<Block> blocks_;        // the inputs so far; a deque, so that an input added moves none
  std::unique_ptr<std::uint8_t[]> store_;  // the chunks, shape_.chunk_bytes each
  std::vector<std::uint32_t> next_chunk_;  // a piece's chunk after each, or kNoChunk
  uLong crc_ = crc32(0L, Z_NULL, 0);
  std::uint64_t shipped_ = 0;  // the caller's: jobs shipped so far

  std::mutex mutex_;
  std::condition_variable work_ready_;      // for the workers: a block waits
  std::condition_variable input_or_piece_;  // for the caller: an input is free, or a piece done
  std::condition_variable piece_room_;      // for the workers: chunks were freed, a piece written
  std::deque<Job> in_order_;  // jobs shipped and not yet written, oldest first
  std::deque<Job*> pending_;  // jobs no worker has taken yet
  std::vector<Block*> free_inputs_;
  std::vector<std::uint32_t> free_chunks_;  // a stack: the chunk taken next on top
  std::uint64_t written_ = 0;               // pieces written so far
  std::size_t idle_workers_ = 0;            // workers waiting for a block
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
