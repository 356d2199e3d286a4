// The pattern is compiled once into tokens (a literal character, a
// separator, `?`, `*`, a set) and matched by walking name and tokens
// together, going back to the last `*` on a mismatch: a `*` can absorb any
// run, so only the last one met ever needs to give up a character, and a
// match costs at most the name's length times the pattern's.
#include "select/name_pattern.h"

namespace qvn {

PatternRules HostPatternRules() {
#ifdef _WIN32
  return PatternRules{true, true};
#else
  return PatternRules{false, false};
#endif
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char OtherCase(char c) { return static_cast<char>(c ^ 0x20); }

std::size_t Bit(char c) { return static_cast<unsigned char>(c); }

}  // namespace

char NamePattern::Fold(char c) const {
  return rules_.ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

NamePattern::NamePattern(std::string_view text, PatternRules rules) : text_(text), rules_(rules) {
  using K = Token::Kind;
  const bool escapes = !rules_.backslash_separates;
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (escapes && c == '\\' && i + 1 < text.size()) c = text[++i];
    else if (c == '*') {
      if (tokens.empty() || tokens.back().kind != K::kAnyRun) tokens.push_back(Token{K::kAnyRun});
      has_wildcards_ = true;
      continue;
    } else if (c == '?') {
      tokens.push_back(Token{K::kAnyOne});
      has_wildcards_ = true;
      continue;
    } else if (c == '[') {
      // A set runs to the first `]` after its first character; unclosed, the `[` is literal.
      std::size_t j = i + 1;
      const bool negated = j < text.size() && (text[j] == '!' || text[j] == '^');
      if (negated) ++j;
      std::bitset<256> set;
      bool closed = false;
      for (bool first = true; j < text.size(); first = false) {
        char low = text[j];
        if (low == ']' && !first) {
          closed = true;
          break;
        }
        if (escapes && low == '\\' && j + 1 < text.size()) low = text[++j];
        ++j;
        char high = low;
        if (j + 1 < text.size() && text[j] == '-' && text[j + 1] != ']') {
          high = text[j + 1];
          j += 2;
          if (escapes && high == '\\' && j < text.size()) high = text[j++];
        }
        for (std::size_t b = Bit(low); b <= Bit(high); ++b) set.set(b);
      }
      if (closed) {
        if (rules_.ignore_case) {
          for (std::size_t b = 0; b < 256; ++b) {
            if (set.test(b) && IsAsciiLetter(static_cast<char>(b))) set.set(Bit(OtherCase(static_cast<char>(b))));
          }
        }
        if (rules_.backslash_separates && (set.test('/') || set.test('\\'))) set.set('/').set('\\');
        if (negated) set.flip();
        sets_.push_back(set);
        tokens.push_back(Token{K::kSet, 0, sets_.size() - 1});
        has_wildcards_ = true;
        i = j;
        continue;
      }
    }
    if (IsSeparator(c)) {
      tokens.push_back(Token{K::kSeparator});
    } else {
      tokens.push_back(Token{K::kLiteral, Fold(c)});
    }
  }

  // The name as a user types it: "./" components, repeated separators and
  // separators at the end say nothing about which name is meant.
  auto is = [&](std::size_t i, K kind, char literal = 0) {
    return i < tokens.size() && tokens[i].kind == kind && (kind != K::kLiteral || tokens[i].literal == literal);
  };
  auto dot_component = [&](std::size_t i) {
    return is(i, K::kLiteral, '.') && (i + 1 == tokens.size() || is(i + 1, K::kSeparator));
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool after_separator = !tokens_.empty() && tokens_.back().kind == K::kSeparator;
    const bool at_component_start = tokens_.empty() || after_separator;
    if (is(i, K::kSeparator) && after_separator) continue;
    if (at_component_start && dot_component(i) && i + 1 < tokens.size()) {
      ++i;  // "./" or "/./": the separator too
      continue;
    }
    if (after_separator && dot_component(i)) continue;  // a "/." at the end
    tokens_.push_back(tokens[i]);
  }
  while (tokens_.size() > 1 && tokens_.back().kind == K::kSeparator) tokens_.pop_back();
  if (tokens_.empty()) tokens_ = std::move(tokens);
}

bool NamePattern::MatchesOne(const Token& token, char c) const {
  switch (token.kind) {
    case Token::Kind::kLiteral: return !IsSeparator(c) && Fold(c) == token.literal;
    case Token::Kind::kSeparator: return IsSeparator(c);
    case Token::Kind::kAnyOne: return true;
    case Token::Kind::kSet: return sets_[token.set].test(Bit(c));
    case Token::Kind::kAnyRun: return false;
  }
  return false;
}

std::string NamePattern::ExactKey() const {
  std::string key;
  key.reserve(tokens_.size());
  for (const Token& token : tokens_) key += token.kind == Token::Kind::kSeparator ? '/' : token.literal;
  return key;
}

void NameKey(std::string_view name, PatternRules rules, std::string& key) {
  key.assign(name);
  if (!rules.backslash_separates && !rules.ignore_case) return;
  for (char& c : key) {
    if (c == '\\' && rules.backslash_separates) c = '/';
    else if (rules.ignore_case && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool NamePattern::Match(std::string_view name, bool or_below) const {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t t = 0, n = 0;
  std::size_t star_token = kNone, star_name = 0;
  for (;;) {
    if (t == tokens_.size()) {
      if (n == name.size() || (or_below && n > 0 && IsSeparator(name[n]))) return true;
    } else if (tokens_[t].kind == Token::Kind::kAnyRun) {
      star_token = ++t;
      star_name = n;
      continue;
    } else if (n < name.size() && MatchesOne(tokens_[t], name[n])) {
      ++t;
      ++n;
      continue;
    }
    // A mismatch: the last `*` takes one more character, if there is one.
    if (star_token == kNone || star_name >= name.size()) return false;
    t = star_token;
    n = ++star_name;
  }
}

}  // namespace qvn
