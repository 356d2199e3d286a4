// One Pack or Extract job on a worker thread, so that the dialog's message
// loop keeps running while it works.
//
// The worker never touches a control and sends nothing that can be lost.
// How far the job has come, the item being packed among it, is kept in
// JobProgress, which the worker writes and the dialog reads on a timer, so
// that a burst of events costs no messages and the list and hint line are
// redrawn only a few times a second. That the job has returned is an atomic
// flag, which the same timer reads; the worker also posts kJobEndedMessage,
// the quick path, which a full message queue may drop without harm. The
// dialog alone decides when to read the result: Finish joins the worker and
// hands over the box text.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "job.h"
#include "job_progress.h"

namespace qvn::shell {

// Posted by the worker once its work has returned, as ended() then says;
// Finish then waits no more.
inline constexpr UINT kJobEndedMessage = WM_APP + 2;

class BackgroundJob {
 public:
  // The job's body, run on the worker: returns the text of the box to show
  // once it is over, "" for none. It may throw; the text then says so.
  using Work = std::function<std::string(const CancelFlag& cancel, JobProgress& progress)>;

  // Starts `work` on a new thread that posts kJobEndedMessage to `window`.
  // Throws std::system_error when no thread can be started.
  BackgroundJob(HWND window, Work work);
  // Cancels the job, if it still runs, and waits for the worker.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Asks the job to stop at its next block or record.
  void Cancel() { cancel_.Request(); }
  bool cancelling() const { return cancel_.requested(); }
  const JobProgress& progress() const { return progress_; }
  // Whether the work has returned: Finish then waits no more.
  bool ended() const { return ended_.load(std::memory_order_acquire); }

  // Waits for the worker and returns the box text `work` gave.
  std::string Finish();

 private:
  void Run(const Work& work);

  HWND window_;
  CancelFlag cancel_;
  JobProgress progress_;
  std::string result_;
  std::atomic<bool> ended_{false};  // set once result_ is
  std::thread thread_;
};

}  // namespace qvn::shell
