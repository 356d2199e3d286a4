// ContentsView: the tree of an archive's records (ContentsModel), with
// uniform rows so that a million of them scroll as fast as ten. Rows can be
// selected several at a time; Enter or a double click on a file asks for
// it to be opened, and a drag of selected rows asks the page for its data.
#pragma once

#include <QTreeView>

#include <functional>

class QMimeData;

namespace qvn::qt_shell {

class ContentsView final : public QTreeView {
  Q_OBJECT

 public:
  explicit ContentsView(QWidget* parent = nullptr);

  // Makes the data of a drag of the selected rows; null lets the drag go.
  std::function<QMimeData*()> make_drag_data;

 signals:
  // Enter, or a double click, on the row `index`.
  void activatedRow(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void startDrag(Qt::DropActions supported) override;
};

}  // namespace qvn::qt_shell
