#include "pack/read_ahead.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "start_threads.h"

namespace qvn {
namespace {

// Buffers come in sizes 4 KiB << class, up to kReadWholeBelow, so that a
// small file takes a small buffer and buffers of one class are
// interchangeable. A small file's read asks for at most kReadWholeBelow bytes.
constexpr std::size_t kSmallestBuffer = 4 * 1024;
constexpr std::size_t kClasses = 7;
static_assert(kSmallestBuffer << (kClasses - 1) == kReadWholeBelow);

// Free buffers kept for reuse, at most; past it, given back to the system.
constexpr std::size_t kKeptFreeBytes = kReadAheadBytes;

// Pieces given back are returned to the pool, on the packer's quick path,
// once they hold this much.
constexpr std::size_t kReturnBatchBytes = kReadAheadBytes / 8;

// Queued files are handed to the readers this many at a time.
constexpr std::size_t kHandOverBatch = 8;

// A reader claims at most this many files at a time, and then only its
// share of the files waiting, so that the readers take the queue's lock
// rarely yet none holds files the others could be reading.
constexpr std::size_t kClaimBatch = 8;

std::size_t ClassOf(std::size_t bytes) {
  std::size_t size_class = 0;
  while ((kSmallestBuffer << size_class) < bytes) ++size_class;
  return size_class;
}

}  // namespace

class FileReadAhead::File {
 public:
  File(std::shared_ptr<Folder> folder_in, std::string name_in, std::uint64_t number_in)
      : folder(std::move(folder_in)), name(std::move(name_in)), number(number_in) {}

  const std::shared_ptr<Folder> folder;
  const std::string name;
  const std::uint64_t number;
  ReadAheadResult outcome;  // the reader's until `done`, then the packer's
  // Set by the reader when it is done with the file and has let go of it.
  std::atomic<bool> done{false};
};

FileReadAhead::FileReadAhead(FileSystem& fs, unsigned readers, std::function<bool(const PathInfo&)> wants_data)
    : fs_(fs), wants_data_(std::move(wants_data)), reader_count_(std::max(1u, readers)), free_(kClasses) {
  to_hand_over_.reserve(kHandOverBatch);
  // One reader to begin with; HandOver adds the others as files wait for them.
  if (std::string refusal = StartThreads(1, readers_, [this] { Read(); }); !refusal.empty()) {
    status_ = IoStatus::Error(IoErrorKind::kNoThread, refusal);
  }
}

FileReadAhead::~FileReadAhead() { Stop(); }

void FileReadAhead::Stop() {
  stopping_ = true;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    work_.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    room_.notify_all();
  }
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
}

std::shared_ptr<FileReadAhead::File> FileReadAhead::Queue(std::shared_ptr<Folder> folder, std::string name) {
  auto file = std::make_shared<File>(std::move(folder), std::move(name), queued_++);
  to_hand_over_.push_back(file);
  // Handed over a batch at a time: one lock for several files, and idle
  // readers woken for a batch rather than for each file.
  if (to_hand_over_.size() >= kHandOverBatch) HandOver();
  return file;
}

void FileReadAhead::HandOver() {
  if (to_hand_over_.empty()) return;
  bool behind = false;
  {
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    // A whole earlier batch still unclaimed: the readers there are do not keep up.
    behind = unclaimed_.size() >= kHandOverBatch;
    for (std::shared_ptr<File>& file : to_hand_over_) unclaimed_.push_back(std::move(file));
    to_hand_over_.clear();
    if (idle_readers_ > 0) work_.notify_all();
  }
  if (behind && !refused_ && readers_.size() < reader_count_) {
    // A refusal only leaves the readers there are.
    const std::size_t before = readers_.size();
    StartThreads(1, readers_, [this] { Read(); });
    refused_ = readers_.size() == before;
  }
}

ReadAheadResult FileReadAhead::Wait(File& file) {
  // In queue order, or the front's allowance would go to the wrong file.
  assert(file.number == waited_);
  ++waited_;
  // A file a reader is done with needs no lock: most files, when the
  // readers keep ahead. The front lags then; only a file still being read
  // needs the front's allowance, and that one takes the path below. Files
  // are handed over on that path too, the one waited for perhaps among
  // them, and otherwise only a batch at a time by Queue.
  if (file.done.load(std::memory_order_acquire)) {
    ReturnGivenBackIfDue();
    return std::move(file.outcome);
  }
  HandOver();
  {
    const std::lock_guard<std::mutex> lock(pool_mutex_);
    ReturnGivenBack();
    front_ = file.number;
    if (waiting_for_room_ > 0) room_.notify_all();
  }
  std::unique_lock<std::mutex> lock(queue_mutex_);
  // The reader sets `done` and then looks at `awaited_`; the packer sets
  // `awaited_` and then looks at `done`: one of them sees the other.
  awaited_ = &file;
  progress_.wait(lock, [&] { return file.done.load(); });
  awaited_ = nullptr;
  return std::move(file.outcome);
}

void FileReadAhead::GiveBack(ReadPiece&& piece) {
  if (piece.buffer == nullptr) return;
  given_back_bytes_ += piece.capacity;
  given_back_.push_back(std::move(piece));
}

void FileReadAhead::ReturnGivenBackIfDue() {
  if (given_back_bytes_ < kReturnBatchBytes && waiting_for_room_.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock<std::mutex> lock(pool_mutex_, std::try_to_lock);
  if (lock.owns_lock()) ReturnGivenBack();
}

void FileReadAhead::ReturnGivenBack() {
  if (given_back_.empty()) return;
  for (ReadPiece& piece : given_back_) Recycle(std::move(piece));
  given_back_.clear();
  given_back_bytes_ = 0;
  if (waiting_for_room_ > 0) room_.notify_all();
}

void FileReadAhead::Read() {
  std::vector<std::shared_ptr<File>> claimed;
  claimed.reserve(kClaimBatch);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      ++idle_readers_;
      work_.wait(lock, [&] { return stopping_ || !unclaimed_.empty(); });
      --idle_readers_;
      if (stopping_) return;
      // This reader's share of the files waiting, oldest first.
      const std::size_t share = std::clamp<std::size_t>(unclaimed_.size() / (2 * reader_count_), 1, kClaimBatch);
      for (std::size_t i = 0; i < share; ++i) {
        claimed.push_back(std::move(unclaimed_.front()));
        unclaimed_.pop_front();
      }
    }
    // Once stopping, the rest of the share stays not done, as unclaimed files do.
    for (const std::shared_ptr<File>& file : claimed) {
      if (stopping_) return;
      ReadFile(*file);
    }
    claimed.clear();
  }
}

void FileReadAhead::ReadFile(File& file) {
  ReadAheadResult& outcome = file.outcome;
  try {
    OpenAndRead(file);
  } catch (const std::bad_alloc&) {
    // A reader must not throw: the file is left out as one that could not
    // be opened, and its buffer goes back to the pool.
    if (outcome.piece.buffer != nullptr) {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      Recycle(std::move(outcome.piece));
      if (waiting_for_room_ > 0) room_.notify_all();
    }
    outcome = ReadAheadResult{};
    outcome.open_status = IoStatus::Error(IoErrorKind::kOutOfMemory, {});
  }
  file.done = true;
  if (awaited_.load() == &file) {
    // Taking the mutex orders the notice after the packer's check of `done`.
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    progress_.notify_one();
  }
}

void FileReadAhead::OpenAndRead(File& file) {
  ReadAheadResult& outcome = file.outcome;
  std::unique_ptr<ReadableFile> handle;
  outcome.open_status = file.folder ? file.folder->OpenForReading(file.name, handle, outcome.info)
                                    : fs_.OpenForReading(file.name, handle, outcome.info);
  if (outcome.open_status.ok() && wants_data_(outcome.info)) {
    if (outcome.info.size >= kReadWholeBelow) {
      outcome.file = std::move(handle);
    } else {
      // One byte more than the size: getting it means the file grew.
      const std::size_t want = static_cast<std::size_t>(outcome.info.size) + 1;
      outcome.piece = Take(file, want);
      if (outcome.piece.buffer == nullptr) {
        // Out of memory, or stopping, when nobody looks.
        outcome.end.status = IoStatus::Error(IoErrorKind::kOutOfMemory, {});
      } else {
        std::size_t got = 0;
        outcome.end.status = handle->Read({outcome.piece.buffer.get(), want}, got);
        outcome.piece.size = std::min<std::size_t>(got, want - 1);
        outcome.end.grew = outcome.end.status.ok() && got == want;
      }
    }
  }
  handle.reset();  // closed before the packer hears of the file
}

ReadPiece FileReadAhead::Take(File& file, std::size_t bytes) {
  const std::size_t size_class = ClassOf(bytes);
  ReadPiece piece;
  piece.capacity = kSmallestBuffer << size_class;
  {
    std::unique_lock<std::mutex> lock(pool_mutex_);
    const auto has_room = [&] {
      return stopping_ || in_flight_ + piece.capacity <= kReadAheadBytes || file.number == front_;
    };
    if (!has_room()) {
      ++waiting_for_room_;
      room_.wait(lock, has_room);
      --waiting_for_room_;
    }
    if (stopping_) return {};
    in_flight_ += piece.capacity;
    std::vector<std::unique_ptr<std::uint8_t[]>>& free = free_[size_class];
    if (!free.empty()) {
      piece.buffer = std::move(free.back());
      free.pop_back();
      free_bytes_ -= piece.capacity;
      return piece;
    }
  }
  try {
    // Left uninitialized: the read fills what is used.
    piece.buffer.reset(new std::uint8_t[piece.capacity]);
  } catch (const std::bad_alloc&) {
    std::lock_guard<std::mutex> lock(pool_mutex_);
    in_flight_ -= piece.capacity;
    piece.capacity = 0;
    if (waiting_for_room_ > 0) room_.notify_all();
  }
  return piece;
}

void FileReadAhead::Recycle(ReadPiece&& piece) {
  in_flight_ -= piece.capacity;
  if (free_bytes_ + piece.capacity > kKeptFreeBytes) return;  // the buffer goes with `piece`
  free_bytes_ += piece.capacity;
  free_[ClassOf(piece.capacity)].push_back(std::move(piece.buffer));
}

}  // namespace qvn
