#include "pack/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace qvn {
namespace {

// Buffers come in sizes 4 KiB << class, up to kReadPiece, so that a small
// file takes a small buffer and buffers of one class are interchangeable.
constexpr std::size_t kSmallestBuffer = 4 * 1024;
constexpr std::size_t kClasses = 7;
static_assert(kSmallestBuffer << (kClasses - 1) == kReadPiece);

// Free buffers kept for reuse, at most; past it, given back to the system.
constexpr std::size_t kKeptFreeBytes = kReadAheadBytes;

// Pieces given back are returned to the pool, on the packer's quick path,
// once they hold this much.
constexpr std::size_t kReturnBatchBytes = kReadAheadBytes / 8;

// Idle readers are woken once this many files wait for them.
constexpr std::size_t kWakeBatch = 16;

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
  // Under the read-ahead's mutex:
  bool opened = false;
  IoStatus open_status;
  PathInfo info;
  std::deque<ReadPiece> pieces;  // read, not yet taken by the packer
  // Buffer bytes this file has out of the pool. Changed by its reader under
  // the mutex, and lowered by the packer without it as it gives pieces back.
  std::atomic<std::size_t> held{0};
  bool finished = false;         // no more pieces will come
  // `finished` for the packer's quick look without the mutex: once true, the
  // reader is done with the file and everything above stays as it is.
  std::atomic<bool> complete{false};
  ReadEnd end;
};

FileReadAhead::FileReadAhead(FileSystem& fs, unsigned readers, std::function<bool(const PathInfo&)> wants_data)
    : fs_(fs), wants_data_(std::move(wants_data)), free_(kClasses) {
  try {
    readers_.reserve(std::max(1u, readers));
    for (unsigned i = 0; i < std::max(1u, readers); ++i) readers_.emplace_back([this] { Read(); });
  } catch (const std::exception& error) {
    // The system refused a thread: the ones started end, and the packer fails.
    Stop();
    status_ = IoStatus::Error(IoErrorKind::kOther, std::string("cannot start a reading thread: ") + error.what());
  }
}

FileReadAhead::~FileReadAhead() { Stop(); }

void FileReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
}

std::shared_ptr<FileReadAhead::File> FileReadAhead::Queue(std::shared_ptr<Folder> folder, std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto file = std::make_shared<File>(std::move(folder), std::move(name), queued_++);
  unclaimed_.push_back(file);
  // Idle readers are woken for a batch of files, not for each one: a reader
  // woken per file would cost a wake-up per file on both sides.
  if (idle_readers_ > 0 && unclaimed_.size() >= kWakeBatch) work_.notify_one();
  return file;
}

IoStatus FileReadAhead::Open(File& file, PathInfo& info) {
  // A file read whole already needs no lock: most small files, when the
  // readers keep ahead. The front may lag then; only a file still being
  // read needs its allowance, and that one takes the path below.
  if (file.complete.load(std::memory_order_acquire)) {
    ReturnGivenBackIfDue();
    info = file.info;
    return file.open_status;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ReturnGivenBack();
  if (front_ != file.number) {
    // A reader waiting for room may now have the front's allowance.
    front_ = file.number;
    if (waiting_for_room_ > 0) room_.notify_all();
  }
  if (!file.opened) {
    if (idle_readers_ > 0 && !unclaimed_.empty()) work_.notify_all();
    WaitFor(lock, file, [&] { return file.opened; });
  }
  info = file.info;
  return file.open_status;
}

bool FileReadAhead::Next(File& file, ReadPiece& piece) {
  if (file.complete.load(std::memory_order_acquire)) {
    if (file.pieces.empty()) return false;
    piece = std::move(file.pieces.front());
    file.pieces.pop_front();
    return true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ReturnGivenBack();
  WaitFor(lock, file, [&] { return !file.pieces.empty() || file.finished; });
  if (file.pieces.empty()) return false;
  piece = std::move(file.pieces.front());
  file.pieces.pop_front();
  return true;
}

void FileReadAhead::GiveBack(File& file, ReadPiece&& piece) {
  file.held -= piece.capacity;
  given_back_bytes_ += piece.capacity;
  given_back_.push_back(std::move(piece));
}

ReadEnd FileReadAhead::End(File& file) {
  // Set before `finished`, which Next saw under the mutex.
  return file.end;
}

template <typename Ready>
void FileReadAhead::WaitFor(std::unique_lock<std::mutex>& lock, File& file, Ready ready) {
  if (ready()) return;
  awaited_ = &file;
  progress_.wait(lock, ready);
  awaited_ = nullptr;
}

void FileReadAhead::ReturnGivenBackIfDue() {
  if (given_back_bytes_ < kReturnBatchBytes && waiting_for_room_.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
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
  for (;;) {
    std::shared_ptr<File> file;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_readers_;
      work_.wait(lock, [&] { return stopping_ || !unclaimed_.empty(); });
      --idle_readers_;
      if (stopping_) return;
      file = std::move(unclaimed_.front());
      unclaimed_.pop_front();
    }
    ReadFile(*file);
  }
}

void FileReadAhead::ReadFile(File& file) {
  std::unique_ptr<ReadableFile> handle;
  PathInfo info;
  IoStatus status = file.folder ? file.folder->OpenForReading(file.name, handle, info)
                                : fs_.OpenForReading(file.name, handle, info);
  const bool wanted = status.ok() && wants_data_(info);
  bool wake = false;
  if (!wanted) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      file.opened = true;
      file.open_status = std::move(status);
      file.info = info;
      file.finished = true;
      file.complete.store(true, std::memory_order_release);
      wake = awaited_ == &file;
    }
    if (wake) progress_.notify_one();
    return;
  }

  // Ask for one byte more than is owed: getting it means the file grew. The
  // file is told open together with its first piece, so that a small file
  // costs the packer one wait.
  std::uint64_t owed = info.size;
  for (;;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, owed + 1));
    ReadPiece piece = Take(file, want);
    ReadEnd end;
    // No buffer: out of memory, or stopping, when the end is not looked at.
    bool ended = piece.buffer == nullptr;
    if (ended) end.status = IoStatus::Error(IoErrorKind::kOther, "out of memory for reading ahead");
    if (!ended) {
      std::size_t got = 0;
      end.status = handle->Read({piece.buffer.get(), want}, got);
      piece.size = static_cast<std::size_t>(std::min<std::uint64_t>(got, owed));
      owed -= piece.size;
      end.grew = end.status.ok() && got > piece.size;
      ended = !end.status.ok() || end.grew || got < want;
    }
    if (ended) handle.reset();  // closed before the packer hears of the end
    {
      std::lock_guard<std::mutex> lock(mutex_);
      file.opened = true;
      file.info = info;
      if (piece.size > 0) {
        file.pieces.push_back(std::move(piece));
      } else if (piece.buffer != nullptr) {
        file.held -= piece.capacity;
        Recycle(std::move(piece));
      }
      if (ended) {
        file.end = std::move(end);
        file.finished = true;
        file.complete.store(true, std::memory_order_release);
      }
      wake = awaited_ == &file;
    }
    if (wake) progress_.notify_one();
    if (ended) return;
  }
}

ReadPiece FileReadAhead::Take(File& file, std::size_t bytes) {
  const std::size_t size_class = ClassOf(bytes);
  ReadPiece piece;
  piece.capacity = kSmallestBuffer << size_class;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto has_room = [&] {
      return stopping_ || in_flight_ + piece.capacity <= kReadAheadBytes ||
             (file.number == front_ && file.held + piece.capacity <= kFrontBytes);
    };
    if (!has_room()) {
      ++waiting_for_room_;
      room_.wait(lock, has_room);
      --waiting_for_room_;
    }
    if (stopping_) return {};
    in_flight_ += piece.capacity;
    file.held += piece.capacity;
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
    std::lock_guard<std::mutex> lock(mutex_);
    in_flight_ -= piece.capacity;
    file.held -= piece.capacity;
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
