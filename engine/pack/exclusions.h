// Exclusions: the patterns that leave entries out of a pack.
//
// An entry is left out when a pattern matches its name below the folder
// that holds its item, in host form ("proj/build/x.o"), or any tail of that
// name that starts after a separator ("build/x.o", "x.o"), the base name
// among them: so "x.o", "*.o", "build" and "proj/build" all leave x.o out,
// wherever the tree holds it. A folder left out is not walked. The patterns
// are NamePattern's (select/name_pattern.h), whose `*` crosses separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "select/name_pattern.h"

namespace qvn {

class Exclusions {
 public:
  // Compiles `patterns`; every text is a valid pattern.
  explicit Exclusions(const std::vector<std::string>& patterns);

  // Whether the entry named `relative` (its item's base name, then the
  // names below it, joined by the host separator) is left out.
  bool Excludes(std::string_view relative) const;

 private:
  std::vector<NamePattern> patterns_;
};

// The folders and files that version control keeps beside the files it
// tracks (".git", ".svn", "CVS" and the like), as exclusion patterns.
const std::vector<std::string>& VersionControlNames();

}  // namespace qvn
