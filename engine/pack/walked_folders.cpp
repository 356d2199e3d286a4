// WalkedFolders: a hash map from (volume, index) to the first name.
#include "pack/walked_folders.h"

namespace qvn {

bool WalkedFolders::Enter(const FileIdentity& identity, const std::string& name, std::string& first_name) {
  if (!identity.known) return true;
  const auto [at, added] = names_.try_emplace(Key{identity.volume, identity.index}, name);
  if (!added) first_name = at->second;
  return added;
}

}  // namespace qvn
