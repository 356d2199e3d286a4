/*
 * Resolves typed items to full paths and keeps both forms at the same index, so a reported path
 * that starts with a full form can be shown with the typed one.
 */
#include "item_paths.h"

#include "platform/file_system.h"

namespace qvn::cli {

// With "/home/u" as current folder, "../x/./y/" leaves the parts home, x, y and gives "/home/x/y".
std::string FullItemPath(const std::string& item, const std::string& current_folder) {
  const std::string joined = IsAbsoluteHostPath(item) ? item : JoinHostPath(current_folder, item);
  const std::size_t root = HostRootLength(joined);
  std::vector<std::string> parts;
  std::size_t start = root;
  while (start <= joined.size()) {
    std::size_t end = start;
    while (end < joined.size() && !IsHostSeparator(joined[end])) ++end;
    const std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // With no part left, ".." is dropped, so the path never climbs above its root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full = joined.substr(0, root);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full.push_back(HostSeparator());
    full += parts[i];
  }
  return full;
}

ItemPaths::ItemPaths(const std::vector<std::string>& typed, const std::string& current_folder) : typed_(typed) {
  for (const std::string& item : typed) full_.push_back(FullItemPath(item, current_folder));
}

std::string ItemPaths::Display(const std::string& path) const {
  for (std::size_t i = 0; i < full_.size(); ++i) {
    const std::string& full = full_[i];
    if (path.compare(0, full.size(), full) != 0) continue;
    // The prefix must end at a component boundary, or "docs" would also claim "docs2/a".
    if (path.size() != full.size() && !IsHostSeparator(path[full.size()])) continue;
    std::string shown = typed_[i];
    while (shown.size() > 1 && IsHostSeparator(shown.back())) shown.pop_back();
    return shown + path.substr(full.size());
  }
  return path;
}

}  // namespace qvn::cli
