// FileReadAhead: a pool of reader threads that open and read files ahead of
// the packer, in the order the packer queues them.
//
// The packer queues each file as its walk meets it and takes the results
// back in the same order: whether the file opened, what the open file says
// of itself (its size comes from the descriptor, never from a lookup by
// name), then its data in pieces, then how the reading ended. A file is read
// as the packer's own loop read it: pieces of at most kReadPiece bytes,
// asking one byte more than the size still owed, so a file that grew is
// caught by that byte and one that shrank by a short read.
//
// Data in flight is bounded whatever the number of readers: pieces come
// from a pool of reused buffers, and a reader waits while the pieces not
// yet given back hold kReadAheadBytes. The file the packer is waiting for
// may always hold kFrontBytes more, so the packer never waits on a reader
// that waits on room held by files behind it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace qvn {

inline constexpr std::size_t kReadPiece = 256 * 1024;
inline constexpr std::size_t kReadAheadBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kFrontBytes = 4 * kReadPiece;

// A piece of a file's data in a buffer of the read-ahead's pool.
struct ReadPiece {
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t capacity = 0;  // the buffer's size, as the pool counts it
  std::size_t size = 0;      // the bytes of data at its start

  std::span<const std::uint8_t> data() const { return {buffer.get(), size}; }
};

// How the reading of a file ended.
struct ReadEnd {
  IoStatus status;    // a read that failed; ok otherwise
  bool grew = false;  // the file held more than its size when opened
};

class FileReadAhead {
 public:
  class File;

  // Starts `readers` threads (at least one) that read from `fs`. A file
  // that opens but for which `wants_data` says false is closed unread.
  FileReadAhead(FileSystem& fs, unsigned readers, std::function<bool(const PathInfo&)> wants_data);
  // Stops the readers, even mid-file, and waits for them.
  ~FileReadAhead();
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // Fails when no reading thread could be started; nothing can be read then.
  const IoStatus& status() const { return status_; }

  // Queues the file `name` in `folder`, or the file at the path `name` when
  // `folder` is null. The folder stays open while the file is queued.
  std::shared_ptr<File> Queue(std::shared_ptr<Folder> folder, std::string name);

  // The calls below take the queued files in the order they were queued,
  // each file's pieces in order, from one thread.

  // Waits until `file` is open or has failed to open; the failure is the
  // system's. On success `info` is what the open file says of itself.
  IoStatus Open(File& file, PathInfo& info);
  // Waits for the next piece of `file`'s data; false once there is none
  // left (then End tells how the reading ended).
  bool Next(File& file, ReadPiece& piece);
  // Gives a piece's buffer back to the pool.
  void GiveBack(File& file, ReadPiece&& piece);
  // How the reading of `file` ended, once Next has said there is no more.
  ReadEnd End(File& file);

 private:
  void Stop();
  // A reader thread: takes the queued files in order and reads each.
  void Read();
  void ReadFile(File& file);
  // A buffer of at least `bytes` for `file`, once there is room; one
  // without a buffer when the read-ahead stops or memory runs out.
  ReadPiece Take(File& file, std::size_t bytes);
  // Waits, holding `lock`, until `ready` says `file` has news for the packer.
  template <typename Ready>
  void WaitFor(std::unique_lock<std::mutex>& lock, File& file, Ready ready);
  // Puts the pieces given back since the last call into the pool; the
  // caller holds mutex_. Given-back pieces wait for the packer's next call,
  // so that giving one back costs no lock.
  void ReturnGivenBack();
  // ReturnGivenBack, when the pieces hold enough or a reader waits for room
  // and the mutex is free; called without holding it.
  void ReturnGivenBackIfDue();
  // Puts `piece`'s buffer into the pool, or frees it; the caller holds mutex_.
  void Recycle(ReadPiece&& piece);

  FileSystem& fs_;
  const std::function<bool(const PathInfo&)> wants_data_;
  IoStatus status_;

  std::mutex mutex_;
  std::condition_variable work_;      // idle readers: a file queued, or stopping
  std::condition_variable room_;      // readers waiting for room: room freed, the front moved, stopping
  std::condition_variable progress_;  // the packer: a file opened, a piece read, a file ended
  std::deque<std::shared_ptr<File>> unclaimed_;
  std::uint64_t queued_ = 0;  // files queued so far; numbers them
  std::uint64_t front_ = 0;   // the number of the file the packer is at
  std::size_t in_flight_ = 0;  // bytes of buffers out of the pool
  std::vector<std::vector<std::unique_ptr<std::uint8_t[]>>> free_;  // free buffers by size class
  std::size_t free_bytes_ = 0;
  std::atomic<unsigned> waiting_for_room_{0};  // changed under mutex_, glanced at without it
  unsigned idle_readers_ = 0;
  File* awaited_ = nullptr;  // the file the packer waits for, if it waits
  std::vector<ReadPiece> given_back_;  // the packer's: pieces not yet returned to the pool
  std::size_t given_back_bytes_ = 0;   // their buffers' bytes
  bool stopping_ = false;
  std::vector<std::thread> readers_;
};

}  // namespace qvn
