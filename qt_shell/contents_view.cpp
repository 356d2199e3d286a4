#include "contents_view.h"

#include <QHeaderView>

#include <algorithm>

#include "printable.h"
#include "amounts.h"
#include "window_text.h"

namespace qvn::qt_shell {

ContentsView::ContentsView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(3);
  setHeaderLabels({tr("Name"), tr("Kind"), tr("Size")});
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setStretchLastSection(false);
  headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
}

void ContentsView::Show(const ArchiveContents& contents) {
  clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(contents.entries.size()));
  for (const ContentsEntry& entry : contents.entries) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, QString::fromStdString(Printable(entry.name)));
    row->setData(0, kNameRole, QByteArray::fromStdString(entry.name));
    row->setText(1, QString::fromStdString(DescribeEntryKind(entry)));
    if (!entry.is_folder) row->setText(2, QString::fromStdString(HumanBytes(entry.size)));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    rows.push_back(row);
  }
  addTopLevelItems(rows);
  resizeColumnToContents(1);
  resizeColumnToContents(2);
}

std::vector<std::string> ContentsView::SelectedNames() const {
  std::vector<int> indexes;
  for (const QModelIndex& index : selectionModel()->selectedRows()) indexes.push_back(index.row());
  std::sort(indexes.begin(), indexes.end());
  std::vector<std::string> names;
  for (int index : indexes) names.push_back(topLevelItem(index)->data(0, kNameRole).toByteArray().toStdString());
  return names;
}

}  // namespace qvn::qt_shell
