// The extractor's writer threads: creating, writing and closing files off
// the thread that inflates and parses.
//
// The parsing thread hands each file record over as a FileJob and then feeds
// it the record's data, copied once into the pool's blocks (data_blocks.h),
// and how it ended. A small pool of
// threads takes the jobs, each job whole to one thread, so the open, write
// and close of many small files overlap with each other and with inflation,
// and a large file streams to one thread piece by piece. The system creates
// the files of one folder one at a time, so a writer takes its jobs from the
// first folder that no other writer is creating files in, and only when
// there is none from one in use: writers spread over the folders in flight
// instead of queuing on one. Jobs are taken in stream order within a folder,
// and across folders as far as that allows. What is handed over and not yet
// written is bounded, in bytes (the blocks) and in files, whatever sizes the
// archive declares: the parsing thread waits for room. Jobs are handed over in
// batches, and a writer takes several at once, so that a run of tiny files
// costs few wake-ups.
//
// One rule keeps that deadlock-free: a job whose data is still coming is the
// last of the queue, since the parsing thread starts no job before it
// finishes the one it feeds (Start hands a streaming job over at once). A
// writer takes a run of consecutive jobs, so it is the last a writer takes:
// the writer settles the jobs before it, giving back their bytes, and then
// streams it, and no job taken behind it can hold room that the parsing
// thread waits for while feeding it. HandOver asserts the rule where jobs
// are queued, Run where they are taken.
//
// When existing files are to be asked about, a writer's question waits its
// turn: until every earlier job in stream order has been created (or asked
// about itself), so the questions come in the archive's order whatever the
// writers' timing. That wait cannot deadlock: the earliest job not yet
// created is either queued at the front, where the next writer free takes
// it (the writers of earlier jobs in its folder are not waiting), or a
// writer's current job, whose own turn has come.
//
// A job gathers its own issues; the caller reads them once the job is done,
// in whatever order it chooses (the extractor: stream order).
//
// A failure that every later file would meet too (the file system is full,
// the extraction folder refuses to create anything) halts the pool: the
// jobs not yet begun create nothing and carry the same stopping issue, so
// that whichever comes first in stream order can be where the run stopped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "extract/data_blocks.h"
#include "extract/extraction_folder.h"
#include "platform/file_system.h"
#include "report.h"

namespace qvn {

// What stops a run, set by a writer or by the parsing thread when a run is
// to stop at the first of its records that would fail the same way. Jobs
// are numbered in stream order; those after the earliest stop create
// nothing, those before it run as ever, so the first failure in stream
// order is where the run stops whatever the writers' timing.
class RunHalt {
 public:
  // Jobs from number `from` on are to create nothing; the stop is `kind`
  // (kStoppedNoSpace or kStoppedFolderRefuses) for the system's `reason`.
  // The earliest `from` set is kept. May throw std::bad_alloc.
  void Set(IssueKind kind, const std::string& reason, std::uint64_t from);
  bool set() const { return set_.load(std::memory_order_acquire); }
  // Whether job number `sequence` is to create nothing.
  bool Skips(std::uint64_t sequence) const;
  // The stop's kind and reason, once set.
  IssueKind kind() const;
  std::string reason() const;

 private:
  std::atomic<bool> set_{false};
  mutable std::mutex mutex_;
  std::uint64_t from_ = UINT64_MAX;
  IssueKind kind_ = IssueKind::kStoppedNoSpace;
  std::string reason_;
};

// One file record's writing: created, fed, then ended, cut or abandoned. A
// file whose write fails is removed.
class FileJob {
 public:
  // `in_extraction_folder`: `folder` is the extraction folder itself.
  FileJob(std::shared_ptr<Folder> folder, std::string name, std::string relative, std::uint32_t size,
          bool in_extraction_folder = false);

  // The steps below run on a writer thread and never throw: running out of
  // memory in one removes the file, drops the rest of its data and becomes
  // an issue, "out of memory, not written".

  // Creates the file as `rules` say; a refusal becomes an issue and the
  // data that follows is dropped. When `halt` is set already nothing is
  // created and the job carries its stopping issue; a failure that stops
  // the run, here or in a later step, sets it.
  void Create(const ReplaceRules& rules, RunHalt& halt) noexcept;
  // Appends `data` to the file; a failed write becomes an issue and the
  // rest of the data is dropped.
  void Write(std::span<const std::uint8_t> data) noexcept;
  // All of the file's data was written.
  void End() noexcept;
  // The archive ended inside the data: the file keeps its declared size.
  void Cut() noexcept;
  // The run was cancelled: a half-written file is not left behind.
  void Abandon() noexcept;

  // The time and permissions the file gets once its data is all written,
  // before it is closed; set before the job is handed over.
  void SetStamp(const ItemStamp& stamp) { stamp_ = stamp; }

  // The folder the file is created in.
  const Folder* folder() const { return folder_.get(); }
  bool whole() const { return whole_; }
  std::uint64_t written() const { return written_; }
  // Hands over the job's issues, once it is done; may throw std::bad_alloc.
  std::vector<PathIssue> TakeIssues();

  // The job's place in stream order, set by FileWriters::Start.
  std::uint64_t sequence = 0;

 private:
  void Note(IssueKind kind, std::string detail = {}, std::uint64_t number = 0, Obstacle obstacle = Obstacle::kNone);
  // A write failed: the file is removed and the rest of its data dropped;
  // a full file system halts the run.
  void Drop(const IoStatus& status);
  // Memory ran out: the file is removed, the rest of its data dropped.
  void OutOfMemory() noexcept;

  std::shared_ptr<Folder> folder_;
  std::string name_;
  std::string relative_;
  std::uint32_t size_;
  bool in_extraction_folder_;
  ItemStamp stamp_;
  RunHalt* halt_ = nullptr;  // set by Create
  std::unique_ptr<WritableFile> file_;
  std::uint64_t written_ = 0;
  bool whole_ = false;
  bool out_of_memory_ = false;
  std::vector<PathIssue> issues_;
};

// How a job's data ended.
enum class FileEnding { kNotYet, kEnded, kCut, kAbandoned };

// A job handed to the pool, and its data not yet written.
class FileTask {
 public:
  explicit FileTask(std::unique_ptr<FileJob> job) : job_(std::move(job)) {}
  // The job, for its issues and counts once the pool says it is done.
  FileJob& job() { return *job_; }

 private:
  friend class FileWriters;
  std::unique_ptr<FileJob> job_;
  std::vector<DataBlocks::Piece> pieces_;
  FileEnding ending_ = FileEnding::kNotYet;
  std::atomic<bool> done_{false};
};

class FileWriters {
 public:
  // Starts `count` threads (at least one), or as many as the system grants.
  // Throws std::system_error when not even one can be started.
  FileWriters(unsigned count, ReplaceRules rules);
  // Waits for every job handed over, then ends the threads.
  ~FileWriters();
  FileWriters(const FileWriters&) = delete;
  FileWriters& operator=(const FileWriters&) = delete;

  // Copies `data` into the blocks for a job not yet started, adding to its
  // `pieces`; waits while every block is in use. Throws std::bad_alloc.
  void Gather(std::span<const std::uint8_t> data, std::vector<DataBlocks::Piece>& pieces);
  // Queues `job` with its first data (from Gather, taken over) and, when
  // that is all of it, its ending, behind every job queued before it; the
  // writers see it once the batch it joins is handed over (when full, or by
  // any other call here). Waits while too many jobs are unfinished.
  std::shared_ptr<FileTask> Start(std::unique_ptr<FileJob> job, std::vector<DataBlocks::Piece> pieces,
                                  FileEnding ending);
  // Hands a copy of `data` to the task. Waits while every block is in use.
  void Feed(FileTask& task, std::span<const std::uint8_t> data);
  // The task's data ended as `ending` says: no more Feed.
  void Finish(FileTask& task, FileEnding ending);
  // Whether the task's job has run to its end.
  bool Done(const FileTask& task);
  // What stops the run: set by a job, or by the caller for a failure of its own.
  RunHalt& halt() { return halt_; }
  // The number the next job started will have: a failure of the caller's
  // own halts the jobs from this one on.
  std::uint64_t next_sequence() const { return next_sequence_; }
  // Waits until the task's job has run to its end.
  void Wait(const FileTask& task);

  // Bounds on what is handed over and not yet done: the bytes are the blocks'.
  // The files are many, so that the writers see past a folder of thousands
  // of small files into the next ones, and create in several at once
  // instead of queuing on one folder's lock; each costs well under 1 KiB.
  static constexpr std::size_t kMaxBytesInFlight = 32u << 20;
  static constexpr std::size_t kMaxJobsInFlight = 4096;
  // A batch is handed over when it holds this many jobs or bytes.
  static constexpr std::size_t kBatchJobs = 32;
  static constexpr std::size_t kBatchBytes = 1u << 20;
  // The most jobs a writer takes at once.
  static constexpr std::size_t kTakenAtOnce = 8;

 private:
  // Hands the batch to the writers.
  void HandOver();
  void Run();
  // With the lock held: takes what the writers finished, for
  // ReleaseFinished to free on this thread.
  void TakeFinished() noexcept;
  // Frees what TakeFinished took, without the lock.
  void ReleaseFinished() noexcept;
  // The first queued job whose folder no writer is creating files in, or
  // the first job when every queued one's is; the queue is not empty.
  std::deque<std::shared_ptr<FileTask>>::iterator FirstInFreeFolder();
  // Writes `task`'s pieces as they come until its ending arrives, which it
  // returns; called with `lock` held.
  FileEnding Stream(FileTask& task, std::unique_lock<std::mutex>& lock);
  // On writer `writer`, about to ask about its current job: waits until
  // every earlier job in stream order has been created.
  void WaitForTurn(std::size_t writer);
  // With the lock held: the writer's jobs before `next` (a sequence, or
  // UINT64_MAX for none) have been created.
  void CreatedBefore(std::size_t writer, std::uint64_t next);

  const ReplaceRules rules_;
  // Whether existing files are asked about, so questions wait their turn.
  const bool asking_;
  // Each writer's rules: rules_, with the question waiting its turn when asking.
  std::vector<ReplaceRules> writer_rules_;
  // Per writer, the sequence of its first job taken and not yet created
  // (UINT64_MAX for none); kept only when asking.
  std::vector<std::uint64_t> creating_;
  std::size_t writers_claimed_ = 0;    // Run's index of each writer
  std::condition_variable turn_;      // writers waiting to ask: a job was created
  RunHalt halt_;
  unsigned writers_ = 0;  // started, which may be fewer than asked
  std::mutex mutex_;
  std::condition_variable work_;      // idle writers: a job arrived, or stop
  std::condition_variable pieces_;    // busy writers: a piece or an ending arrived
  std::condition_variable progress_;  // the parsing thread: room freed, or a job done
  std::deque<std::shared_ptr<FileTask>> queue_;
  // The folders of the jobs the writers are running, one entry per writer busy.
  std::vector<const Folder*> folders_in_use_;
  // Finished tasks, kept by the writers so that the thread that allocated
  // them frees them (freeing another thread's memory makes both queue on
  // the allocator's lock), and the parsing thread's spares they are swapped
  // with. When full, a writer frees them itself.
  static constexpr std::size_t kFinishedHeld = 2 * (kMaxJobsInFlight + kBatchJobs);
  std::vector<std::shared_ptr<FileTask>> finished_tasks_, spare_tasks_;
  // The data handed over and not yet written.
  DataBlocks blocks_{kMaxBytesInFlight / DataBlocks::kBlockBytes};
  std::vector<DataBlocks::Piece> fed_;  // Feed's, kept for its capacity
  // The parsing thread's batch, not yet queued, and its bytes.
  std::vector<std::shared_ptr<FileTask>> batch_;
  std::size_t batch_bytes_ = 0;
  std::size_t jobs_in_flight_ = 0;
  std::uint64_t next_sequence_ = 0;  // the parsing thread's
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qvn
