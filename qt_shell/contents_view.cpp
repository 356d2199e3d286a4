#include "contents_view.h"

#include <QDrag>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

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
  drag_out = [this](std::unique_ptr<QMimeData> dragged) {
    drag_waiting_ = false;
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragged.release());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return true;
  };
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
  if (!drag_requested) return;
  drag_waiting_ = true;
  drag_requested();
}

void ContentsView::mouseMoveEvent(QMouseEvent* event) {
  // While the drag's data is made, moving on would select rows the drag does not carry.
  if (drag_waiting_ && (event->buttons() & Qt::LeftButton)) {
    event->accept();
    return;
  }
  drag_waiting_ = false;
  QTreeView::mouseMoveEvent(event);
}

void ContentsView::mouseReleaseEvent(QMouseEvent* event) {
  // The press began a drag: its release selects nothing, so the rows stay
  // selected for the drag to be taken up again.
  if (drag_waiting_) {
    drag_waiting_ = false;
    setState(NoState);
    event->accept();
    return;
  }
  QTreeView::mouseReleaseEvent(event);
}

}  // namespace qvn::qt_shell
