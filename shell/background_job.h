// One Pack or Extract job on a worker thread, so that the dialog's message
// loop keeps running while it works: the shared JobRunner (job_runner.h),
// and how it reaches the dialog's thread through window messages.
//
// The worker never touches a control. How far the job has come is kept in
// JobProgress, which the dialog reads on a timer. That the job has returned
// is an atomic flag, which the same timer reads; the worker also posts
// kJobEndedMessage, the quick path, which a full message queue may drop
// without harm. A question of the job is a call kept in the job's own
// queue, with a kJobCallMessage posted for each, on which the dialog runs
// the oldest (RunPostedCall): a call whose window or job goes before it
// runs is freed with the job. The dialog alone decides when to read the
// result: Finish joins the worker and hands over the box text.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "job_runner.h"

namespace qvn::shell {

// Posted by the worker once its work has returned, as ended() then says;
// Finish then waits no more.
inline constexpr UINT kJobEndedMessage = WM_APP + 2;
// Posted by the worker for each call it queues for the dialog's thread
// (RunPostedCall). (The dialog's own messages start at WM_APP + 3.)
inline constexpr UINT kJobCallMessage = WM_APP + 16;
// The timer by which a dialog shows a running job's progress, this often;
// each tick also notices an end whose message was lost.
inline constexpr UINT_PTR kJobProgressTimer = 1;
inline constexpr UINT kJobProgressEveryMs = 250;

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

  // On the dialog's thread, for a kJobCallMessage: runs the oldest call
  // the worker queued, if one is left (a message of a job gone before
  // finds none, or another job's). Touches this job no more once the call
  // runs, so the call may end and destroy the job.
  void RunPostedCall();

 private:
  void PostEnded() override;
  bool PostCall(std::function<void()> call) override;

  HWND window_;
  // Before runner_, so that the worker is joined before the calls are freed.
  std::mutex calls_mutex_;
  std::deque<std::function<void()>> calls_;
  JobRunner<JobResult> runner_;
};

}  // namespace qvn::shell
