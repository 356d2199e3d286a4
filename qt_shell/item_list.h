// The item list: the paths that Pack packs, one row each, in the order
// they came (drops, Add..., the command line), duplicates allowed.
//
// A row keeps its path as the exact bytes the system gave and shows it
// Printable; a path that did not exist when it was added is marked so, and
// is still packed (the box after Pack names it). A row is shown at once:
// its path is looked up on a thread of its own, since a stalled network
// mount can keep a look-up waiting for minutes, and the row is marked when
// the answer comes. An answer for a row removed meanwhile, or for a list
// that is gone, goes nowhere. Rows can be removed (the
// Delete key, the context menu) and the list cleared; the window forbids
// both while a Pack runs, so a row's index stays the packer's item index.
#pragma once

#include <QListWidget>

#include <QPersistentModelIndex>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QMimeData;

namespace qvn::qt_shell {

// What a drop holds: the local paths in its order, and how many of its
// URLs are something else (the first of them kept for the hint line).
struct DroppedItems {
  std::vector<std::string> paths;
  std::size_t refused = 0;
  std::string first_refused;
  bool has_urls = false;  // false for a drop of text, an image...
};

// Reads the text/uri-list of `data`. A file URL of this host (no host
// name, or "localhost") is a local path, decoded to its exact bytes, with
// any separator at its end dropped; every other URL is refused.
DroppedItems ReadDrop(const QMimeData& data);

class ItemList final : public QListWidget {
  Q_OBJECT

 public:
  // The roles of a row: its path's bytes, and whether it was missing when added.
  static constexpr int kPathRole = Qt::UserRole;
  static constexpr int kMissingRole = Qt::UserRole + 1;

  explicit ItemList(QWidget* parent = nullptr);
  // Answers still coming for this list go nowhere.
  ~ItemList() override;

  // Adds a row for each of `paths`, at the end, at once, and looks them up
  // off the window's thread (Services().look_up_item), marking those not
  // found when the answer comes.
  void AddPaths(const std::vector<std::string>& paths);
  // Every row's path, in row order.
  std::vector<std::string> Paths() const;
  // Removes the selected rows.
  void RemoveSelected();

 private:
  // What the look-up threads share with the list: the list while it lives.
  struct Lookups;

  // Marks the rows whose look-ups have answered since the last call.
  Q_INVOKABLE void TakeAnswers();
  // The look-up of row `id` has answered: nothing stands at its path unless `found`.
  void Answer(std::uint64_t id, bool found);

  std::shared_ptr<Lookups> lookups_;
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, QPersistentModelIndex> pending_;  // rows whose look-up has not answered
};

}  // namespace qvn::qt_shell
