// One Pack, Extract or contents job on a worker thread, so that the
// window's event loop keeps running while it works.
//
// The worker never touches a widget. How far the job has come, the item
// being packed among it, is kept in JobProgress, which the worker writes
// and the window reads on a timer, so that a burst of events costs no
// signals and the list and the hint line are redrawn only a few times a
// second. That the job has returned it tells by the signal `ended`, which
// the window connects with a queued connection so that it arrives on the
// window's own thread. The window alone decides when to take the result:
// Finish joins the worker and hands it over.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "index/shared_index.h"
#include "read/read_outcome.h"
#include "job.h"
#include "job_progress.h"

namespace qvn::qt_shell {

// What a job leaves for the window once it is over.
struct JobResult {
  std::string problems;  // the box's text; "" for no box
  std::string done;      // a short line for the hint; "" for the hint's own text
  // An extraction: the archive opened and held records, and the run was not cancelled.
  bool archive_read = false;
  // What the archive holds, read by a contents job or kept by an extraction
  // that was asked for it; null when the file was no archive. The archive
  // read, and how its read ended.
  std::shared_ptr<const SharedIndex> contents;
  std::string archive;
  ReadOutcome read;
};

class BackgroundJob final : public QObject {
  Q_OBJECT

 public:
  // The job's body, run on the worker. It may throw; the box then says so.
  using Work = std::function<JobResult(const CancelFlag& cancel, JobProgress& progress)>;

  // A job that will run `work`, once started.
  explicit BackgroundJob(Work work) : work_(std::move(work)) {}
  // Cancels the job, if it still runs, and waits for the worker.
  ~BackgroundJob() override;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts the work on a new thread; called once, after the signals are
  // connected. Throws std::system_error when no thread can be started.
  void Start();

  // Asks the job to stop at its next block or record.
  void Cancel() { cancel_.Request(); }
  bool cancelling() const { return cancel_.requested(); }
  const JobProgress& progress() const { return progress_; }

  // Waits for the worker and returns what `work` gave.
  JobResult Finish();

 signals:
  // Emitted on the worker once the work has returned; Finish then waits no more.
  void ended();

 private:
  void Run();

  Work work_;
  CancelFlag cancel_;
  JobProgress progress_;
  JobResult result_;
  std::thread thread_;
};

}  // namespace qvn::qt_shell
