/*
 * Keeps the order of the rows as a vector of entry ids over a shared index, and makes a cell's
 * text on demand. Show fills the rows and forgets any earlier sorting; SortBy reorders them in
 * place, using name ranks worked out once per index. Text and IdAt take a row's current position
 * without a range check, so callers must stay below size().
 */
#include "contents_rows.h"

#include <algorithm>

#include "amounts.h"
#include "listing_text.h"
#include "printable.h"
#include "contents_words.h"
#include "window_words.h"

namespace qvn::shell {

void ContentsRows::Show(std::shared_ptr<const ArchiveIndex> index) {
  index_ = std::move(index);
  rows_.clear();
  rank_.clear();
  sorted_ = descending_ = false;
  column_ = ContentsColumn::kName;
  if (!index_) return;
  rows_.reserve(index_->records());
  for (ArchiveIndex::Id id = 1; id < index_->entries(); ++id) {
    if (index_->Record(id) != ArchiveIndex::kNoEntry) rows_.push_back(id);
  }
}

void ContentsRows::RankNames() {
  if (!rank_.empty() || !index_) return;
  const ArchiveIndex& index = *index_;
  // Sized by entries, not rows, because it is looked up by entry id and the walk also passes
  // entries that have no row.
  rank_.assign(index.entries(), 0);
  // Depth first, each folder's entries by name: a path's components in order.
  std::uint32_t next = 0;
  std::vector<ArchiveIndex::Id> stack{ArchiveIndex::kRoot};
  std::vector<ArchiveIndex::Id> children;
  while (!stack.empty()) {
    const ArchiveIndex::Id id = stack.back();
    stack.pop_back();
    rank_[id] = next++;
    if (!index.IsFolder(id)) continue;
    const auto below = index.Children(id);
    children.assign(below.begin(), below.end());
    std::stable_sort(children.begin(), children.end(),
                     [&index](ArchiveIndex::Id a, ArchiveIndex::Id b) { return index.Name(a) < index.Name(b); });
    // Pushed in reverse, so that the first name is popped first. With folder a holding x, and a
    // file b beside it, the ranks are root 0, a 1, a/x 2, b 3.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

void ContentsRows::SortBy(ContentsColumn column) {
  if (!index_) return;
  // Size clicked twice gives ascending, then descending; a click on another column starts
  // ascending again.
  descending_ = sorted_ && column == column_ ? !descending_ : false;
  column_ = column;
  sorted_ = true;
  RankNames();
  const ArchiveIndex& index = *index_;
  const bool down = descending_;
  const auto by_name = [this](ArchiveIndex::Id a, ArchiveIndex::Id b) { return rank_[a] < rank_[b]; };
  // Sorting by name first wipes out the previous column's order. Ranks are unique, so this sort
  // need not be stable, but the one by key must be.
  std::sort(rows_.begin(), rows_.end(), by_name);
  if (column == ContentsColumn::kName) {
    if (down) std::reverse(rows_.begin(), rows_.end());
    return;
  }
  // The key, with the name order kept among equal keys.
  const auto key = [this, &index, column](ArchiveIndex::Id id) -> std::int64_t {
    if (column == ContentsColumn::kKind) return index.IsFolder(id) ? 0 : 1;
    if (column == ContentsColumn::kModified) return ModifiedOf(id);
    return index.Size(id);
  };
  std::stable_sort(rows_.begin(), rows_.end(), [&key, down](ArchiveIndex::Id a, ArchiveIndex::Id b) {
    // Descending swaps the comparison instead of reversing the rows, which would also turn round
    // the names among equal keys.
    return down ? key(b) < key(a) : key(a) < key(b);
  });
}

std::string ContentsRows::Text(std::size_t row, ContentsColumn column) const {
  const ArchiveIndex& index = *index_;
  const ArchiveIndex::Id id = rows_[row];
  switch (column) {
    case ContentsColumn::kName: return Printable(index.Path(id));
    case ContentsColumn::kKind: return DescribeRecordKind(index.IsFolder(id), index.Cut(id), index.Refusal(id));
    case ContentsColumn::kSize: return index.IsFolder(id) ? std::string() : HumanBytes(index.Size(id));
    case ContentsColumn::kModified: {
      RecordAttributes attributes;
      attributes.modified.seconds = ModifiedOf(id);
      attributes.has_time = attributes.modified.seconds != INT64_MIN;
      return attributes.has_time ? DateText(attributes) : std::string();
    }
  }
  return {};
}

std::int64_t ContentsRows::ModifiedOf(ArchiveIndex::Id id) const {
  std::int64_t seconds = 0;
  // As the smallest value, INT64_MIN puts undated records first when ascending; Text shows them as
  // an empty cell.
  return index_->Modified(id, seconds) ? seconds : INT64_MIN;
}

}  // namespace qvn::shell
