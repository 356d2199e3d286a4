// One Pack or Extract job on a worker thread, so that the dialog's message
// loop keeps running while it works: the shared JobRunner (job_runner.h),
// and how it reaches the dialog's thread through window messages.
//
// The worker never touches a control. How far the job has come is kept in
// JobProgress, which the dialog reads on a timer. That the job has returned
// is an atomic flag, which the same timer reads; the worker also posts
// kJobEndedMessage, the quick path, which a full message queue may drop
// without harm. A question of the job is a call posted as kJobCallMessage,
// which the dialog hands to RunJobCall. The dialog alone decides when to
// read the result: Finish joins the worker and hands over the box text.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "job_runner.h"

namespace qvn::shell {

// Posted by the worker once its work has returned, as ended() then says;
// Finish then waits no more.
inline constexpr UINT kJobEndedMessage = WM_APP + 2;
// Posted by the worker with a call to run on the dialog's thread; its
// LPARAM is for RunJobCall. (The dialog's own messages start at WM_APP + 3.)
inline constexpr UINT kJobCallMessage = WM_APP + 16;

// Runs, on the dialog's thread, the call a kJobCallMessage carries in
// `lparam`, and frees it.
void RunJobCall(LPARAM lparam);

// What a job leaves for the dialog once it is over.
struct JobResult {
  std::string problems;  // the box's text; "" for no box
};

class BackgroundJob final : private JobWindow {
 public:
  // The job's body, run on the worker. It may throw; the box then says so.
  using Work = JobRunner<JobResult>::Work;

  // Starts `work` on a new thread that posts its messages to `window`.
  // Throws std::system_error when no thread can be started.
  BackgroundJob(HWND window, Work work);
  // Cancels the job, if it still runs, and waits for the worker.
  ~BackgroundJob() override = default;

  // Asks the job to stop at its next block or record.
  void Cancel() { runner_.Cancel(); }
  bool cancelling() const { return runner_.cancelling(); }
  const JobProgress& progress() const { return runner_.progress(); }
  // Whether the work has returned: Finish then waits no more.
  bool ended() const { return runner_.ended(); }

  // Waits for the worker and returns the box text the work gave.
  std::string Finish() { return runner_.Finish().problems; }

 private:
  void PostEnded() override;
  bool PostCall(std::function<void()> call) override;

  HWND window_;
  JobRunner<JobResult> runner_;
};

}  // namespace qvn::shell
