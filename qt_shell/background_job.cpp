#include "background_job.h"

#include <QMetaObject>

namespace qvn::qt_shell {

BackgroundJob::BackgroundJob(Work work, QObject* window) : window_(window), runner_(*this, std::move(work)) {
  progress_timer_.setInterval(kProgressEveryMs);
  connect(&progress_timer_, &QTimer::timeout, this, &BackgroundJob::progressed);
  // The timer stops once the work has returned: no progress is shown for a job that is over.
  connect(this, &BackgroundJob::ended, &progress_timer_, &QTimer::stop, Qt::QueuedConnection);
}

void BackgroundJob::Start() {
  time_left_ = TimeLeftEstimate();
  runner_.Start();
  progress_timer_.start();
}

std::optional<std::uint64_t> BackgroundJob::TimeLeft() const {
  const JobProgress& progress = runner_.progress();
  return time_left_.Sample(progress.done(), progress.total(), TimeLeftEstimate::Clock::now());
}

bool BackgroundJob::PostCall(std::function<void()> call) {
  return QMetaObject::invokeMethod(window_, std::move(call), Qt::QueuedConnection);
}

}  // namespace qvn::qt_shell
