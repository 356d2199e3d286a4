/*
 * Builds a selection and the filter that consults it, or neither; the filter keeps a reference to
 * the selection, so the selection is made first and destroyed last.
 */
#include "select/records_of_members.h"

namespace qvn {

RecordsOfMembers::RecordsOfMembers(const std::vector<std::string>& members, RecordVisitor& next,
                                   bool with_folders_on_the_way)
    : next_(next) {
  if (members.empty()) return;
  selection_.emplace(members);
  selected_.emplace(*selection_, next_, with_folders_on_the_way);
}

std::vector<std::string> RecordsOfMembers::Unmatched() const {
  return selection_ ? selection_->Unmatched() : std::vector<std::string>{};
}

}  // namespace qvn
