// The folders a walk has entered, by identity, so that a folder met again
// (through a symbolic link, a junction or a second mount) is not walked a
// second time. Without it, a few folders whose links point at each other
// make a tree that doubles with every level: sixty of them hold 2^60 paths.
//
// The packer and the measuring walk of total_size.h keep one set for each
// dropped item: an item dropped twice is packed twice, as asked, but within
// one item every folder is walked once. Memory: one entry per distinct
// folder, with the name it was first walked under.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/file_system.h"

namespace qvn {

class WalkedFolders {
 public:
  // Notes the folder `identity` as walked under `name` and returns true; or,
  // when it was walked before, returns false and leaves the name it was
  // walked under in `first_name`. An unknown identity is never noted.
  bool Enter(const FileIdentity& identity, const std::string& name, std::string& first_name);

  // Forgets every folder: the walk of the next item starts.
  void Clear() { names_.clear(); }

 private:
  struct Key {
    std::uint64_t volume;
    std::uint64_t index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<std::uint64_t>()(key.index) ^ (std::hash<std::uint64_t>()(key.volume) * 0x9E3779B97F4A7C15ull);
    }
  };
  std::unordered_map<Key, std::string, KeyHash> names_;
};

}  // namespace qvn
