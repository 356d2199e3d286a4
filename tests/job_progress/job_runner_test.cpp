// The job runner both windows share: a question posed to the window's
// thread is answered or dropped with its job, a cancel wakes a waiting
// job, and a job that throws still leaves a result and says it ended.
#include "job_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace qvn {
namespace {

struct Result {
  std::string problems;
  std::optional<int> answer;
};

// A window whose thread is the test's: posted calls wait in a queue until
// the test runs them.
class QueuedWindow final : public JobWindow {
 public:
  void PostEnded() override {
    const std::lock_guard lock(mutex_);
    ++ended_posts_;
    changed_.notify_all();
  }
  bool PostCall(std::function<void()> call) override {
    const std::lock_guard lock(mutex_);
    if (refuse_calls) return false;
    calls_.push_back(std::move(call));
    changed_.notify_all();
    return true;
  }
  // Waits for a posted call and runs it here; false if none came.
  bool RunNextCall() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !calls_.empty(); })) return false;
    std::function<void()> call = std::move(calls_.front());
    calls_.pop_front();
    lock.unlock();
    call();
    return true;
  }
  // Waits until the job has posted its end.
  bool WaitForEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return ended_posts_ > 0; });
  }

  bool refuse_calls = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> calls_;
  int ended_posts_ = 0;
};

// A job that asks one question and leaves the answer in its result; the
// window's side keeps the way to answer in `*kept`.
JobRunner<Result>::Work AskingWork(std::optional<JobAnswer<int>>* kept) {
  return [kept](RunningJob& job) {
    Result result;
    result.answer = job.Ask<int>([kept](JobAnswer<int> answer) { *kept = answer; });
    return result;
  };
}

TEST(JobRunner, QuestionIsAnsweredOnTheWindowsThreadOrEndsWithItsJob) {
  enum class Then { kAnswer, kCancel };
  const struct {
    const char* name;
    Then then;
    std::optional<int> job_gets;
  } cases[] = {
      {"answered: the job goes on with the first answer", Then::kAnswer, 7},
      {"cancelled while waiting: no answer, and none taken after", Then::kCancel, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueuedWindow window;
    std::optional<JobAnswer<int>> answer;
    JobRunner<Result> job(window, AskingWork(&answer));
    job.Start();
    ASSERT_TRUE(window.RunNextCall());
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->awaited());
    if (c.then == Then::kAnswer) {
      answer->Give(7);
    } else {
      job.Cancel();
    }
    answer->Give(8);  // later, or too late: goes nowhere
    ASSERT_TRUE(window.WaitForEnd());
    EXPECT_TRUE(job.ended());
    EXPECT_FALSE(answer->awaited());
    EXPECT_EQ(job.Finish().answer, c.job_gets);
  }
}

TEST(JobRunner, QuestionThatCannotBeAskedGetsNoAnswer) {
  {
    SCOPED_TRACE("the window refuses the call");
    QueuedWindow window;
    window.refuse_calls = true;
    std::optional<JobAnswer<int>> answer;
    JobRunner<Result> job(window, AskingWork(&answer));
    job.Start();
    EXPECT_EQ(job.Finish().answer, std::nullopt);
    EXPECT_FALSE(answer);
  }
  {
    SCOPED_TRACE("the job was cancelled before it asked");
    QueuedWindow window;
    std::optional<JobAnswer<int>> answer;
    JobRunner<Result> job(window, [&answer](RunningJob& running) {
      while (!running.cancel().requested()) std::this_thread::yield();
      return AskingWork(&answer)(running);
    });
    job.Start();
    job.Cancel();
    EXPECT_EQ(job.Finish().answer, std::nullopt);
    EXPECT_FALSE(answer);
  }
}

TEST(JobRunner, RunnerDestroyedWhileItsJobWaitsCancelsAndJoins) {
  QueuedWindow window;
  std::optional<JobAnswer<int>> answer;
  {
    JobRunner<Result> job(window, AskingWork(&answer));
    job.Start();
    ASSERT_TRUE(window.RunNextCall());
  }
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->awaited());
  answer->Give(1);  // the box closed after its job: harmless
}

TEST(JobRunner, WorkThatThrowsLeavesTheBoxTextAndEnds) {
  QueuedWindow window;
  JobRunner<Result> job(window, [](RunningJob&) -> Result { throw std::bad_alloc(); });
  job.Start();
  ASSERT_TRUE(window.WaitForEnd());
  EXPECT_TRUE(job.ended());
  EXPECT_FALSE(job.Finish().problems.empty());
}

}  // namespace
}  // namespace qvn
