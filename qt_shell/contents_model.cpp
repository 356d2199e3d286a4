/*
 * Presents an archive index to Qt's views as a tree, or as a flat list while a filter is set. Each
 * QModelIndex carries its entry's Id as the internal id, so an index leads straight back to its
 * entry. The row lists and the tables by Id are the model's own and are read without the lock;
 * whatever comes from the archive index is fetched inside index_->Read. Refresh appends to these
 * structures, sort reorders them and SetFilter switches between the two shapes, and each must tell
 * the view through the matching Qt begin/end or layout signals.
 */
#include "contents_model.h"

#include <QApplication>
#include <QDateTime>
#include <QStyle>

#include <algorithm>

#include "contents_words.h"
#include "printable.h"
#include "amounts.h"

namespace qvn::qt_shell {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Letters in either case alike first, then the bytes: "a" "B" "b" "c".
int CompareNames(std::string_view a, std::string_view b) {
  // Folds ASCII letters only: 'B' (66) becomes 98, which is 'b'. Other bytes stay as they are.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = fold(a[i]), y = fold(b[i]);
    // Compared as unsigned, so that bytes above 127 sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  // One name begins the other, so the shorter comes first: "ab" before "ABC".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Names alike but for case are told apart by their raw bytes, "B" (66) before "b" (98); only
  // identical names give 0.
  return a.compare(b);
}

PatternRules FilterRules() {
  PatternRules rules = HostPatternRules();
  rules.ignore_case = true;
  return rules;
}

}  // namespace

// Both tables are indexed by Id and start with a slot for the root, matching seen_ = 1, so the
// first entry taken in lands at position 1. The call to Refresh then takes in whatever the index
// already holds.
ContentsModel::ContentsModel(std::shared_ptr<const SharedIndex> index, QObject* parent)
    : QAbstractItemModel(parent), index_(std::move(index)), row_of_(1, 0), parent_of_(1, ArchiveIndex::kNoEntry) {
  folder_icon_ = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  file_icon_ = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  rows_[ArchiveIndex::kRoot];
  Refresh();
}

void ContentsModel::Refresh() {
  // What was added, taken under the lock; the rows are inserted after it,
  // since the view reads the new rows' data as they are inserted.
  std::vector<Id> new_parents;
  std::vector<Id> new_matches;
  // Kept because seen_ moves on below, while the new entries' Ids are still counted from the old
  // value: item i of new_parents is entry first + i.
  const std::size_t first = seen_;
  index_->Read([&](const ArchiveIndex& index) {
    for (std::size_t id = seen_; id < index.entries(); ++id) {
      new_parents.push_back(index.Parent(static_cast<Id>(id)));
      // New entries are tested in the same pass, so a filtered list grows along with the tree's
      // tables.
      if (filter_ && filter_->Matches(index.Path(static_cast<Id>(id)))) new_matches.push_back(static_cast<Id>(id));
    }
  });
  if (new_parents.empty()) return;
  seen_ += new_parents.size();
  // The tables must cover the new Ids before any insertion is announced, since the view may call
  // parent() or IndexOf from within it.
  parent_of_.insert(parent_of_.end(), new_parents.begin(), new_parents.end());
  row_of_.resize(seen_, 0);

  // The new entries by folder, the folders in the order their first new
  // entry came: a folder made in this batch is inserted before its rows.
  std::vector<Id> folders;
  std::unordered_map<Id, std::vector<Id>> added;
  for (std::size_t i = 0; i < new_parents.size(); ++i) {
    auto [it, fresh] = added.try_emplace(new_parents[i]);
    if (fresh) folders.push_back(new_parents[i]);
    it->second.push_back(static_cast<Id>(first + i));
  }
  for (const Id folder : folders) {
    std::vector<Id>& rows = rows_[folder];
    const std::vector<Id>& more = added[folder];
    const int begin = static_cast<int>(rows.size());
    // While filtered, the tree's lists still grow but without signals, as the view is showing
    // matches_; the reset in SetFilter presents them later.
    if (!filter_) {
      const QModelIndex parent = folder == ArchiveIndex::kRoot ? QModelIndex() : createIndex(static_cast<int>(row_of_[folder]), 0, folder);
      // Qt wants the last row inclusive: two rows added to a folder of five are announced as 5 to
      // 6.
      beginInsertRows(parent, begin, begin + static_cast<int>(more.size()) - 1);
    }
    for (const Id id : more) {
      row_of_[id] = static_cast<std::uint32_t>(rows.size());
      rows.push_back(id);
    }
    if (!filter_) endInsertRows();
  }
  if (!new_matches.empty()) {
    const int begin = static_cast<int>(matches_.size());
    beginInsertRows({}, begin, begin + static_cast<int>(new_matches.size()) - 1);
    matches_.insert(matches_.end(), new_matches.begin(), new_matches.end());
    endInsertRows();
  }
  // The folders' counts and sizes grew too.
  const int top = rowCount();
  // Only the top rows are announced here. Folders deeper down change as well, and the page
  // repaints its viewport after each Refresh to show that.
  if (top > 0) emit dataChanged(index(0, kSizeColumn), index(top - 1, kItemsColumn), {Qt::DisplayRole});
}

void ContentsModel::SetFilter(const QString& text) {
  // Without a filter there is nothing to clear, and a needless reset would cost the view its
  // selection and expanded folders.
  if (text.isEmpty() && !filter_) return;
  beginResetModel();
  matches_.clear();
  if (text.isEmpty()) {
    // The tree needs no rebuilding: Refresh and sort keep rows_ and row_of_ current while the
    // filter is on.
    filter_.reset();
  } else {
    filter_.emplace("*" + text.toStdString() + "*", FilterRules());
    index_->Read([&](const ArchiveIndex& index) {
      // Stops at seen_, not at the index's present end. Later entries are left to Refresh, which
      // would otherwise add their matches a second time.
      for (std::size_t id = 1; id < seen_; ++id) {
        if (filter_->Matches(index.Path(static_cast<Id>(id)))) matches_.push_back(static_cast<Id>(id));
      }
      // Without a sort column the matches are already in stream order, having been collected by
      // rising Id.
      if (sort_column_ >= 0) SortRows(index, matches_);
    });
  }
  endResetModel();
}

ContentsModel::Id ContentsModel::IdOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Id>(index.internalId()) : ArchiveIndex::kNoEntry;
}

// Takes constant time in the tree through row_of_, but searches all matches while filtered, so
// avoid calling it for many entries there.
QModelIndex ContentsModel::IndexOf(Id id) const {
  if (id == ArchiveIndex::kRoot || id >= seen_) return {};
  if (filter_) {
    const auto it = std::find(matches_.begin(), matches_.end(), id);
    return it == matches_.end() ? QModelIndex() : createIndex(static_cast<int>(it - matches_.begin()), 0, id);
  }
  return createIndex(static_cast<int>(row_of_[id]), 0, id);
}

const std::vector<ContentsModel::Id>* ContentsModel::RowsOf(Id folder) const {
  const auto it = rows_.find(folder);
  return it == rows_.end() ? nullptr : &it->second;
}

QModelIndex ContentsModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= kColumns) return {};
  const std::vector<Id>* rows = nullptr;
  // The filtered list is flat, so no match has children, even when it is a folder.
  if (filter_) {
    rows = parent.isValid() ? nullptr : &matches_;
  } else {
    rows = RowsOf(parent.isValid() ? IdOf(parent) : ArchiveIndex::kRoot);
  }
  if (rows == nullptr || static_cast<std::size_t>(row) >= rows->size()) return {};
  return createIndex(row, column, (*rows)[static_cast<std::size_t>(row)]);
}

// Answers from parent_of_ and row_of_ alone, without taking the index's lock. Entries right under
// the root get an invalid parent, which is how Qt marks the top level.
QModelIndex ContentsModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || filter_) return {};
  const Id folder = parent_of_[IdOf(child)];
  if (folder == ArchiveIndex::kRoot) return {};
  return createIndex(static_cast<int>(row_of_[folder]), 0, folder);
}

int ContentsModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  if (filter_) return parent.isValid() ? 0 : static_cast<int>(matches_.size());
  const std::vector<Id>* rows = RowsOf(parent.isValid() ? IdOf(parent) : ArchiveIndex::kRoot);
  return rows == nullptr ? 0 : static_cast<int>(rows->size());
}

int ContentsModel::columnCount(const QModelIndex&) const { return kColumns; }

QString ContentsModel::Text(const ArchiveIndex& index, Id id, int column) const {
  const bool folder = index.IsFolder(id);
  switch (column) {
    // The free function needs its namespace here, because the member Text hides it.
    case kNameColumn: return qt_shell::Text(Printable(filter_ ? index.Path(id) : std::string(index.Name(id))));
    case kSizeColumn: return qt_shell::Text(HumanBytes(folder ? index.BytesBelow(id) : index.Size(id)));
    case kItemsColumn: return folder ? QString::number(index.EntriesBelow(id)) : QString();
    case kKindColumn: return qt_shell::Text(DescribeRecordKind(folder, index.Cut(id), index.Refusal(id)));
    case kModifiedColumn: {
      std::int64_t seconds = 0;
      // An entry without a time shows an empty cell. The others are shown in local time,
      // QDateTime's default.
      if (!index.Modified(id, seconds)) return {};
      return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm");
    }
  }
  return {};
}

bool ContentsModel::has_dates() const {
  return index_->Read([](const ArchiveIndex& index) { return index.has_dates(); });
}

QVariant ContentsModel::data(const QModelIndex& at, int role) const {
  if (!at.isValid()) return {};
  const Id id = IdOf(at);
  switch (role) {
    case Qt::DisplayRole:
      // The text is built while the lock is held, since the worker may be adding to the index.
      // Each cell asked for takes the lock once.
      return index_->Read([&](const ArchiveIndex& index) { return Text(index, id, at.column()); });
    case Qt::DecorationRole:
      if (at.column() != kNameColumn) return {};
      return index_->Read([&](const ArchiveIndex& index) { return index.IsFolder(id); }) ? folder_icon_ : file_icon_;
    case Qt::TextAlignmentRole:
      if (at.column() == kSizeColumn || at.column() == kItemsColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case kPathRole:
      // Unlike the Name column, this does not go through Printable, so the path can be used to
      // find the entry again.
      return index_->Read([&](const ArchiveIndex& index) { return QByteArray::fromStdString(index.Path(id)); });
  }
  return {};
}

QVariant ContentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole && (section == kSizeColumn || section == kItemsColumn)) {
    return int(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kNameColumn: return tr("Name");
    case kSizeColumn: return tr("Size");
    case kItemsColumn: return tr("Items");
    case kKindColumn: return tr("Kind");
    case kModifiedColumn: return tr("Modified");
  }
  return {};
}

Qt::ItemFlags ContentsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Orders one list with a strict ordering, as std::sort requires: folders before files, then the
// column's key, then the Id. Equal keys thus stay in stream order in both directions.
void ContentsModel::SortRows(const ArchiveIndex& index, std::vector<Id>& rows) const {
  const int column = sort_column_;
  const bool descending = sort_order_ == Qt::DescendingOrder;
  const auto key_compare = [&](Id a, Id b) -> int {
    switch (column) {
      case kNameColumn: return CompareNames(index.Name(a), index.Name(b));
      case kSizeColumn: {
        const std::uint64_t x = index.IsFolder(a) ? index.BytesBelow(a) : index.Size(a);
        const std::uint64_t y = index.IsFolder(b) ? index.BytesBelow(b) : index.Size(b);
        return x < y ? -1 : x > y ? 1 : 0;
      }
      case kItemsColumn: {
        // Files have no items and count as 0, the same as an empty folder.
        const std::uint64_t x = index.IsFolder(a) ? index.EntriesBelow(a) : 0;
        const std::uint64_t y = index.IsFolder(b) ? index.EntriesBelow(b) : 0;
        return x < y ? -1 : x > y ? 1 : 0;
      }
      case kKindColumn: {
        // The refusal weighs double, so that being cut only decides between equal refusals: value
        // 1 and cut gives 3, value 2 and not cut gives 4.
        const int x = (index.Cut(a) ? 1 : 0) + 2 * static_cast<int>(index.Refusal(a));
        const int y = (index.Cut(b) ? 1 : 0) + 2 * static_cast<int>(index.Refusal(b));
        return x - y;
      }
      case kModifiedColumn: {
        // An entry whose time is not set keeps the lowest value, and so comes before dated ones in
        // ascending order and after them in descending order.
        std::int64_t x = INT64_MIN, y = INT64_MIN;
        index.Modified(a, x);
        index.Modified(b, y);
        return x < y ? -1 : x > y ? 1 : 0;
      }
    }
    return 0;
  };
  std::sort(rows.begin(), rows.end(), [&](Id a, Id b) {
    if (column < 0) return a < b;
    // Folders come first whichever way the column runs.
    const bool folder_a = index.IsFolder(a), folder_b = index.IsFolder(b);
    if (folder_a != folder_b) return folder_a;
    const int order = key_compare(a, b);
    // Descending tests order > 0 rather than negating the ascending test, which would call two
    // equal entries less than each other.
    if (order != 0) return descending ? order > 0 : order < 0;
    return a < b;
  });
}

void ContentsModel::sort(int column, Qt::SortOrder order) {
  sort_column_ = column >= 0 && column < kColumns ? column : -1;
  sort_order_ = order;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // Views hold selections and expanded folders as persistent indexes. Their Ids are noted before
  // the rows move, and their new rows are looked up afterwards: entry 7 moving from row 0 to row 2
  // keeps its Id and column and changes only its row.
  std::vector<Id> ids;
  ids.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& at : before) ids.push_back(IdOf(at));
  index_->Read([&](const ArchiveIndex& index) {
    // Every folder is sorted, shown or not, so the tree is in order when it is expanded or when
    // the filter is cleared.
    for (auto& [folder, rows] : rows_) SortRows(index, rows);
    SortRows(index, matches_);
  });
  // row_of_ must be the inverse of the lists again before any index is built from it.
  for (auto& [folder, rows] : rows_) {
    for (std::size_t i = 0; i < rows.size(); ++i) row_of_[rows[i]] = static_cast<std::uint32_t>(i);
  }
  // A map of the matches spares a search through the whole list for each persistent index.
  std::unordered_map<Id, int> match_row;
  if (filter_) {
    for (std::size_t i = 0; i < matches_.size(); ++i) match_row[matches_[i]] = static_cast<int>(i);
  }
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const Id id = ids[static_cast<std::size_t>(i)];
    const int row = filter_ ? match_row[id] : static_cast<int>(row_of_[id]);
    after.push_back(createIndex(row, before[i].column(), id));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace qvn::qt_shell
