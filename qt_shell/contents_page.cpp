/*
 * Ties a filter box, the tree view and a closing line to a model that is made anew for each
 * archive shown. Show builds the model and, during a read, starts the timer whose ticks take in
 * new entries; Finish takes in the last ones and stops it, and Clear detaches everything. The
 * model is null between archives, so methods and handlers that can run then check it first.
 * Changes to rows, filter or selection end in countsChanged, upon which a listener can ask for
 * CountsLine again.
 */
#include "contents_page.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "contents_view.h"
#include "contents_words.h"

namespace qvn::qt_shell {

ContentsPage::ContentsPage(QWidget* parent) : QWidget(parent) {
  filter_ = new QLineEdit;
  filter_->setObjectName("filter");
  filter_->setPlaceholderText(tr("Filter by name (Ctrl+F)"));
  filter_->setClearButtonEnabled(true);
  view_ = new ContentsView;
  view_->setObjectName("contents");
  ends_ = new QLabel;
  ends_->setObjectName("ends");
  ends_->setTextFormat(Qt::PlainText);
  ends_->setWordWrap(true);
  ends_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(filter_);
  layout->addWidget(view_, 1);
  layout->addWidget(ends_);

  auto* find = new QAction(tr("&Filter"), this);
  find->setObjectName("find");
  find->setShortcut(QKeySequence::Find);
  // The shortcut works only while the focus is in this page or a child of it.
  find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(find, &QAction::triggered, this, [this] {
    filter_->setFocus();
    filter_->selectAll();
  });
  addAction(find);

  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &ContentsPage::Refresh);
  filter_delay_.setSingleShot(true);
  filter_delay_.setInterval(150);
  connect(&filter_delay_, &QTimer::timeout, this, &ContentsPage::ApplyFilter);
  // Each keystroke restarts the delay: typing at 0, 100 and 200 ms applies the filter once, at 350
  // ms.
  connect(filter_, &QLineEdit::textChanged, this, [this] { filter_delay_.start(); });
  connect(filter_, &QLineEdit::returnPressed, this, &ContentsPage::ApplyFilter);
  connect(view_, &ContentsView::activatedRow, this, [this](const QModelIndex& index) {
    if (!model_) return;
    const ArchiveIndex::Id id = model_->IdOf(index);
    // The invalid Id is ruled out before the index is asked about it. Folders emit nothing; the
    // view expands them itself.
    const bool file = id != ArchiveIndex::kNoEntry &&
                      !model_->index().Read([id](const ArchiveIndex& read) { return read.IsFolder(id); });
    if (file) emit openRequested(id);
  });
}

void ContentsPage::Show(std::shared_ptr<const SharedIndex> index, bool reading) {
  // The view must let go of the old model before the assignment below destroys it.
  Clear();
  model_ = std::make_unique<ContentsModel>(std::move(index));
  view_->setModel(model_.get());
  // Turning sorting on makes the view sort at once by the header's indicator. Setting that to -1
  // first keeps stream order instead of a column left from the previous archive.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  view_->header()->setSectionResizeMode(ContentsModel::kNameColumn, QHeaderView::Stretch);
  for (int column : {ContentsModel::kSizeColumn, ContentsModel::kItemsColumn, ContentsModel::kKindColumn,
                     ContentsModel::kModifiedColumn}) {
    view_->header()->setSectionResizeMode(column, QHeaderView::Interactive);
    view_->resizeColumnToContents(column);
  }
  // The columns were fitted to the rows present now, which may be few or none when a read has just
  // begun, hence the minimum widths.
  view_->setColumnWidth(ContentsModel::kSizeColumn, std::max(view_->columnWidth(ContentsModel::kSizeColumn), 80));
  view_->setColumnWidth(ContentsModel::kKindColumn, std::max(view_->columnWidth(ContentsModel::kKindColumn), 90));
  // setModel gives the view a new selection model, so this must come after it and be done for each
  // archive.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ContentsPage::countsChanged);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &ContentsPage::countsChanged);
  // The filter's text outlives Clear, so a new archive opens narrowed by what the box still says.
  if (!filter_->text().isEmpty()) ApplyFilter();
  ShowDatesWhereKept();
  if (reading) refresh_.start();
  emit countsChanged();
}

void ContentsPage::Finish(const ReadOutcome& read) {
  // Stopped first, so that reading() is already false when Refresh emits countsChanged.
  refresh_.stop();
  if (!model_) return;
  Refresh();
  // Rows that arrived after the user's last sort stand at the end of their folders; sorting again
  // puts them in place.
  if (model_->sort_column() >= 0) model_->sort(model_->sort_column(), model_->sort_order());
  const std::uint64_t records = model_->index().Read([](const ArchiveIndex& index) { return index.records(); });
  const std::string ends = DescribeWhereItEnds(read, records);
  ends_->setText(QString::fromStdString(ends));
  ends_->setVisible(!ends.empty());
}

void ContentsPage::Clear() {
  refresh_.stop();
  filter_delay_.stop();
  ends_->clear();
  ends_->hide();
  // The view is detached before the model is destroyed, and dropping the model releases its share
  // of the index.
  view_->setModel(nullptr);
  model_.reset();
}

void ContentsPage::ShowDatesWhereKept() {
  const bool dates = model_ && model_->has_dates();
  // Hidden and dates being different means the column is already right. Returning then also keeps
  // a width the user has set, as this runs on every tick.
  if (view_->isColumnHidden(ContentsModel::kModifiedColumn) != dates) return;
  view_->setColumnHidden(ContentsModel::kModifiedColumn, !dates);
  if (dates) {
    view_->resizeColumnToContents(ContentsModel::kModifiedColumn);
    view_->setColumnWidth(ContentsModel::kModifiedColumn,
                          std::max(view_->columnWidth(ContentsModel::kModifiedColumn), 120));
  }
}

void ContentsPage::Refresh() {
  if (!model_) return;
  model_->Refresh();
  ShowDatesWhereKept();
  // Sizes and counts of folders below the top level change without a signal from the model, so the
  // visible rows are drawn again.
  view_->viewport()->update();
  emit countsChanged();
}

void ContentsPage::ApplyFilter() {
  // Enter may come before the delay runs out; stopping it avoids applying the same text twice.
  filter_delay_.stop();
  if (model_) model_->SetFilter(filter_->text());
}

std::vector<ArchiveIndex::Id> ContentsPage::SelectedIds() const {
  std::vector<ArchiveIndex::Id> ids;
  if (!model_ || !view_->selectionModel()) return ids;
  // Ranges, not one index a row: a selection of a million rows is one range.
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    if (range.left() > 0) continue;  // rows are selected whole: column 0 holds each once
    for (int row = range.top(); row <= range.bottom(); ++row) {
      // Rows are counted within their parent, so the range's parent is needed to reach the right
      // entry.
      ids.push_back(model_->IdOf(model_->index(row, 0, range.parent())));
    }
  }
  // Ranges follow the order of selecting; sorting by Id gives stream order and puts repeats side
  // by side for unique to drop.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<std::string> ContentsPage::SelectedPaths() const {
  const std::vector<ArchiveIndex::Id> ids = SelectedIds();
  std::vector<std::string> paths;
  paths.reserve(ids.size());
  if (!model_) return paths;
  // The Ids are gathered before this call, and one lock then serves all the paths.
  model_->index().Read([&](const ArchiveIndex& index) {
    for (const ArchiveIndex::Id id : ids) paths.push_back(index.Path(id));
  });
  return paths;
}

std::uint64_t ContentsPage::SelectedBytes() const {
  const std::vector<ArchiveIndex::Id> ids = SelectedIds();
  if (!model_) return 0;
  return model_->index().Read([&](const ArchiveIndex& index) {
    std::uint64_t bytes = 0;
    for (const ArchiveIndex::Id id : ids) bytes += index.IsFolder(id) ? index.BytesBelow(id) : index.Size(id);
    return bytes;
  });
}

std::string ContentsPage::CountsLine() const {
  if (!model_) return {};
  std::string line = model_->index().Read([](const ArchiveIndex& index) {
    // The root counts as an entry but is not shown: 10 entries with 6 files make 3 folders.
    const std::uint64_t folders = index.entries() - 1 - index.files();
    return DescribeContentsCounts(index.files(), folders, index.file_bytes());
  });
  if (model_->filtered()) line += DescribeFilterMatches(model_->matches());
  line += DescribeSelected(SelectedIds().size(), SelectedBytes());
  return line;
}

}  // namespace qvn::qt_shell
