// ContentsView: the tree of an archive's records (ContentsModel), with
// uniform rows so that a million of them scroll as fast as ten. Rows can be
// selected several at a time; Enter or a double click on a file asks for
// it to be opened. A drag of selected rows only asks for them: their
// extraction runs as a job, and the drag goes out once they are ready, if
// the button is still held; until then the mouse neither drags nor selects.
#pragma once

#include <QTreeView>

#include <functional>
#include <memory>

class QMimeData;

namespace qvn::qt_shell {

class ContentsView final : public QTreeView {
  Q_OBJECT

 public:
  explicit ContentsView(QWidget* parent = nullptr);

  // Asked when a drag of the selected rows begins; it answers at once, and
  // calls drag_out later, when their data is ready.
  std::function<void()> drag_requested;
  // Drags `dragged` out of the view while the left button is still held, and
  // returns once it is dropped or given up; false (nothing dragged) when the
  // button was let go meanwhile. Tests stand in for it.
  std::function<bool(std::unique_ptr<QMimeData> dragged)> drag_out;

 signals:
  // Enter, or a double click, on the row `index`.
  void activatedRow(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supported) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A drag was asked for and its data is not ready yet.
  bool drag_waiting_ = false;
};

}  // namespace qvn::qt_shell
