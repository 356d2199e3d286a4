// InterruptWatch on POSIX: the signals are blocked in every thread (the
// job's threads inherit the mask) and one thread takes them with
// sigwait, so no code runs in a signal handler. Stopping wakes that thread
// with SIGURG, which is ignored by default and which nothing else sends
// to a program that has no sockets.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "interruption.h"

namespace qvn::cli {
namespace {

// Ends the process by signal `number`, with that signal's default action.
[[noreturn]] void EndBySignal(int number) {
  std::fflush(stdout);
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: each of these signals ends a process by default
}

}  // namespace

class InterruptWatch::Watcher {
 public:
  explicit Watcher(CancelFlag& cancel) : cancel_(cancel) {
    sigemptyset(&signals_);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current;
      if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        sigaddset(&signals_, number);
        watching_ = true;
      }
    }
    if (!watching_) return;  // every one ignored: nothing to watch
    sigaddset(&signals_, kWakeUp);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_mask_);
    try {
      thread_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
      // No thread to take them: the signals keep their default action, so
      // an interruption still ends the process, only without the clean-up.
      pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
      watching_ = false;
    }
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Stops the watching thread and unblocks the signals; returns the number
  // of the first signal that came, or 0. Once only.
  int Stop() {
    if (!watching_) return 0;
    stopping_.store(true);
    pthread_kill(thread_.native_handle(), kWakeUp);
    thread_.join();
    // A signal that came after the thread left is delivered here, as it
    // would have been without the watch.
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    return caught_.load();
  }

 private:
  static constexpr int kWakeUp = SIGURG;

  void Watch() {
    for (;;) {
      int number = 0;
      if (sigwait(&signals_, &number) != 0) continue;
      if (number == kWakeUp) {
        if (stopping_.load()) return;
        continue;
      }
      // Repeats change nothing: a wrapper such as timeout(1) passes on a
      // signal that its process group has already had.
      int none = 0;
      if (caught_.compare_exchange_strong(none, number)) cancel_.Request();
    }
  }

  CancelFlag& cancel_;
  sigset_t signals_;
  sigset_t previous_mask_;
  bool watching_ = false;  // some signal is not ignored
  std::atomic<bool> stopping_{false};
  std::atomic<int> caught_{0};
  std::thread thread_;
};

void LetOversizedWritesFail() { signal(SIGXFSZ, SIG_IGN); }

InterruptWatch::InterruptWatch(CancelFlag& cancel) : watcher_(std::make_unique<Watcher>(cancel)) {}

InterruptWatch::~InterruptWatch() {
  if (watcher_) watcher_->Stop();
}

void InterruptWatch::Finish() {
  const int caught = watcher_->Stop();
  watcher_.reset();
  if (caught != 0) EndBySignal(caught);
}

}  // namespace qvn::cli
