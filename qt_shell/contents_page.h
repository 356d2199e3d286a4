// ContentsPage: the window's page for one archive's contents: a filter box
// (Ctrl+F), the tree of records, and a line under it saying where a read
// that did not reach the end ended.
//
// The page is shown as soon as a read starts, over an index the worker
// fills: a timer takes the new records in as rows every kRefreshMs, so the
// first rows show while the rest are read, and the window's thread does a
// little work a tick, never the whole archive at once. The counts line (the
// window's hint) comes from here: the archive's counts, how many rows match
// the filter, and the selection's count and size.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contents_model.h"
#include "index/shared_index.h"
#include "read/read_outcome.h"

class QLabel;
class QLineEdit;

namespace qvn::qt_shell {

class ContentsView;

class ContentsPage final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRefreshMs = 100;

  explicit ContentsPage(QWidget* parent = nullptr);

  // Shows `index`; while `reading`, its new records are taken in on a timer
  // until Finish.
  void Show(std::shared_ptr<const SharedIndex> index, bool reading);
  // The read has ended as `read` says: the last records are taken in, the
  // sort (if any) is applied to them, and the line under the rows says how
  // it ended.
  void Finish(const ReadOutcome& read);
  // Shows nothing, and lets the index go.
  void Clear();

  ContentsView* view() const { return view_; }
  ContentsModel* model() const { return model_.get(); }
  bool reading() const { return refresh_.isActive(); }

  // The counts line: counts, matches and selection.
  std::string CountsLine() const;
  // The entries of the selected rows, in stream order (by Id).
  std::vector<ArchiveIndex::Id> SelectedIds() const;
  // Their paths in host form, in the same order.
  std::vector<std::string> SelectedPaths() const;
  // The bytes of the selected rows' files, folders' trees included, and their number.
  std::uint64_t SelectedBytes() const;

 signals:
  // The counts line changed (rows came, the filter or the selection changed).
  void countsChanged();
  // Enter or a double click on a file's row.
  void openRequested(ArchiveIndex::Id id);

 private:
  void Refresh();
  // Shows the Modified column once a record read carries a time, hides it otherwise.
  void ShowDatesWhereKept();
  void ApplyFilter();

  QLineEdit* filter_ = nullptr;
  ContentsView* view_ = nullptr;
  QLabel* ends_ = nullptr;
  std::unique_ptr<ContentsModel> model_;
  QTimer refresh_;
  QTimer filter_delay_;  // a filter is applied once typing pauses
};

}  // namespace qvn::qt_shell
