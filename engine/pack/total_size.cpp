#include "pack/total_size.h"

#include <algorithm>

#include "format/record_format.h"
#include "pack/exclusions.h"

namespace qvn {
namespace {

class SizeWalk {
 public:
  explicit SizeWalk(const PackOptions& options)
      : options_(options), fs_(FileSystemOf(options)), exclusions_(options.exclusions) {}

  // Adds the bytes under the dropped item at `item` to the total.
  void AddItem(const std::string& item) {
    item_root_ = item.size() - HostBaseName(item).size();
    Add(item);
  }

  std::uint64_t total() const { return total_; }

 private:
  // Adds the bytes under `path`, inside the item being walked, to the total.
  void Add(const std::string& path) {
    if (CancelRequested(options_)) return;
    if (exclusions_.Excludes(std::string_view(path).substr(item_root_))) return;
    PathInfo info;
    if (!fs_.LookUp(path, info).ok()) return;
    if (info.kind == EntryKind::kFile) {
      if (info.size <= kMaxStoredFileSize) total_ += info.size;
      return;
    }
    if (info.kind != EntryKind::kFolder) return;
    const bool on_walk_path = std::any_of(walk_path_.begin(), walk_path_.end(),
                                          [&](const FileIdentity& id) { return id.SameAs(info.identity); });
    if (on_walk_path) return;
    std::vector<std::string> names;
    if (!fs_.ListFolder(path, names).ok()) return;
    walk_path_.push_back(info.identity);
    for (const std::string& name : names) {
      if (name != "." && name != "..") Add(JoinHostPath(path, name));
    }
    walk_path_.pop_back();
  }

  const PackOptions& options_;
  FileSystem& fs_;
  Exclusions exclusions_;
  std::size_t item_root_ = 0;  // bytes of the item's path before its base name
  std::vector<FileIdentity> walk_path_;  // the folders from the item down to the one being listed
  std::uint64_t total_ = 0;
};

}  // namespace

std::uint64_t TotalFileBytes(const std::vector<std::string>& items, const PackOptions& options) {
  SizeWalk walk(options);
  for (const std::string& item : items) walk.AddItem(item);
  return walk.total();
}

}  // namespace qvn
