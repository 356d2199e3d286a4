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

namespace qvn::shell {

// Posted by the worker once its work has returned, as ended() then says;
// Finish then waits no more.
inline constexpr UINT kJobEndedMessage = WM_APP + 2;

// How far the running job has come, in bytes of `total`; written on the
// worker, read on the dialog's thread.
class JobProgress final : public JobObserver {
 public:
  // Remembers the item for the dialog's timer.
  void OnPackItem(std::uint32_t index) override;
  void OnData(std::uint64_t bytes) override { AddDone(bytes); }

  void AddDone(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  // Sets the whole that `done` counts towards; until then it is unknown.
  void SetTotal(std::uint64_t total);

  std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }
  bool total_known() const { return total_known_.load(std::memory_order_acquire); }
  // The item being packed; 0 before the first.
  std::uint32_t item() const { return item_.load(std::memory_order_relaxed); }
  // Whether the packer has begun an item.
  bool item_begun() const { return item_begun_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> total_known_{false};
  std::atomic<std::uint32_t> item_{0};
  std::atomic<bool> item_begun_{false};
};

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
