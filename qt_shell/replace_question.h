// The question "replace this existing file?" asked from an extraction's
// writer thread and answered on the window's thread.
//
// The engine asks on a writer thread, one question at a time, and waits
// for the answer. Ask emits `asked`, which the window receives through a
// queued connection and answers with Answer once the person has chosen; an
// answer "for all" is remembered and asks no more. A cancelled job stops
// waiting: the file is kept, and the cancel ends the run soon after.
#pragma once

#include <QByteArray>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "job.h"
#include "window_services.h"

namespace qvn::qt_shell {

class ReplaceQuestion final : public QObject {
  Q_OBJECT

 public:
  // On a job thread: whether the existing file at `path` is to be
  // replaced. Waits for the window's answer unless one was given for all,
  // and gives false at once, or as soon as `cancel` is requested.
  bool Ask(const std::string& path, const CancelFlag& cancel);
  // On the window's thread: the answer to the question asked last.
  void Answer(ReplaceAnswer answer);

 signals:
  // Emitted on the job thread; the window answers with Answer.
  void asked(const QByteArray& path);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<bool> answer_;   // the answer to the open question
  std::optional<bool> for_all_;  // the answer for every question
};

}  // namespace qvn::qt_shell
