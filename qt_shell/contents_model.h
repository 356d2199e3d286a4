// ContentsModel: the records of an archive as rows, over its index.
//
// The model holds no text: a row is an entry of the index, and its name,
// size and kind are formatted when the view asks for them, so that a
// million records cost the index and a few bytes a row here. Rows come in
// two shapes. Unfiltered, the archive's folders are a tree: a folder's
// rows are its children, with the count and total size of what lies below
// it. Filtered, the rows are every entry whose whole path matches the
// filter, in one flat list showing the paths.
//
// The index may grow while it is shown (its worker still reading): Refresh
// takes in what was added since the last call as inserted rows, appended
// under their folders. A sort orders every folder's rows (folders first,
// then by the column); rows that arrive after it are appended in stream
// order until the next sort, which the page asks for once the read ends.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/shared_index.h"
#include "select/name_pattern.h"

namespace qvn::qt_shell {

class ContentsModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  using Id = ArchiveIndex::Id;
  // kModifiedColumn: the record's modification time, where the archive keeps times.
  enum Column { kNameColumn, kSizeColumn, kItemsColumn, kKindColumn, kModifiedColumn, kColumns };
  // The role of a row's whole path in host form (QByteArray, exact bytes).
  static constexpr int kPathRole = Qt::UserRole;

  explicit ContentsModel(std::shared_ptr<const SharedIndex> index, QObject* parent = nullptr);

  const SharedIndex& index() const { return *index_; }
  // Takes in the entries the index gained since the last call.
  void Refresh();
  // Narrows the rows to the entries whose path holds `text` (a pattern:
  // "*" + text + "*", letters in either case); "" shows the tree again.
  void SetFilter(const QString& text);
  bool filtered() const { return filter_.has_value(); }
  // Rows that match the filter.
  std::size_t matches() const { return matches_.size(); }
  // Whether any record read so far carries a modification time.
  bool has_dates() const;

  // The entry a row shows; kNoEntry for an invalid index.
  Id IdOf(const QModelIndex& index) const;
  // The row of entry `id`, in column 0; invalid when it is not shown.
  QModelIndex IndexOf(Id id) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Column -1: stream order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int sort_column() const { return sort_column_; }
  Qt::SortOrder sort_order() const { return sort_order_; }

 private:
  // The rows under folder `folder` (kRoot: the top), as shown.
  const std::vector<Id>* RowsOf(Id folder) const;
  // Sorts `rows` by the model's column and order; the index is locked.
  void SortRows(const ArchiveIndex& index, std::vector<Id>& rows) const;
  QString Text(const ArchiveIndex& index, Id id, int column) const;

  std::shared_ptr<const SharedIndex> index_;
  std::size_t seen_ = 1;  // entries taken in; entry 0 is the root
  // Unfiltered: each shown folder's rows in their order, and each entry's row.
  // Each entry's folder too, so that the tree's shape is known without the lock.
  std::unordered_map<Id, std::vector<Id>> rows_;
  std::vector<std::uint32_t> row_of_;
  std::vector<Id> parent_of_;
  // Filtered: the pattern and the matching entries, in their order.
  std::optional<NamePattern> filter_;
  std::vector<Id> matches_;
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  QIcon folder_icon_, file_icon_;
};

}  // namespace qvn::qt_shell
