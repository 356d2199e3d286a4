#include "pack/total_size.h"

#include "format/record_format.h"
#include "pack/exclusions.h"
#include "pack/walked_folders.h"

namespace qvn {
namespace {

// Walks as the packer does: each folder opened through the one above it,
// so that a deep chain of links resolves one link at a time, never as a
// path the system would refuse to follow so far.
class SizeWalk {
 public:
  explicit SizeWalk(const PackOptions& options)
      : options_(options), fs_(FileSystemOf(options)), exclusions_(options.exclusions) {}

  // Adds the bytes under the dropped item at `item` to the total. The item
  // is measured as the packer packs it: whole, even when it was measured before.
  void AddItem(const std::string& item) {
    walked_.Clear();
    item_root_ = item.size() - HostBaseName(item).size();
    if (CancelRequested(options_) || Excluded(item)) return;
    PathInfo info;
    if (!fs_.LookUp(item, info).ok()) return;
    if (info.kind == EntryKind::kFile) {
      AddFile(info);
      return;
    }
    if (info.kind != EntryKind::kFolder) return;
    std::unique_ptr<Folder> folder;
    if (fs_.OpenFolder(item, folder, info).ok()) AddFolder(*folder, item, info);
  }

  std::uint64_t total() const { return total_; }

 private:
  bool Excluded(const std::string& path) const {
    return exclusions_.Excludes(std::string_view(path).substr(item_root_));
  }

  void AddFile(const PathInfo& info) {
    if (info.size <= kMaxStoredFileSize) total_ += info.size;
  }

  // Adds the bytes inside the open `folder` at `path`, unless it was walked
  // already (a loop leads back to a folder on the way down, walked too).
  void AddFolder(Folder& folder, const std::string& path, const PathInfo& info) {
    std::string first_name;
    if (!walked_.Enter(info.identity, {}, first_name)) return;
    std::vector<FolderEntry> entries;
    if (!folder.List(entries).ok()) return;
    for (const FolderEntry& entry : entries) {
      if (CancelRequested(options_)) return;
      const std::string child_path = JoinHostPath(path, entry.name);
      if (entry.kind == ListedKind::kOther || Excluded(child_path)) continue;
      PathInfo child;
      if (entry.kind == ListedKind::kFolder || entry.kind == ListedKind::kUnknown) {
        std::unique_ptr<Folder> opened;
        if (folder.OpenFolder(entry.name, opened, child).ok()) {
          AddFolder(*opened, child_path, child);
          continue;
        }
        if (entry.kind == ListedKind::kFolder) continue;
      }
      if (folder.LookUp(entry.name, child).ok() && child.kind == EntryKind::kFile) AddFile(child);
    }
  }

  const PackOptions& options_;
  FileSystem& fs_;
  Exclusions exclusions_;
  std::size_t item_root_ = 0;  // bytes of the item's path before its base name
  WalkedFolders walked_;       // the folders of the item being measured
  std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t TotalFileBytes(const std::vector<std::string>& items, const PackOptions& options) {
  SizeWalk walk(options);
  for (const std::string& item : items) walk.AddItem(item);
  return walk.total();
}

}  // namespace qvn
