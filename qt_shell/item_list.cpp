#include "item_list.h"

#include <QMetaObject>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_system.h"
#include "printable.h"
#include "window_services.h"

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

struct ItemList::Lookups {
  std::mutex mutex;
  ItemList* list = nullptr;  // null once the list is gone
  std::vector<std::pair<std::uint64_t, bool>> answers;  // (row id, found) not yet taken by the list
};

ItemList::ItemList(QWidget* parent) : QListWidget(parent), lookups_(std::make_shared<Lookups>()) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  lookups_->list = this;
}

ItemList::~ItemList() {
  const std::lock_guard lock(lookups_->mutex);
  lookups_->list = nullptr;
}

void ItemList::AddPaths(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::uint64_t, std::string>> batch;
  batch.reserve(paths.size());
  for (const std::string& path : paths) {
    auto* row = new QListWidgetItem(QString::fromStdString(Printable(path)));
    row->setData(kPathRole, QByteArray::fromStdString(path));
    addItem(row);
    const std::uint64_t id = next_id_++;
    pending_.emplace(id, QPersistentModelIndex(indexFromItem(row)));
    batch.emplace_back(id, path);
  }
  if (batch.empty()) return;
  // The thread is not joined: a look-up on a stalled mount may outlast the
  // window, and the answers find the list through `lookups`, or nothing.
  try {
    std::thread([lookups = lookups_, batch = std::move(batch), look_up = Services().look_up_item] {
      for (const auto& [id, path] : batch) {
        const bool found = look_up(path);
        const std::lock_guard lock(lookups->mutex);
        if (lookups->list == nullptr) return;
        // The answers go through `lookups`, under its lock, and only a call
        // by name is queued (Qt drops it if the list is destroyed first): what
        // the list reads is handed over by a lock of ours, not by Qt's queue.
        const bool first = lookups->answers.empty();
        lookups->answers.emplace_back(id, found);
        if (first) QMetaObject::invokeMethod(lookups->list, "TakeAnswers", Qt::QueuedConnection);
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the rows stay unmarked, and are packed as any.
  }
}

void ItemList::TakeAnswers() {
  std::vector<std::pair<std::uint64_t, bool>> answers;
  {
    const std::lock_guard lock(lookups_->mutex);
    answers.swap(lookups_->answers);
  }
  for (const auto& [id, found] : answers) Answer(id, found);
}

void ItemList::Answer(std::uint64_t id, bool found) {
  const auto pending = pending_.find(id);
  if (pending == pending_.end()) return;
  const QPersistentModelIndex index = pending->second;
  pending_.erase(pending);
  QListWidgetItem* row = index.isValid() ? itemFromIndex(index) : nullptr;
  if (row == nullptr || found) return;  // removed meanwhile, or there
  row->setData(kMissingRole, true);
  row->setText(row->text() + kMissingMark);
  row->setToolTip(tr("Not found when it was added"));
  row->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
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
