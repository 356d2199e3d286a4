/*
 * Turns a person's answer into replace or keep, remembering one given for all.
 */
#include "replace_question.h"

namespace qvn {

bool ReplaceQuestion::Ask(const std::string& path) {
  // Tests whether an answer is held, not its value: kKeepAll stores false.
  if (for_all_) return *for_all_;
  const std::optional<ReplaceAnswer> answer =
      job_.Ask<ReplaceAnswer>([pose = pose_, path](JobAnswer<ReplaceAnswer> reply) { pose(path, std::move(reply)); });
  if (!answer) return false;
  const bool replace = *answer == ReplaceAnswer::kReplace || *answer == ReplaceAnswer::kReplaceAll;
  if (*answer == ReplaceAnswer::kReplaceAll || *answer == ReplaceAnswer::kKeepAll) for_all_ = replace;
  return replace;
}

}  // namespace qvn
