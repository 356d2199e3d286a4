// The contents view: what an archive holds, one row per record in stream
// order, with its stored name (Printable), its kind and its size. Rows can
// be selected, several at a time, for Extract selected.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

#include "archive_contents.h"

namespace qvn::qt_shell {

class ContentsView final : public QTreeWidget {
  Q_OBJECT

 public:
  // The role of a row's stored name (host form, exact bytes) in its first column.
  static constexpr int kNameRole = Qt::UserRole;

  explicit ContentsView(QWidget* parent = nullptr);

  // Shows the records of `contents`, none selected.
  void Show(const ArchiveContents& contents);
  // The stored names (host form) of the selected rows, in stream order.
  std::vector<std::string> SelectedNames() const;
};

}  // namespace qvn::qt_shell
