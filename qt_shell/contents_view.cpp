#include "contents_view.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

namespace qvn::qt_shell {

ContentsView::ContentsView(QWidget* parent) : QTreeView(parent) {
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  setSortingEnabled(false);  // the page turns it on once a model is set, so nothing sorts before a click
  setAllColumnsShowFocus(true);
  header()->setStretchLastSection(false);
  // A double click opens a folder's row in the tree, and a file with its application.
  setExpandsOnDoubleClick(true);
  connect(this, &QTreeView::doubleClicked, this, &ContentsView::activatedRow);
}

void ContentsView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
      event->modifiers() == Qt::NoModifier) {
    emit activatedRow(currentIndex());
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ContentsView::startDrag(Qt::DropActions) {
  if (!make_drag_data) return;
  QMimeData* dragged = make_drag_data();
  if (dragged == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(dragged);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace qvn::qt_shell
