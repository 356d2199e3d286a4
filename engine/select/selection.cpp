#include "select/selection.h"

namespace qvn {

Selection::Selection(const std::vector<std::string>& members, PatternRules rules) : met_(members.size(), false) {
  patterns_.reserve(members.size());
  for (const std::string& member : members) patterns_.emplace_back(member, rules);
}

bool Selection::Selects(std::string_view name) {
  bool selected = false;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    // Once the record is selected, only members not yet met need a look.
    if (selected && met_[i]) continue;
    if (patterns_[i].MatchesOrIsBelow(name)) {
      met_[i] = true;
      selected = true;
    }
  }
  return selected;
}

std::vector<std::string> Selection::Unmatched() const {
  std::vector<std::string> unmatched;
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (!met_[i]) unmatched.push_back(patterns_[i].text());
  }
  return unmatched;
}

bool IsBelowFolder(std::string_view name, std::string_view folder, PatternRules rules) {
  if (folder.empty() || name.size() <= folder.size()) return false;
  const auto separator = [&](char c) { return c == '/' || (rules.backslash_separates && c == '\\'); };
  const auto fold = [&](char c) { return rules.ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const char a = name[i], b = folder[i];
    if (separator(a) ? !separator(b) : fold(a) != fold(b)) return false;
  }
  return separator(name[folder.size()]);
}

}  // namespace qvn
