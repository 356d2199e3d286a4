// One window job on a worker thread, the same for both windows: the
// thread, the cancel flag, the progress the window's timer reads, the
// job's result, and the questions a job asks the person while it waits.
//
// Nothing here knows a toolkit. A window gives the runner a JobWindow,
// which says how something reaches the window's own thread: that the work
// has returned (PostEnded), and a call to run there (PostCall). The worker
// never touches the window itself.
//
// A question belongs to its job: RunningJob::Ask posts the question to the
// window's thread and waits until the window answers it through the
// JobAnswer it was handed, or the job is cancelled, which wakes the wait at
// once. An answer that comes after the job stopped waiting (cancelled,
// ended, destroyed) goes nowhere, so a box still open when its job ends
// answers no one; the job never outlives the runner, which cancels and
// joins it when destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "job.h"
#include "job_progress.h"

namespace qvn {

// How a job reaches its window's thread; each window posts its own way.
class JobWindow {
 public:
  virtual ~JobWindow() = default;
  // On the worker, once the work has returned and its result is kept. A
  // window whose message may be lost also looks at JobRunner::ended().
  virtual void PostEnded() = 0;
  // On the worker: has `call` run once on the window's thread, unless the
  // window goes first; false when it could not be posted.
  virtual bool PostCall(std::function<void()> call) = 0;
};

// One question of one job, shared by the job that waits and the window
// that answers; answers are small numbers (an enumeration's values).
class JobQuestion {
 public:
  // On the window's thread: the answer, which wakes the job. Only the
  // first counts, and none once the job no longer waits.
  void Give(long long answer);
  // Whether the job still waits for an answer.
  bool awaited() const;
  // On the worker: waits for the answer; nothing once Close was called.
  std::optional<long long> Wait();
  // The job no longer waits (it was cancelled): wakes Wait, and later
  // answers go nowhere.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<long long> answer_;
  bool closed_ = false;
};

// The window's way to answer one question of a job; cheap to copy, and
// safe to keep or use after the job has gone.
template <typename Answer>
class JobAnswer {
  static_assert(std::is_enum_v<Answer> || std::is_integral_v<Answer>, "answers are enumerations or numbers");

 public:
  explicit JobAnswer(std::shared_ptr<JobQuestion> question) : question_(std::move(question)) {}
  // On the window's thread: answers the question (see JobQuestion::Give).
  void Give(Answer answer) const { question_->Give(static_cast<long long>(answer)); }
  // Whether the job still waits: a window need not ask a person otherwise.
  bool awaited() const { return question_->awaited(); }

 private:
  std::shared_ptr<JobQuestion> question_;
};

// What a job's body sees of its run: the cancel flag, the progress, and
// the way to ask the window a question.
class RunningJob {
 public:
  const CancelFlag& cancel() const { return cancel_; }
  JobProgress& progress() { return progress_; }
  const JobProgress& progress() const { return progress_; }

  // On the worker: has `pose` run on the window's thread with the way to
  // answer, and waits for the answer. Nothing when the job is cancelled
  // (before or while it waits) or the question could not be posted. One
  // question at a time: a caller on several threads asks in turn.
  template <typename Answer>
  std::optional<Answer> Ask(std::function<void(JobAnswer<Answer>)> pose) {
    auto question = std::make_shared<JobQuestion>();
    const std::optional<long long> answer =
        AskAndWait(question, [pose = std::move(pose), question] { pose(JobAnswer<Answer>(question)); });
    if (!answer) return std::nullopt;
    return static_cast<Answer>(*answer);
  }

 protected:
  explicit RunningJob(JobWindow& window) : window_(window) {}
  ~RunningJob() = default;
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  // Asks the job to stop, and stops the wait of an open question.
  void RequestCancel();
  JobWindow& window() { return window_; }

 private:
  // Posts `call` (which poses `question`), then waits for its answer.
  std::optional<long long> AskAndWait(const std::shared_ptr<JobQuestion>& question, std::function<void()> call);

  JobWindow& window_;
  CancelFlag cancel_;
  JobProgress progress_;
  std::mutex open_mutex_;
  std::shared_ptr<JobQuestion> open_;  // the question the job waits on, if any
};

// The box text of a job that threw `error`, or "" when even that text
// found no memory.
std::string ProblemsOfStop(const std::exception& error) noexcept;

// Runs one job's work on a thread of its own. `Result` is what the work
// leaves for the window; it has a `problems` string, the box's text, which
// says why when the work throws.
template <typename Result>
class JobRunner final : public RunningJob {
 public:
  // The job's body, run on the worker. It may throw.
  using Work = std::function<Result(RunningJob& job)>;

  // A job that will run `work` and tell `window` of it, once started.
  JobRunner(JobWindow& window, Work work) : RunningJob(window), work_(std::move(work)) {}
  // Cancels the job, if it still runs, and waits for the worker.
  ~JobRunner() {
    Cancel();
    if (thread_.joinable()) thread_.join();
  }

  // Starts the work on a new thread; called once. Throws
  // std::system_error when no thread can be started.
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  // Asks the job to stop at its next block or record; a question it waits
  // on is answered with nothing.
  void Cancel() { RequestCancel(); }
  bool cancelling() const { return cancel().requested(); }
  // Whether the work has returned: Finish then waits no more.
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  // Waits for the worker and hands over what the work gave.
  Result Finish() {
    if (thread_.joinable()) thread_.join();
    return std::move(result_);
  }

 private:
  void Run() {
    // Nothing may leave the thread's function: that would end the process.
    try {
      result_ = work_(*this);
    } catch (const std::exception& error) {
      result_ = Result{};
      result_.problems = ProblemsOfStop(error);
    }
    ended_.store(true, std::memory_order_release);
    window().PostEnded();
  }

  Work work_;
  Result result_;
  std::atomic<bool> ended_{false};  // set once result_ is
  std::thread thread_;
};

}  // namespace qvn
