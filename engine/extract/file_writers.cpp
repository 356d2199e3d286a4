#include "extract/file_writers.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace qvn {

FileJob::FileJob(std::shared_ptr<Folder> folder, std::string name, std::string relative, std::uint32_t size)
    : folder_(std::move(folder)), name_(std::move(name)), relative_(std::move(relative)), size_(size) {}

void FileJob::Create(const ReplaceRules& rules) {
  if (auto refusal = CreateExtractedFile(*folder_, name_, relative_, rules, file_)) {
    file_.reset();
    Note(refusal->kind, std::move(refusal->detail));
  }
}

void FileJob::Write(std::span<const std::uint8_t> data) {
  if (!file_) return;
  if (IoStatus status = file_->Write(data); !status.ok()) {
    Drop(status);
    return;
  }
  written_ += data.size();
}

void FileJob::End() {
  if (!file_) return;
  if (IoStatus status = file_->Close(); !status.ok()) {
    Drop(status);
    return;
  }
  file_.reset();
  whole_ = true;
}

void FileJob::Cut() {
  if (!file_) return;
  Note(IssueKind::kCutShort, {}, written_);
  IoStatus status = file_->Resize(size_);
  if (status.ok()) status = file_->Close();
  if (!status.ok()) Note(IssueKind::kCannotWrite, status.reason);
  file_.reset();
}

void FileJob::Abandon() {
  if (!file_) return;
  file_.reset();
  if (IoStatus status = folder_->RemoveFile(name_); !status.ok()) {
    Note(IssueKind::kCannotWrite, "partly written, and cannot be removed (" + status.reason + ")");
  }
}

void FileJob::Note(IssueKind kind, std::string detail, std::uint64_t number) {
  issues_.push_back(PathIssue{relative_, kind, std::move(detail), number, NameRefusal::kNone});
}

void FileJob::Drop(const IoStatus& status) {
  Note(IssueKind::kCannotWrite, status.reason);
  file_.reset();
}

FileWriters::FileWriters(unsigned count, ReplaceRules rules) : rules_(rules), writers_(std::max(count, 1u)) {
  threads_.reserve(writers_);
  for (unsigned i = 0; i < writers_; ++i) {
    try {
      threads_.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // Fewer writers only make the run slower; none at all cannot run it.
      if (threads_.empty()) throw;
      break;
    }
  }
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

void FileWriters::WaitForRoom(std::size_t bytes, std::unique_lock<std::mutex>& lock) {
  // Any one piece fits when nothing else is in flight.
  progress_.wait(lock, [&] { return bytes_in_flight_ == 0 || bytes_in_flight_ + bytes <= kMaxBytesInFlight; });
  bytes_in_flight_ += bytes;
}

std::shared_ptr<FileTask> FileWriters::Start(std::unique_ptr<FileJob> job, std::vector<std::uint8_t> data,
                                             FileEnding ending) {
  auto task = std::make_shared<FileTask>(std::move(job));
  task->ending_ = ending;
  batch_bytes_ += data.size();
  if (!data.empty()) task->pieces_.push_back(std::move(data));
  batch_.push_back(task);
  if (batch_.size() >= kBatchJobs || batch_bytes_ >= kBatchBytes || ending == FileEnding::kNotYet) HandOver();
  return task;
}

void FileWriters::HandOver() {
  if (batch_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return jobs_in_flight_ + batch_.size() <= kMaxJobsInFlight || jobs_in_flight_ == 0; });
    WaitForRoom(batch_bytes_, lock);
    jobs_in_flight_ += batch_.size();
    queue_.insert(queue_.end(), batch_.begin(), batch_.end());
  }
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
  std::vector<std::uint8_t> piece(data.begin(), data.end());
  {
    std::unique_lock lock(mutex_);
    WaitForRoom(piece.size(), lock);
    task.pieces_.push_back(std::move(piece));
  }
  pieces_.notify_all();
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
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] { return task.done_.load(); });
}

namespace {

// Writes `pieces` to `job`; returns their bytes.
std::size_t WritePieces(FileJob& job, std::deque<std::vector<std::uint8_t>>& pieces) {
  std::size_t bytes = 0;
  for (const std::vector<std::uint8_t>& piece : pieces) {
    job.Write(piece);
    bytes += piece.size();
  }
  pieces.clear();
  return bytes;
}

void EndJob(FileJob& job, FileEnding ending) {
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
    std::deque<std::vector<std::uint8_t>> pieces;
    FileEnding ending;
  };
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left
    // A share of what waits, so that the others have work too. Jobs whose
    // data is all there are then run without the lock.
    const std::size_t share = std::clamp<std::size_t>(queue_.size() / writers_, 1, kTakenAtOnce);
    std::vector<Taken> taken;
    for (std::size_t i = 0; i < share; ++i) {
      std::shared_ptr<FileTask> task = std::move(queue_.front());
      queue_.pop_front();
      Taken job{task, {}, task->ending_};
      job.pieces.swap(task->pieces_);
      taken.push_back(std::move(job));
    }
    lock.unlock();
    std::size_t bytes = 0, settled = 0;
    // With the lock held: the jobs before `end` are done, their bytes written.
    const auto settle = [&](std::size_t end) {
      jobs_in_flight_ -= end - settled;
      for (; settled < end; ++settled) taken[settled].task->done_.store(true, std::memory_order_release);
      bytes_in_flight_ -= std::exchange(bytes, 0);
      progress_.notify_all();
    };
    for (std::size_t i = 0; i < taken.size(); ++i) {
      FileJob& job = *taken[i].task->job_;
      job.Create(rules_);
      bytes += WritePieces(job, taken[i].pieces);
      if (taken[i].ending == FileEnding::kNotYet) {
        lock.lock();
        settle(i);
        taken[i].ending = Stream(*taken[i].task, lock);
        lock.unlock();
      }
      EndJob(job, taken[i].ending);
    }
    lock.lock();
    settle(taken.size());
  }
}

FileEnding FileWriters::Stream(FileTask& task, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    pieces_.wait(lock, [&] { return !task.pieces_.empty() || task.ending_ != FileEnding::kNotYet || stopping_; });
    if (task.pieces_.empty()) return task.ending_;
    std::deque<std::vector<std::uint8_t>> pieces;
    pieces.swap(task.pieces_);
    lock.unlock();
    const std::size_t bytes = WritePieces(*task.job_, pieces);
    lock.lock();
    bytes_in_flight_ -= bytes;
    progress_.notify_all();
  }
}

}  // namespace qvn
