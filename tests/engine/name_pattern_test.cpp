// The one matcher of names and patterns, under the rules of each host.
#include <gtest/gtest.h>

#include "select/name_pattern.h"

namespace qvn {
namespace {

// With both flags off, case counts ("Docs" does not match "docs") and a backslash escapes the
// character after it.
constexpr PatternRules kPosix{false, false};
// With both flags on, the backslash is a separator, so the escape rows of the first table have no
// counterpart under these rules.
constexpr PatternRules kWindows{true, true};

// One row of a table: a pattern, a name and the answers expected from both queries. A row with
// whole true also has or_below true, since a full match satisfies the wider query.
struct Case {
  const char* pattern;
  const char* name;
  bool whole;     // Matches
  // True as well when the pattern matches just a leading folder of the name: "d*s" fails on all of
  // "docs/img", which ends in "g", but matches its folder "docs".
  bool or_below;  // MatchesOrIsBelow
};

// Takes a pointer range, end being one past the last row, so tables of different lengths share one
// loop.
void Check(const Case* begin, const Case* end, PatternRules rules) {
  for (const Case* c = begin; c != end; ++c) {
    const NamePattern pattern(c->pattern, rules);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message names
    // pattern and name because failures in all rows report this same source line.
    EXPECT_EQ(pattern.Matches(c->name), c->whole) << "'" << c->pattern << "' against '" << c->name << "'";
    EXPECT_EQ(pattern.MatchesOrIsBelow(c->name), c->or_below)
        << "'" << c->pattern << "' against '" << c->name << "', or below";
  }
}

TEST(NamePattern, MatchesAsTheShellDoesWithStarCrossingSeparators) {
  // C++ escaping applies before the pattern's own: "\\\\" is two backslashes to the matcher, an
  // escape and the character it protects, so it matches a single one.
  const Case cases[] = {
      // Exact names: the whole name, or a folder above it.
      {"docs", "docs", true, true},
      {"docs", "docs/img/logo.png", false, true},
      {"docs", "docsx", false, false},
      {"docs", "doc", false, false},
      {"docs/img", "docs/img/logo.png", false, true},
      {"img", "docs/img", false, false},
      {"Docs", "docs", false, false},
      // As typed: "./", repeated and final separators say nothing.
      {"./docs/", "docs", true, true},
      {"docs//img/.", "docs/img", true, true},
      {"docs/./img", "docs/img/a", false, true},
      {".", ".", true, true},
      {".hidden", ".hidden", true, true},
      {"..", "..", true, true},
      // `*`: any run, separators included, the empty one too.
      {"*", "a/b/c", true, true},
      {"*.txt", "a.txt", true, true},
      {"*.txt", "docs/old/a.txt", true, true},
      {"*.txt", "a.txt.gz", false, false},
      {"docs/*.txt", "docs/a.txt", true, true},
      {"docs/*.txt", "docs/sub/a.txt", true, true},
      {"docs/*", "docs", false, false},
      {"d*", "docs/img", true, true},
      {"d*s", "docs/img", false, true},
      {"a*b*c", "abc", true, true},
      {"a*b*c", "axxbyybzc", true, true},
      {"a*b*c", "axxcyyb", false, false},
      {"**x", "x", true, true},
      {"*a", "", false, false},
      // `?`: exactly one character, a separator too.
      {"?", "a", true, true},
      {"?", "", false, false},
      {"a?c", "a/c", true, true},
      {"a?c", "ac", false, false},
      {"???", "ab", false, false},
      // Sets: ranges, negation by `!` or `^`, `]` first, an unclosed `[`.
      {"[abc].txt", "b.txt", true, true},
      {"[a-c]x", "cx", true, true},
      {"[a-c]x", "dx", false, false},
      {"[!a-c]x", "dx", true, true},
      {"[^a-c]x", "ax", false, false},
      {"[]a]", "]", true, true},
      {"[!]]", "]", false, false},
      {"[!]]", "a", true, true},
      {"[a-]", "-", true, true},
      {"[c-a]", "b", false, false},
      {"[ab", "[ab", true, true},
      {"[ab", "a", false, false},
      {"x[", "x[", true, true},
      {"v[0-9].[0-9]/*", "v1.2/notes", true, true},
      // The backslash makes the next character stand for itself.
      {"\\*", "*", true, true},
      {"\\*", "a", false, false},
      {"a\\?", "a?", true, true},
      {"[\\]]", "]", true, true},
      {"\\\\", "\\", true, true},
      {"a\\", "a\\", true, true},
  };
  Check(std::begin(cases), std::end(cases), kPosix);
}

TEST(NamePattern, OnWindowsBothSeparatorsMatchAndCaseIsIgnored) {
  // Case folding comes before negation, so "[!a]" rejects "A" too. A separator inside a set
  // matches either kind: "a[/]b" accepts "a\\b".
  const Case cases[] = {
      {"docs\\img", "docs/img", true, true},
      {"docs/img", "docs\\img\\a", false, true},
      {"docs\\*.TXT", "Docs\\Old\\a.txt", true, true},
      {"DOCS", "docs\\x", false, true},
      {"[A-C]x", "bX", true, true},
      {"[!a]", "A", false, false},
      {"a[/]b", "a\\b", true, true},
      {"a\\\\b", "a\\b", true, true},
      {".\\docs\\", "docs", true, true},
  };
  Check(std::begin(cases), std::end(cases), kWindows);
}

TEST(NamePattern, TellsWhetherItHoldsWildcards) {
  // An escaped star and an unclosed "[" are literal text, so neither counts as a wildcard.
  const struct {
    const char* text;
    bool wild;
  } cases[] = {
      {"docs/a.txt", false}, {"*.o", true}, {"a?", true}, {"[ab]", true},
      {"[ab", false},        {"\\*", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NamePattern(c.text, kPosix).has_wildcards(), c.wild) << c.text;
}

}  // namespace
}  // namespace qvn
