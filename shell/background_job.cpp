#include "background_job.h"

#include <memory>

namespace qvn::shell {

void RunJobCall(LPARAM lparam) {
  const std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lparam));
  if (call && *call) (*call)();
}

BackgroundJob::BackgroundJob(HWND window, Work work) : window_(window), runner_(*this, std::move(work)) {
  runner_.Start();
}

void BackgroundJob::PostEnded() {
  // The quick path; a message lost to a full queue is made up by the timer.
  PostMessageA(window_, kJobEndedMessage, 0, 0);
}

bool BackgroundJob::PostCall(std::function<void()> call) {
  auto posted = std::make_unique<std::function<void()>>(std::move(call));
  if (!PostMessageA(window_, kJobCallMessage, 0, reinterpret_cast<LPARAM>(posted.get()))) return false;
  // The dialog's RunJobCall owns it now; a window destroyed first leaves it
  // unrun, and the job, cancelled as the window goes, waits no more.
  posted.release();
  return true;
}

}  // namespace qvn::shell
