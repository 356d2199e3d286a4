// Turning the items a user typed into the full paths the packer takes, and
// the packer's paths back into what the user typed, for messages.
#pragma once

#include <string>
#include <vector>

namespace qvn::cli {

// `item` as a full path: joined to `current_folder` when relative, with "."
// and ".." components resolved by name and trailing separators dropped, so
// that "docs/" and "./docs" both name the folder docs.
std::string FullItemPath(const std::string& item, const std::string& current_folder);

class ItemPaths {
 public:
  ItemPaths(const std::vector<std::string>& typed, const std::string& current_folder);
  const std::vector<std::string>& full() const { return full_; }
  // A path the packer reported, shown relative to the item the user typed.
  std::string Display(const std::string& path) const;

 private:
  std::vector<std::string> typed_;
  std::vector<std::string> full_;
};

}  // namespace qvn::cli
