// The question "replace this existing file?" of one extraction, asked on
// the engine's writer threads and answered on the window's thread.
//
// The engine asks one question at a time and waits for the answer. Each is
// posed through the job (RunningJob::Ask), so it ends with the job: a
// cancelled job stops waiting, the file is kept, and the cancel ends the
// run soon after. An answer "for all" is remembered and asks no more.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "job_runner.h"

namespace qvn {

// A person's answer to "replace this existing file?".
enum class ReplaceAnswer { kReplace, kReplaceAll, kKeep, kKeepAll };

// On the window's thread: asks the person about the existing file `path`
// and answers through `answer` (which may be kept and used later).
using PoseReplace = std::function<void(const std::string& path, JobAnswer<ReplaceAnswer> answer)>;

class ReplaceQuestion {
 public:
  // Questions of `job`, posed with `pose`; `job` must outlive this.
  ReplaceQuestion(RunningJob& job, PoseReplace pose) : job_(job), pose_(std::move(pose)) {}

  // On a writer thread, one call at a time: whether the existing file at
  // `path` is to be replaced. Asks unless an answer was given for all;
  // false when the job is cancelled.
  bool Ask(const std::string& path);

 private:
  RunningJob& job_;
  PoseReplace pose_;
  std::optional<bool> for_all_;
};

}  // namespace qvn
