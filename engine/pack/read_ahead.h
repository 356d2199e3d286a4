// FileReadAhead: a pool of reader threads that open and read files ahead of
// the packer, in the order the packer queues them.
//
// The packer queues each file as its walk meets it and takes the results
// back in the same order. A reader opens the file; what the open file says
// of itself (its size comes from the descriptor, never from a look-up by
// name) decides the rest. A small file, under kReadWholeBelow bytes, is read
// whole in one read of its size plus one byte, so a file that grew is
// caught by that byte and one that shrank by a short read; the read that
// proves the end follows inside the same call. A larger file is left open
// and unread, for the packer to read straight into the block it will be
// compressed from, with no copy on the way.
//
// Data in flight is bounded whatever the number of readers: small files
// are read into buffers of a pool that is reused, and a reader waits while
// the buffers not yet given back hold kReadAheadBytes, unless its file is
// the one the packer waits for, so the packer never waits on a reader that
// waits for room held by files behind it.
//
// Threads. The packer's thread alone calls Queue, Wait and GiveBack; the
// readers share the queue (queue_mutex_) and the pool (pool_mutex_). The
// packer's common path, a file already read, takes no lock, on three rules:
// - A file's outcome is its reader's until the reader sets `done`
//   (release) and the packer's once it sees it set (acquire); nothing else
//   touches it.
// - When the file is not done, the packer stores `awaited_` and then looks
//   at `done`; the reader stores `done` and then looks at `awaited_`, all
//   sequentially consistent: at least one sees the other, so either the
//   packer finds the file done or the reader wakes it, under queue_mutex_.
// - Buffers given back reach the pool only while the packer holds
//   pool_mutex_: on the common path by try_lock, once enough gathered or a
//   reader waits for room, and always on the waiting path, which also moves
//   `front_` to the file waited for before the packer sleeps. A reader of
//   the front file is always let through, so the only readers waiting for
//   room are behind it, and a try_lock that fails costs a delay, never a
//   hang.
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

inline constexpr std::size_t kReadWholeBelow = 256 * 1024;
inline constexpr std::size_t kReadAheadBytes = 8 * 1024 * 1024;

// A small file's data in a buffer of the read-ahead's pool.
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

// What a reader made of a queued file.
struct ReadAheadResult {
  IoStatus open_status;  // the system's failure to open; then nothing below is set
  PathInfo info;         // what the open file says of itself
  // A small file: at most info.size bytes of its data, and how the read ended.
  ReadPiece piece;
  ReadEnd end;
  // A large file whose data is wanted: open, not read from yet.
  std::unique_ptr<ReadableFile> file;
};

class FileReadAhead {
 public:
  class File;

  // Starts a thread that reads from `fs`, and more as queued files wait
  // unclaimed, up to `readers` (at least one, or as many as the system
  // grants): a small pack needs only one. A file that opens but for which
  // `wants_data` says false is closed unread.
  FileReadAhead(FileSystem& fs, unsigned readers, std::function<bool(const PathInfo&)> wants_data);
  // Stops the readers and waits for them.
  ~FileReadAhead();
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // Fails when not even one reading thread could be started; nothing can be read then.
  const IoStatus& status() const { return status_; }

  // Queues the file `name` in `folder`, or the file at the path `name` when
  // `folder` is null. The folder stays open while the file is queued.
  std::shared_ptr<File> Queue(std::shared_ptr<Folder> folder, std::string name);

  // Waits until a reader is done with `file` and hands over what it made of
  // it. Called once a file, from one thread, for the files in queue order.
  ReadAheadResult Wait(File& file);

  // Gives a piece's buffer back to the pool; from the thread that calls Wait.
  void GiveBack(ReadPiece&& piece);

 private:
  // Tells the readers to stop and joins them; files not read stay not done.
  void Stop();
  // A reader thread: takes the queued files in order and reads each.
  void Read();
  // Fills in `file`'s outcome, then marks it done and wakes the packer if it waits for it.
  void ReadFile(File& file);
  // Opens `file` and, when it is small and wanted, reads it; may throw std::bad_alloc.
  void OpenAndRead(File& file);
  // A buffer of at least `bytes` for `file`, once there is room; none when
  // the read-ahead stops or memory runs out.
  ReadPiece Take(File& file, std::size_t bytes);
  // Puts the pieces given back since the last call into the pool; the
  // caller holds pool_mutex_. Given-back pieces wait for the packer's next
  // call that takes that mutex, so that giving one back costs no lock.
  void ReturnGivenBack();
  // ReturnGivenBack, when the pieces hold enough or a reader waits for room
  // and the mutex is free; called without holding it.
  void ReturnGivenBackIfDue();
  // Puts `piece`'s buffer into the pool, or frees it; the caller holds pool_mutex_.
  void Recycle(ReadPiece&& piece);

  // Hands the files queued since the last call to the readers.
  void HandOver();

  FileSystem& fs_;
  const std::function<bool(const PathInfo&)> wants_data_;
  const unsigned reader_count_;  // the most readers started; the system may grant fewer
  IoStatus status_;
  std::atomic<bool> stopping_{false};

  // The queue, under queue_mutex_.
  std::mutex queue_mutex_;
  std::condition_variable work_;      // idle readers: files handed over, or stopping
  std::condition_variable progress_;  // the packer: the file it waits for is done
  std::deque<std::shared_ptr<File>> unclaimed_;
  unsigned idle_readers_ = 0;
  // The file the packer waits for, while it waits; set under queue_mutex_,
  // read by a reader that has just finished a file.
  std::atomic<File*> awaited_{nullptr};

  // The pool, under pool_mutex_.
  std::mutex pool_mutex_;
  std::condition_variable room_;  // readers waiting for room: room freed, the front moved, stopping
  std::size_t in_flight_ = 0;     // bytes of buffers out of the pool
  std::vector<std::vector<std::unique_ptr<std::uint8_t[]>>> free_;  // free buffers by size class
  std::size_t free_bytes_ = 0;
  std::atomic<unsigned> waiting_for_room_{0};  // changed under pool_mutex_, glanced at without it
  std::atomic<std::uint64_t> front_{0};        // the number of the file the packer waits for

  std::vector<std::thread> readers_;  // started so far; the packer's thread alone changes it
  bool refused_ = false;              // the system refused a reader: no more are asked for

  // The packer's own, touched by its thread alone.
  std::uint64_t queued_ = 0;                     // files queued so far; numbers them
  std::uint64_t waited_ = 0;                     // files waited for so far
  std::vector<std::shared_ptr<File>> to_hand_over_;  // queued, not yet handed to the readers
  std::vector<ReadPiece> given_back_;            // pieces not yet returned to the pool
  std::size_t given_back_bytes_ = 0;             // their buffers' bytes
};

}  // namespace qvn
