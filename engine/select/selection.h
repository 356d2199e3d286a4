// Selection: the members a caller asked for, and which of them have met a
// record yet.
//
// Each member is a stored name or a pattern in host form (name_pattern.h).
// A record is selected when its name matches a member or lies below a
// folder whose name does, so a folder member brings its whole tree. The
// selection remembers one flag per member and nothing of the names it was
// shown, so it costs the same whatever the archive holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "select/name_pattern.h"

namespace qvn {

class Selection {
 public:
  // Selects what matches one of `members`; with none, nothing is selected.
  explicit Selection(const std::vector<std::string>& members, PatternRules rules = HostPatternRules());

  // Whether the record named `name` (host form, relative) is selected;
  // every member it matches is noted as met.
  bool Selects(std::string_view name);
  // The members that no record matched so far, as given, in the order given.
  std::vector<std::string> Unmatched() const;

 private:
  std::vector<NamePattern> patterns_;
  std::vector<bool> met_;
};

// Whether `name` lies below folder `folder`, both host paths relative to
// the same place, compared as `rules` compare names ("a/b/c" is below
// "a/b", "a/bc" is not, nor is "a/b" itself).
bool IsBelowFolder(std::string_view name, std::string_view folder, PatternRules rules = HostPatternRules());

}  // namespace qvn
