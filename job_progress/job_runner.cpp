#include "job_runner.h"

#include "problem_text.h"

namespace qvn {

void JobQuestion::Give(long long answer) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || answer_) return;
    answer_ = answer;
  }
  changed_.notify_all();
}

bool JobQuestion::awaited() const {
  const std::lock_guard lock(mutex_);
  return !closed_ && !answer_;
}

std::optional<long long> JobQuestion::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return closed_ || answer_.has_value(); });
  // Closed first (cancelled), even with an answer given meanwhile: none.
  if (closed_) return std::nullopt;
  closed_ = true;  // answered: later answers go nowhere
  return answer_;
}

void JobQuestion::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void RunningJob::RequestCancel() {
  cancel_.Request();
  const std::lock_guard lock(open_mutex_);
  if (open_) open_->Close();
}

std::optional<long long> RunningJob::AskAndWait(const std::shared_ptr<JobQuestion>& question,
                                                std::function<void()> call) {
  {
    const std::lock_guard lock(open_mutex_);
    // Looked at under the lock RequestCancel takes after setting the flag:
    // a cancel either is seen here or finds the question open and closes it.
    if (cancel_.requested()) return std::nullopt;
    open_ = question;
  }
  std::optional<long long> answer;
  if (window_.PostCall(std::move(call))) answer = question->Wait();
  question->Close();
  const std::lock_guard lock(open_mutex_);
  open_.reset();
  return answer;
}

std::string ProblemsOfStop(const std::exception& error) noexcept {
  try {
    return DescribeStop(error);
  } catch (const std::exception&) {
    return {};  // not even room for the text: no box
  }
}

}  // namespace qvn
