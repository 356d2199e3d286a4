/*
 * Compiles the patterns once, then tests a name against them all, dropping its leading component
 * after each round without a match. A fixed list of version control names is offered as ready-made
 * patterns.
 */
#include "pack/exclusions.h"

#include "platform/file_system.h"

namespace qvn {

Exclusions::Exclusions(const std::vector<std::string>& patterns) {
  patterns_.reserve(patterns.size());
  for (const std::string& pattern : patterns) patterns_.emplace_back(pattern);
}

bool Exclusions::Excludes(std::string_view relative) const {
  if (patterns_.empty()) return false;
  for (std::size_t start = 0;;) {
    // For "proj/build/x.o", start is 0, 5 and then 11, which gives the tails "proj/build/x.o",
    // "build/x.o" and "x.o".
    const std::string_view tail = relative.substr(start);
    for (const NamePattern& pattern : patterns_) {
      if (pattern.Matches(tail)) return true;
    }
    std::size_t next = start;
    while (next < relative.size() && !IsHostSeparator(relative[next])) ++next;
    // No separator is left, so the tail just tested was the last. After a trailing separator,
    // start equals size(), which substr accepts, and an empty tail is tested.
    if (next >= relative.size()) return false;
    start = next + 1;
  }
}

const std::vector<std::string>& VersionControlNames() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> names = {
      ".git", ".gitignore", ".gitattributes", ".gitmodules",  // Git
      ".hg", ".hgignore", ".hgtags", ".hgsub", ".hgsubstate",  // Mercurial
      ".svn",                                                  // Subversion
      "CVS", ".cvsignore",                                     // CVS
      ".bzr", ".bzrignore", ".bzrtags",                        // Bazaar
      "_darcs",                                                // Darcs
      "RCS", "SCCS",                                           // RCS, SCCS
      ".fslckout", "_FOSSIL_",                                 // Fossil
      ".pijul",                                                // Pijul
      ".jj",                                                   // Jujutsu
  };
  return names;
}

}  // namespace qvn
