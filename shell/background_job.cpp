#include "background_job.h"

#include <utility>

namespace qvn::shell {

BackgroundJob::BackgroundJob(HWND window, Work work) : window_(window), runner_(*this, std::move(work)) {
  runner_.Start();
}

void BackgroundJob::PostEnded() {
  // The quick path; a message lost to a full queue is made up by the timer.
  PostMessageA(window_, kJobEndedMessage, 0, 0);
}

bool BackgroundJob::PostCall(std::function<void()> call) {
  {
    const std::lock_guard lock(calls_mutex_);
    calls_.push_back(std::move(call));
  }
  if (PostMessageA(window_, kJobCallMessage, 0, 0)) return true;
  // Not posted: the call is taken back, unless a message posted before
  // took it, in which case it runs. The calls are run oldest first and
  // this thread alone queues them, so the newest left is this one.
  const std::lock_guard lock(calls_mutex_);
  if (calls_.empty()) return true;
  calls_.pop_back();
  return false;
}

void BackgroundJob::RunPostedCall() {
  std::function<void()> call;
  {
    const std::lock_guard lock(calls_mutex_);
    if (calls_.empty()) return;
    call = std::move(calls_.front());
    calls_.pop_front();
  }
  if (call) call();
}

}  // namespace qvn::shell
