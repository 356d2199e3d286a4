// One Pack, Extract or contents job on a worker thread, so that the
// window's event loop keeps running while it works: the shared JobRunner
// (job_runner.h), and how it reaches the window's thread through Qt. The
// job owns what lives as long as it: the runner, the timer that tells the
// window to show its progress, and the estimate of the time left.
//
// The worker never touches a widget. How far the job has come is kept in
// JobProgress, which the window reads when `progressed` fires. That the job has
// returned it tells by the signal `ended`, which the window connects with
// a queued connection so that it arrives on the window's own thread; a
// question of the job is a call queued to the window, which Qt drops if
// the window goes first. The window alone decides when to take the result:
// Finish joins the worker and hands it over.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "index/shared_index.h"
#include "job_runner.h"
#include "read/read_outcome.h"
#include "time_left.h"

namespace qvn::qt_shell {

// What a job leaves for the window once it is over.
struct JobResult {
  std::string problems;  // the box's text; "" for no box
  std::string done;      // a short line for the hint; "" for the hint's own text
  // What the archive holds, read by a contents job or kept by an extraction
  // that was asked for it; null when the file was no archive. The archive
  // read, and how its read ended.
  std::shared_ptr<const SharedIndex> contents;
  std::string archive;
  ReadOutcome read;
};

class BackgroundJob final : public QObject, private JobWindow {
  Q_OBJECT

 public:
  // The job's body, run on the worker. It may throw; the box then says so.
  using Work = JobRunner<JobResult>::Work;

  // A job that will run `work`, once started; its questions are calls
  // queued to `window`'s thread, dropped if `window` goes first.
  BackgroundJob(Work work, QObject* window);
  // Cancels the job, if it still runs, and waits for the worker.
  ~BackgroundJob() override = default;

  // The window is told to show the progress this often.
  static constexpr int kProgressEveryMs = 250;

  // Starts the work on a new thread, and the progress timer; called once,
  // after the signals are connected. Throws std::system_error when no
  // thread can be started.
  void Start();

  // Asks the job to stop at its next block or record.
  void Cancel() { runner_.Cancel(); }
  bool cancelling() const { return runner_.cancelling(); }
  const JobProgress& progress() const { return runner_.progress(); }
  // The seconds still to go, from the progress so far; nothing while the
  // estimate would say little.
  std::optional<std::uint64_t> TimeLeft() const;

  // Waits for the worker and returns what `work` gave.
  JobResult Finish() { return runner_.Finish(); }

 signals:
  // Emitted on the worker once the work has returned; Finish then waits no more.
  void ended();
  // On the window's thread, every kProgressEveryMs while the job runs.
  void progressed();

 private:
  void PostEnded() override { emit ended(); }
  bool PostCall(std::function<void()> call) override;

  QObject* window_;
  JobRunner<JobResult> runner_;
  QTimer progress_timer_;
  TimeLeftEstimate time_left_;
};

}  // namespace qvn::qt_shell
