/*
 * Ask blocks its thread on a condition variable until Answer stores a choice under the same mutex
 * or the cancel flag is seen.
 */
#include "replace_question.h"

#include <chrono>

namespace qvn::qt_shell {
namespace {

// How often a waiting question looks at the cancel flag.
constexpr auto kCancelLookEvery = std::chrono::milliseconds(20);

}  // namespace

bool ReplaceQuestion::Ask(const std::string& path, const CancelFlag& cancel) {
  std::unique_lock lock(mutex_);
  if (for_all_) return *for_all_;
  if (cancel.requested()) return false;
  // Drops the previous question's answer, which would otherwise end the loop at once.
  answer_.reset();
  emit asked(QByteArray::fromStdString(path));
  while (!answer_) {
    if (cancel.requested()) return false;
    // The wait is bounded because a cancel request does not notify answered_.
    answered_.wait_for(lock, kCancelLookEvery);
  }
  return *answer_;
}

void ReplaceQuestion::Answer(ReplaceAnswer answer) {
  const std::lock_guard lock(mutex_);
  const bool replace = answer == ReplaceAnswer::kReplace || answer == ReplaceAnswer::kReplaceAll;
  if (answer == ReplaceAnswer::kReplaceAll || answer == ReplaceAnswer::kKeepAll) for_all_ = replace;
  answer_ = replace;
  answered_.notify_all();
}

}  // namespace qvn::qt_shell
