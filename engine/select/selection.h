// Selection: the members a caller asked for, and which of them have met a
// record yet.
//
// Each member is a stored name or a pattern in host form (name_pattern.h).
// A record is selected when its name matches a member or lies below a
// folder whose name does, so a folder member brings its whole tree. The
// selection remembers one flag per member and nothing of the names it was
// shown, so it costs the same whatever the archive holds.
//
// Members without wildcards (a window's selected rows, the names `qvn list`
// printed) are kept in a hash by the one name each matches: a record is
// looked up once by its name and once by each folder above it, so a
// selection of a hundred thousand names costs what one does per record.
// Only members with wildcards are matched one by one, and only when there
// are any.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  // Notes the exact members of key `key` as met; whether there are any.
  bool MeetExact(std::string_view key);

  std::vector<std::string> members_;
  PatternRules rules_;
  // Exact members by key: the first member of that key; same_key_ chains
  // the later members of one key (several texts can name one record).
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> exact_;
  std::vector<std::size_t> same_key_;
  // Members with wildcards, and the member each one is.
  std::vector<NamePattern> patterns_;
  std::vector<std::size_t> pattern_member_;
  std::vector<bool> met_;
  std::string key_;  // the record's key, kept to save an allocation a record
};

// Whether `name` lies below folder `folder`, both host paths relative to
// the same place, compared as `rules` compare names ("a/b/c" is below
// "a/b", "a/bc" is not, nor is "a/b" itself).
bool IsBelowFolder(std::string_view name, std::string_view folder, PatternRules rules = HostPatternRules());

}  // namespace qvn
