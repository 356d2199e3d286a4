// How a path is cut to fit a line: a long path keeps its head and its
// tail, which say most about it, and loses its middle. The problem box,
// the hint lines and the questions of both windows cut paths this way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qvn {

// A path in a hint line or a question keeps at most this much of itself.
inline constexpr std::size_t kShownPathChars = 72;

// `text` when it has at most `most` characters (`most` at least 5), else
// its head, "..." and its tail, `most` characters in all; a UTF-8
// sequence is never split.
std::string ShortenInMiddle(std::string_view text, std::size_t most);

// `path` as a hint line or a question shows it: cut to kShownPathChars,
// then made Printable.
std::string ShownPath(std::string_view path);

}  // namespace qvn
