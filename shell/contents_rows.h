// The rows of the contents window: one per record of an ArchiveIndex, in
// stream order until a column sorts them. A row is the record's entry Id,
// 4 bytes; its texts are made only when the list view draws it, so a
// million records cost a few megabytes beside the index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index/archive_index.h"

namespace qvn::shell {

enum class ContentsColumn { kName, kKind, kSize, kModified };

class ContentsRows {
 public:
  // The records of `index`, in stream order. `index` is not changed meanwhile.
  void Show(std::shared_ptr<const ArchiveIndex> index);

  std::size_t size() const { return rows_.size(); }
  ArchiveIndex::Id IdAt(std::size_t row) const { return rows_[row]; }
  const ArchiveIndex* index() const { return index_.get(); }

  // Sorts by `column`, ascending; the column sorted last, again: the other
  // way. Names sort as paths, folder by folder (a folder just before what
  // it holds); kind puts folders first; equal keys keep the name order.
  void SortBy(ContentsColumn column);
  ContentsColumn sorted_by() const { return column_; }
  bool descending() const { return descending_; }

  // What row `row` shows in `column`.
  std::string Text(std::size_t row, ContentsColumn column) const;

 private:
  // rank_[id]: the place of entry `id` in name order.
  void RankNames();

  // The modification time of entry `id`; INT64_MIN for none.
  std::int64_t ModifiedOf(ArchiveIndex::Id id) const;

  std::shared_ptr<const ArchiveIndex> index_;
  std::vector<ArchiveIndex::Id> rows_;
  std::vector<std::uint32_t> rank_;
  ContentsColumn column_ = ContentsColumn::kName;
  bool sorted_ = false;  // by a column, not in stream order
  bool descending_ = false;
};

}  // namespace qvn::shell
