/*
 * Tallies issues by kind and in total, while keeping only a bounded number of them whole.
 */
#include "report.h"

#include <vector>

namespace qvn {

void IssueList::Add(PathIssue issue) {
  ++counts_[issue.kind];
  ++total_;
  if (kept_.size() < kKept) kept_.push_back(std::move(issue));
}

std::uint64_t IssueList::Remove(IssueKind kind) {
  const auto it = counts_.find(kind);
  if (it == counts_.end()) return 0;
  // Read before the erase, which invalidates `it`; the number includes issues that were counted
  // but not kept.
  const std::uint64_t removed = it->second;
  counts_.erase(it);
  total_ -= removed;
  std::erase_if(kept_, [kind](const PathIssue& issue) { return issue.kind == kind; });
  return removed;
}

std::uint64_t IssueList::count(IssueKind kind) const {
  const auto it = counts_.find(kind);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace qvn
