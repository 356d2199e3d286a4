// NamePattern: a name or a shell-style pattern, matched against names in
// host form (a relative path, components joined by the host's separator).
//
// `*` matches any run of characters, separators included, so "docs/*.txt"
// matches "docs/old/a.txt" too; `?` matches any one character; `[...]` one
// character of a set, with ranges ("[a-z]") and negation by a leading `!`
// or `^`. A `]` first in a set is one of its characters, and a `[` that no
// `]` closes stands for itself. Where the backslash is no separator (POSIX)
// it makes the next character stand for itself. A text without any of
// these wildcards is an exact name: it matches that one name only.
//
// Where a host has two separators (Windows: `\` and `/`), either one in the
// pattern matches either one in the name, and letters are compared without
// regard to ASCII case, as the file system does there. A pattern is taken
// in the form a user types it: repeated separators count as one, and "./"
// components and separators at the end are dropped ("./docs/" is "docs").
//
// The same matcher serves every caller: extraction and listing test whole
// stored names, and a folder member selects everything below it
// (MatchesOrIsBelow); packing's exclusions test base names and stored names
// alike with Matches.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

// How a pattern reads separators and letters.
struct PatternRules {
  bool backslash_separates = false;  // `\` is a separator, not an escape
  bool ignore_case = false;          // ASCII letters match in either case
};

// The host's rules: on Windows both separators and letters in any case.
PatternRules HostPatternRules();

class NamePattern {
 public:
  // Compiles `text`; every text is a valid pattern.
  explicit NamePattern(std::string_view text, PatternRules rules = HostPatternRules());

  // The text as given, for messages.
  const std::string& text() const { return text_; }
  // Whether the text holds a wildcard (`*`, `?`, or a closed `[...]`).
  bool has_wildcards() const { return has_wildcards_; }

  // For a text without wildcards: the one name it matches, as NameKey
  // gives it (separators as `/`, letters folded when case is ignored), so
  // that a hash of keys finds exact members without matching each one.
  std::string ExactKey() const;

  // Whether `name` matches as a whole.
  bool Matches(std::string_view name) const { return Match(name, false); }
  // Whether `name` matches as a whole, or one of the folders above it does
  // ("docs" and "d*" both select "docs/img/logo.png").
  bool MatchesOrIsBelow(std::string_view name) const { return Match(name, true); }

 private:
  struct Token {
    enum class Kind : std::uint8_t { kLiteral, kSeparator, kAnyOne, kAnyRun, kSet };
    Kind kind;
    char literal = 0;      // kLiteral, case-folded when the rules ignore case
    std::size_t set = 0;   // kSet: index into sets_
  };

  bool Match(std::string_view name, bool or_below) const;
  bool MatchesOne(const Token& token, char c) const;
  bool IsSeparator(char c) const { return c == '/' || (rules_.backslash_separates && c == '\\'); }
  char Fold(char c) const;

  std::string text_;
  PatternRules rules_;
  bool has_wildcards_ = false;
  std::vector<Token> tokens_;
  std::vector<std::bitset<256>> sets_;
};

// Writes into `key` the form of `name` that ExactKey gives for the text that
// matches exactly `name` under `rules`: every separator as `/`, letters
// folded when the rules ignore case, nothing else changed (repeated
// separators stay, since a pattern's one separator matches one).
void NameKey(std::string_view name, PatternRules rules, std::string& key);

}  // namespace qvn
