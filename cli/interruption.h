// InterruptWatch: an interruption of qvn becomes a cancelled job, so that
// the job removes what it has half-written (pack's temporary, the file
// extract was writing) before qvn ends.
//
// While a watch stands, SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C,
// Ctrl-Break and closing the console) do not end qvn at once: the first one
// sets the job's cancel flag, the job stops at its next check and cleans up,
// and Finish then ends qvn as that signal would have, with the status a
// shell expects (128 + the signal's number; STATUS_CONTROL_C_EXIT on
// Windows); more of them meanwhile change nothing. A signal that qvn was
// started with ignored (nohup, a background job of a script) stays ignored.
// Where the watch cannot start its thread, the signals keep their default
// action: an interruption ends qvn at once, as it would without the watch.
#pragma once

#include <memory>

#include "job.h"

namespace qvn::cli {

class InterruptWatch {
 public:
  // Starts turning interruptions into requests on `cancel`, which must
  // outlive the watch. Call before the job starts threads of its own.
  explicit InterruptWatch(CancelFlag& cancel);
  // Stops watching, as Finish does, but never ends the process.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Stops watching once the job has returned. When an interruption came,
  // ends the process the way it would have ended it and does not return.
  void Finish();

 private:
  class Watcher;  // the host's half
  std::unique_ptr<Watcher> watcher_;
};

// Makes a write past the process's limit on a file's size (ulimit -f) fail
// like any other, with EFBIG, instead of ending qvn by SIGXFSZ in the
// middle of it, so that the job removes what it half-wrote. Nothing to do
// on Windows. Call once, before any thread starts.
void LetOversizedWritesFail();

}  // namespace qvn::cli
