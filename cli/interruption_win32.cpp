// InterruptWatch on Windows: a console control handler, which the system
// runs on a thread of its own. Ctrl-C and Ctrl-Break are answered at once;
// closing the console, logging off and shutting down end the process when
// the handler returns, so the handler waits there for the job to clean up
// (the system allows it a few seconds).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "host_command_line.h"
#include "interruption.h"

namespace qvn::cli {
namespace {

// The exit status of a console program ended by Ctrl-C.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

[[noreturn]] void EndInterrupted() {
  std::fflush(stdout);
  RestoreConsole();
  ExitProcess(kInterruptedStatus);
}

}  // namespace

// The state lives outside the watch, so that a handler still running on
// the system's thread never reaches a watch that is gone; the lock keeps
// Stop from returning while a handler is between reading the cancel flag
// and setting it, so the flag is never reached once its job is over and an
// interruption is never lost.
class InterruptWatch::Watcher {
 public:
  explicit Watcher(CancelFlag& cancel) {
    {
      const std::lock_guard lock(mutex_);
      caught_ = false;
      cancel_ = &cancel;
    }
    SetConsoleCtrlHandler(&Watcher::OnControl, TRUE);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Removes the handler; returns whether an interruption came. Once only.
  bool Stop() {
    SetConsoleCtrlHandler(&Watcher::OnControl, FALSE);
    const std::lock_guard lock(mutex_);
    cancel_ = nullptr;
    return caught_;
  }

 private:
  static BOOL WINAPI OnControl(DWORD event) {
    {
      const std::lock_guard lock(mutex_);
      if (cancel_ == nullptr) return FALSE;
      caught_ = true;
      cancel_->Request();
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The process ends when this returns: Finish ends it sooner, once the job is done.
    Sleep(INFINITE);
    return TRUE;
  }

  static inline std::mutex mutex_;
  static inline CancelFlag* cancel_ = nullptr;  // null while no job is watched
  static inline bool caught_ = false;
};

void LetOversizedWritesFail() {}

InterruptWatch::InterruptWatch(CancelFlag& cancel) : watcher_(std::make_unique<Watcher>(cancel)) {}

InterruptWatch::~InterruptWatch() {
  if (watcher_) watcher_->Stop();
}

void InterruptWatch::Finish() {
  const bool caught = watcher_->Stop();
  watcher_.reset();
  if (caught) EndInterrupted();
}

}  // namespace qvn::cli
