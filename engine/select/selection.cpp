/*
 * Splits the members in two: those without wildcards go into a hash by key, the others into a list
 * tried in turn. Selects asks both about a record and sets flags in met_, one per member, and
 * Unmatched reads those flags back in the members' order.
 */
#include "select/selection.h"

namespace qvn {
namespace {

constexpr std::size_t kNoMember = static_cast<std::size_t>(-1);

}  // namespace

Selection::Selection(const std::vector<std::string>& members, PatternRules rules)
    : members_(members), rules_(rules), same_key_(members.size(), kNoMember), met_(members.size(), false) {
  std::vector<std::size_t> last_of_key;
  for (std::size_t i = 0; i < members.size(); ++i) {
    NamePattern pattern(members[i], rules);
    if (pattern.has_wildcards()) {
      patterns_.push_back(std::move(pattern));
      pattern_member_.push_back(i);
      continue;
    }
    const auto [it, added] = exact_.try_emplace(pattern.ExactKey(), i);
    if (added) continue;
    // Appended to the end of that key's chain, so members stay in order.
    std::size_t last = it->second;
    while (same_key_[last] != kNoMember) last = same_key_[last];
    // Members "a", "b", "./a": the third also has key "a", so same_key_[0] becomes 2 while the
    // hash keeps pointing at 0.
    same_key_[last] = i;
  }
}

bool Selection::MeetExact(std::string_view key) {
  const auto it = exact_.find(key);
  if (it == exact_.end()) return false;
  // A chain is marked as a whole, so its first flag speaks for all of it and later records skip
  // the walk.
  if (!met_[it->second]) {
    for (std::size_t i = it->second; i != kNoMember; i = same_key_[i]) met_[i] = true;
  }
  return true;
}

bool Selection::Selects(std::string_view name) {
  bool selected = false;
  if (!exact_.empty()) {
    NameKey(name, rules_, key_);
    const std::string_view key(key_);
    // The name itself, and each folder above it: "a/b/c" is looked up as
    // "a", "a/b" and "a/b/c".
    for (std::size_t i = 1; i < key.size(); ++i) {
      // No early exit on a hit: "a/b/c" must mark both "a" and "a/b" as met when both are members.
      if (key[i] == '/' && MeetExact(key.substr(0, i))) selected = true;
    }
    if (MeetExact(key)) selected = true;
  }
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    // Once the record is selected, only members not yet met need a look.
    const std::size_t member = pattern_member_[i];
    if (selected && met_[member]) continue;
    if (patterns_[i].MatchesOrIsBelow(name)) {
      met_[member] = true;
      selected = true;
    }
  }
  return selected;
}

std::vector<std::string> Selection::Unmatched() const {
  std::vector<std::string> unmatched;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (!met_[i]) unmatched.push_back(members_[i]);
  }
  return unmatched;
}

bool IsBelowFolder(std::string_view name, std::string_view folder, PatternRules rules) {
  // The length check also keeps name[folder.size()] in range for the final test.
  if (folder.empty() || name.size() <= folder.size()) return false;
  const auto separator = [&](char c) { return c == '/' || (rules.backslash_separates && c == '\\'); };
  const auto fold = [&](char c) { return rules.ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const char a = name[i], b = folder[i];
    if (separator(a) ? !separator(b) : fold(a) != fold(b)) return false;
  }
  // "a/bc" agrees with folder "a/b" on all three characters and fails only here, on the "c".
  return separator(name[folder.size()]);
}

}  // namespace qvn
