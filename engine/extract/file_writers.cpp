#include "extract/file_writers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <new>
#include <system_error>
#include <utility>

#include "start_threads.h"

namespace qvn {

void RunHalt::Set(IssueKind kind, const std::string& reason, std::uint64_t from) {
  const std::lock_guard lock(mutex_);
  if (from >= from_) return;
  reason_ = reason;
  kind_ = kind;
  from_ = from;
  set_.store(true, std::memory_order_release);
}

bool RunHalt::Skips(std::uint64_t sequence) const {
  if (!set()) return false;
  const std::lock_guard lock(mutex_);
  return sequence >= from_;
}

IssueKind RunHalt::kind() const {
  const std::lock_guard lock(mutex_);
  return kind_;
}

std::string RunHalt::reason() const {
  const std::lock_guard lock(mutex_);
  return reason_;
}

FileJob::FileJob(std::shared_ptr<Folder> folder, std::string name, std::string relative, std::uint32_t size,
                 bool in_extraction_folder)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      relative_(std::move(relative)),
      size_(size),
      in_extraction_folder_(in_extraction_folder) {}

void FileJob::Create(const ReplaceRules& rules, RunHalt& halt) noexcept {
  halt_ = &halt;
  try {
    if (halt.Skips(sequence)) {
      Note(halt.kind(), halt.reason());
      return;
    }
    if (auto refusal = CreateExtractedFile(*folder_, name_, relative_, rules, file_)) {
      file_.reset();
      refusal->in_extraction_folder = in_extraction_folder_;
      if (const std::optional<IssueKind> stop = StoppingKind(*refusal)) {
        halt.Set(*stop, refusal->detail, sequence + 1);
        Note(*stop, std::move(refusal->detail));
      } else {
        Note(refusal->kind, std::move(refusal->detail), 0, refusal->obstacle);
      }
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void FileJob::Write(std::span<const std::uint8_t> data) noexcept {
  if (!file_) return;
  try {
    if (IoStatus status = file_->Write(data); !status.ok()) {
      Drop(status);
      return;
    }
    written_ += data.size();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void FileJob::End() noexcept {
  if (!file_) return;
  try {
    // The file keeps whatever it was given even when its time cannot be set.
    if (stamp_.has_time || stamp_.has_permissions) {
      if (IoStatus status = file_->Stamp(stamp_); !status.ok()) Note(IssueKind::kCannotStamp, status.reason);
    }
    if (IoStatus status = file_->Close(); !status.ok()) {
      Drop(status);
      return;
    }
    file_.reset();
    whole_ = true;
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void FileJob::Cut() noexcept {
  if (!file_) return;
  try {
    IoStatus status = file_->Resize(size_);
    if (status.ok()) status = file_->Close();
    if (!status.ok()) {
      Drop(status);
      return;
    }
    Note(IssueKind::kCutShort, {}, written_);
    file_.reset();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void FileJob::Abandon() noexcept {
  if (!file_) return;
  file_.reset();
  try {
    if (IoStatus status = folder_->RemoveFile(name_); !status.ok()) {
      Note(IssueKind::kCannotWrite);
      issues_.back().not_removed = status.reason;
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_ = true;
  }
}

std::vector<PathIssue> FileJob::TakeIssues() {
  if (out_of_memory_) {
    Note(IssueKind::kCannotWrite, {}, 0, Obstacle::kOutOfMemory);
    out_of_memory_ = false;
  }
  return std::move(issues_);
}

void FileJob::OutOfMemory() noexcept {
  // Nothing here may allocate: the issue is written when it is taken.
  out_of_memory_ = true;
  if (!file_) return;
  file_.reset();
  try {
    (void)folder_->RemoveFile(name_);
  } catch (const std::bad_alloc&) {
    // Left as it is; the issue still tells that it was not written.
  }
}

void FileJob::Note(IssueKind kind, std::string detail, std::uint64_t number, Obstacle obstacle) {
  issues_.push_back(PathIssue{relative_, kind, std::move(detail), number, NameRefusal::kNone, obstacle});
}

void FileJob::Drop(const IoStatus& status) {
  file_.reset();
  IoStatus removal = folder_->RemoveFile(name_);
  if (status.kind == IoErrorKind::kNoSpace) {
    halt_->Set(IssueKind::kStoppedNoSpace, status.reason, sequence + 1);  // set, as Create made file_
    Note(IssueKind::kStoppedNoSpace, status.reason);
  } else if (status.kind == IoErrorKind::kOverSizeLimit) {
    Note(IssueKind::kOverSizeLimit);
  } else {
    Note(IssueKind::kCannotWrite, status.reason);
  }
  if (!removal.ok()) issues_.back().not_removed = std::move(removal.reason);
}

FileWriters::FileWriters(unsigned count, ReplaceRules rules)
    : rules_(rules), asking_(!rules.keep_existing && rules.replace) {
  // The writers read writers_ only under the mutex, after it is set here.
  std::unique_lock lock(mutex_);
  folders_in_use_.reserve(std::max(count, 1u));  // so that Run never allocates
  creating_.assign(std::max(count, 1u), UINT64_MAX);
  writer_rules_.assign(std::max(count, 1u), rules_);
  if (asking_) {
    for (std::size_t writer = 0; writer < writer_rules_.size(); ++writer) {
      writer_rules_[writer].replace = [this, writer](const std::string& relative) {
        WaitForTurn(writer);
        return rules_.replace(relative);
      };
    }
  }
  for (auto* tasks : {&finished_tasks_, &spare_tasks_}) tasks->reserve(kFinishedHeld);
  const std::string refusal = StartThreads(std::max(count, 1u), threads_, [this] { Run(); });
  if (!refusal.empty()) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "cannot start a writing thread: " + refusal);
  }
  writers_ = static_cast<unsigned>(threads_.size());
}

FileWriters::~FileWriters() {
  HandOver();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  pieces_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FileWriters::WaitForTurn(std::size_t writer) {
  std::unique_lock lock(mutex_);
  turn_.wait(lock, [&] {
    const std::uint64_t mine = creating_[writer];
    if (!queue_.empty() && queue_.front()->job_->sequence < mine) return false;
    return std::all_of(creating_.begin(), creating_.end(), [mine](std::uint64_t other) { return other >= mine; });
  });
}

void FileWriters::CreatedBefore(std::size_t writer, std::uint64_t next) {
  creating_[writer] = next;
  turn_.notify_all();
}

void FileWriters::Gather(std::span<const std::uint8_t> data, std::vector<DataBlocks::Piece>& pieces) {
  // The blocks held by the batch come free only once it is handed over.
  blocks_.Append(data, pieces, [this] { HandOver(); });
}

std::shared_ptr<FileTask> FileWriters::Start(std::unique_ptr<FileJob> job, std::vector<DataBlocks::Piece> pieces,
                                             FileEnding ending) {
  job->sequence = next_sequence_++;
  auto task = std::make_shared<FileTask>(std::move(job));
  task->ending_ = ending;
  for (const DataBlocks::Piece& piece : pieces) batch_bytes_ += piece.size;
  task->pieces_ = std::move(pieces);
  batch_.push_back(task);
  if (batch_.size() >= kBatchJobs || batch_bytes_ >= kBatchBytes || ending == FileEnding::kNotYet) HandOver();
  return task;
}

void FileWriters::HandOver() {
  if (batch_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return jobs_in_flight_ + batch_.size() <= kMaxJobsInFlight || jobs_in_flight_ == 0; });
    // The rule Run relies on (file_writers.h): only the last job handed
    // over may still be receiving data, the one this batch ends with.
    assert(queue_.empty() || queue_.back()->ending_ != FileEnding::kNotYet);
    assert(std::all_of(batch_.begin(), batch_.end() - 1,
                       [](const std::shared_ptr<FileTask>& task) { return task->ending_ != FileEnding::kNotYet; }));
    jobs_in_flight_ += batch_.size();
    queue_.insert(queue_.end(), batch_.begin(), batch_.end());
    TakeFinished();
  }
  ReleaseFinished();
  if (batch_.size() > 1) {
    work_.notify_all();
  } else {
    work_.notify_one();
  }
  batch_.clear();
  batch_bytes_ = 0;
}

void FileWriters::Feed(FileTask& task, std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  HandOver();
  fed_.clear();
  // Nothing is left in the batch to hand over while waiting for a block:
  // every block held is a queued job's or this task's, which the writers
  // write without waiting for this thread.
  blocks_.Append(data, fed_, [] {});
  {
    std::unique_lock lock(mutex_);
    task.pieces_.insert(task.pieces_.end(), fed_.begin(), fed_.end());
    TakeFinished();
  }
  pieces_.notify_all();
  ReleaseFinished();
}

void FileWriters::Finish(FileTask& task, FileEnding ending) {
  HandOver();
  {
    std::lock_guard lock(mutex_);
    task.ending_ = ending;
  }
  pieces_.notify_all();
}

bool FileWriters::Done(const FileTask& task) { return task.done_.load(std::memory_order_acquire); }

void FileWriters::Wait(const FileTask& task) {
  HandOver();
  {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return task.done_.load(); });
    TakeFinished();
  }
  ReleaseFinished();
}

void FileWriters::TakeFinished() noexcept {
  finished_tasks_.swap(spare_tasks_);
}

void FileWriters::ReleaseFinished() noexcept { spare_tasks_.clear(); }

namespace {

// Writes `pieces` to `job`, then lets go of them. Allocates nothing.
void WritePieces(FileJob& job, std::vector<DataBlocks::Piece>& pieces, DataBlocks& blocks) {
  for (const DataBlocks::Piece& piece : pieces) job.Write(piece.bytes());
  blocks.Release(pieces);
  pieces.clear();
}

void EndJob(FileJob& job, FileEnding ending) noexcept {
  switch (ending) {
    case FileEnding::kEnded: job.End(); break;
    case FileEnding::kCut: job.Cut(); break;
    case FileEnding::kAbandoned:
    case FileEnding::kNotYet: job.Abandon(); break;  // stopped before its end came
  }
}

}  // namespace

void FileWriters::Run() {
  // A job taken, with what had arrived for it by then.
  struct Taken {
    std::shared_ptr<FileTask> task;
    std::vector<DataBlocks::Piece> pieces;
    FileEnding ending = FileEnding::kNotYet;
  };
  // Nothing below allocates, and the jobs' own steps catch their failures
  // to get memory, so nothing leaves this thread and no job is lost.
  std::array<Taken, kTakenAtOnce> taken_jobs;
  std::unique_lock lock(mutex_);
  const std::size_t writer = writers_claimed_++;
  const ReplaceRules& rules = writer_rules_[writer];
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    // A share of what waits, so that the others have work too, all in one
    // folder, the first that no other writer is creating files in (the
    // system creates the files of one folder one at a time). Jobs whose
    // data is all there are then run without the lock.
    const std::size_t share = std::clamp<std::size_t>(queue_.size() / writers_, 1, kTakenAtOnce);
    const auto first = FirstInFreeFolder();
    const Folder* const folder = (*first)->job_->folder();
    std::size_t count = 0;
    for (auto it = first; it != queue_.end() && count < share && (*it)->job_->folder() == folder; ++it) {
      Taken& job = taken_jobs[count++];
      job.task = std::move(*it);
      job.ending = job.task->ending_;
      job.pieces.swap(job.task->pieces_);
    }
    queue_.erase(first, first + static_cast<std::ptrdiff_t>(count));
    const std::span<Taken> taken(taken_jobs.data(), count);
    folders_in_use_.push_back(folder);
    if (asking_) CreatedBefore(writer, taken.front().task->job_->sequence);
    lock.unlock();
    std::size_t settled = 0;
    // With the lock held: the jobs before `end` are done.
    const auto settle = [&](std::size_t end) {
      jobs_in_flight_ -= end - settled;
      for (; settled < end; ++settled) taken[settled].task->done_.store(true, std::memory_order_release);
      progress_.notify_all();
    };
    for (std::size_t i = 0; i < taken.size(); ++i) {
      FileJob& job = *taken[i].task->job_;
      job.Create(rules, halt_);
      if (asking_) {
        const std::lock_guard created(mutex_);
        CreatedBefore(writer, i + 1 < taken.size() ? taken[i + 1].task->job_->sequence : UINT64_MAX);
      }
      WritePieces(job, taken[i].pieces, blocks_);
      if (taken[i].ending == FileEnding::kNotYet) {
        // A job still receiving data was the last queued (file_writers.h).
        assert(i + 1 == taken.size());
        lock.lock();
        settle(i);
        taken[i].ending = Stream(*taken[i].task, lock);
        lock.unlock();
      }
      EndJob(job, taken[i].ending);
    }
    lock.lock();
    settle(taken.size());
    folders_in_use_.erase(std::find(folders_in_use_.begin(), folders_in_use_.end(), folder));
    // The parsing thread made the tasks, and frees them.
    for (Taken& job : taken) {
      if (finished_tasks_.size() < kFinishedHeld) finished_tasks_.push_back(std::move(job.task));
      job.task.reset();
    }
  }
}

std::deque<std::shared_ptr<FileTask>>::iterator FileWriters::FirstInFreeFolder() {
  const auto in_use = [&](const Folder* folder) {
    return std::find(folders_in_use_.begin(), folders_in_use_.end(), folder) != folders_in_use_.end();
  };
  if (folders_in_use_.empty()) return queue_.begin();
  const Folder* passed = nullptr;  // the folder of the run of jobs being passed over
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    const Folder* folder = (*it)->job_->folder();
    if (folder == passed) continue;
    if (!in_use(folder)) return it;
    passed = folder;
  }
  return queue_.begin();
}

FileEnding FileWriters::Stream(FileTask& task, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    pieces_.wait(lock, [&] { return !task.pieces_.empty() || task.ending_ != FileEnding::kNotYet || stopping_; });
    if (task.pieces_.empty()) return task.ending_;
    std::vector<DataBlocks::Piece> pieces;
    pieces.swap(task.pieces_);
    lock.unlock();
    WritePieces(*task.job_, pieces, blocks_);
    lock.lock();
  }
}

}  // namespace qvn
