#include "item_list.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "platform/file_system.h"
#include "printable.h"

namespace qvn::qt_shell {
namespace {

constexpr char kMissingMark[] = "  (not found)";

}  // namespace

DroppedItems ReadDrop(const QMimeData& data) {
  DroppedItems dropped;
  dropped.has_urls = data.hasUrls();
  for (const QUrl& url : data.urls()) {
    const bool local = url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
    if (!local) {
      if (dropped.refused++ == 0) dropped.first_refused = url.toDisplayString().toStdString();
      continue;
    }
    // The path's exact bytes, whatever their encoding.
    std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    while (path.size() > HostRootLength(path) && IsHostSeparator(path.back())) path.pop_back();
    dropped.paths.push_back(std::move(path));
  }
  return dropped;
}

ItemList::ItemList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
}

void ItemList::AddPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    auto* row = new QListWidgetItem(QString::fromStdString(Printable(path)));
    row->setData(kPathRole, QByteArray::fromStdString(path));
    if (!SomethingStandsAt(HostFileSystem(), path)) {
      row->setData(kMissingRole, true);
      row->setText(row->text() + kMissingMark);
      row->setToolTip(tr("Not found when it was added"));
      row->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    }
    addItem(row);
  }
}

std::vector<std::string> ItemList::Paths() const {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count()));
  for (int i = 0; i < count(); ++i) paths.push_back(item(i)->data(kPathRole).toByteArray().toStdString());
  return paths;
}

void ItemList::RemoveSelected() {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(index.row());
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) delete takeItem(row);
}

}  // namespace qvn::qt_shell
