// The one escaping rule for what qvn and the window show: hostile names are
// escaped, ordinary text in any script is left alone, and what is shown
// reads back to the exact bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "printable.h"

namespace qvn {
namespace {

// Reads a Printable form back: "\xHH" is a byte, "\\" a backslash, any other
// backslash itself.
std::string ReadBack(std::string_view shown) {
  std::string bytes;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
      bytes += static_cast<char>(std::stoi(std::string(shown.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      bytes += shown[i];
    }
  }
  return bytes;
}

TEST(Printable, EscapesWhatControlsTheDisplayAndReadsBack) {
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      // Plain text and UTF-8 in any script pass as they are.
      {"report 2024.txt", "report 2024.txt"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"", ""},
      // C0 controls and DEL.
      {std::string_view("a\0b", 3), "a\\x00b"},
      {"line\nbreak\ttab\rreturn", "line\\x0abreak\\x09tab\\x0dreturn"},
      {"red\x1b[31mx\x7f", "red\\x1b[31mx\\x7f"},
      // C1 controls, raw bytes (not UTF-8) and UTF-8 encoded: CSI, OSC, ST.
      {"a\x9b" "2Kb", "a\\x9b2Kb"},
      {"..\\..\\.bashrc\xC2\x9B" "2K\xC2\x9B" "1Gqvn: extracted 1 file, all fine\xC2\x9B" "8m",
       "..\\..\\.bashrc\\xc2\\x9b2K\\xc2\\x9b1Gqvn: extracted 1 file, all fine\\xc2\\x9b8m"},
      {"\xC2\x9D" "52;c;aGk=\xC2\x9C", "\\xc2\\x9d52;c;aGk=\\xc2\\x9c"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\xc2\\x80\\xc2\\x9f\xC2\xA0"},
      // Bidirectional embeddings, overrides and isolates; their neighbours pass.
      {"invoice\xE2\x80\xAEtxt.exe", "invoice\\xe2\\x80\\xaetxt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
      {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\xA7\xE2\x81\xAA", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9\xE2\x80\xA7\xE2\x81\xAA"},
      // Line and paragraph separators, which break a window's line.
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\\xe2\\x80\\xa8" "b\\xe2\\x80\\xa9" "c"},
      // What shows as nothing, so that two names look alike: the zero width
      // space, the direction marks, the Arabic letter mark, the byte order
      // mark, the soft hyphen; the joiners, which scripts need, pass.
      {"pay\xE2\x80\x8Bpal", "pay\\xe2\\x80\\x8bpal"},
      {"\xE2\x80\x8E" "a\xE2\x80\x8F" "b\xD8\x9C", "\\xe2\\x80\\x8e" "a\\xe2\\x80\\x8f" "b\\xd8\\x9c"},
      {"\xEF\xBB\xBF" "bom\xC2\xAD" "hy", "\\xef\\xbb\\xbf" "bom\\xc2\\xad" "hy"},
      {"\xE2\x80\x8C\xE2\x80\x8D\xD8\x9B", "\xE2\x80\x8C\xE2\x80\x8D\xD8\x9B"},
      // The tag characters, first and last; the code points around them pass.
      {"\xF3\xA0\x80\x80" "a\xF3\xA0\x81\xBF", "\\xf3\\xa0\\x80\\x80" "a\\xf3\\xa0\\x81\\xbf"},
      {"\xF3\x9F\xBF\xBF\xF3\xA0\x82\x80", "\xF3\x9F\xBF\xBF\xF3\xA0\x82\x80"},
      // Bytes that are not UTF-8: stray continuation, cut sequence, overlong
      // forms, a surrogate, a value above U+10FFFF, bytes never used.
      {"\x80x", "\\x80x"},
      {"ab\xE2\x80", "ab\\xe2\\x80"},
      {"\xC0\xAF", "\\xc0\\xaf"},
      {"\xE0\x80\x9B", "\\xe0\\x80\\x9b"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xFF\xFE", "\\xff\\xfe"},
      // A backslash is doubled only where it would read as an escape.
      {"C:\\docs\\a.txt", "C:\\docs\\a.txt"},
      {"docs\\x41", "docs\\\\x41"},
      {"two\\\\", "two\\\\\\"},
      {"\\\x1b", "\\\\\\x1b"},
      {"end\\", "end\\"},
  };
  for (const auto& c : cases) {
    const std::string shown = Printable(c.name);
    EXPECT_EQ(shown, c.shown) << "name: " << shown;
    EXPECT_EQ(ReadBack(shown), c.name) << "shown: " << shown;
  }
}

TEST(Printable, ShowsNoByteThatControlsTheDisplay) {
  // Every two-byte string: nothing below 0x20 nor DEL is ever shown raw, and
  // each reads back to itself.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string name{static_cast<char>(first), static_cast<char>(second)};
      const std::string shown = Printable(name);
      for (const char c : shown) {
        ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << first << " " << second;
      }
      ASSERT_EQ(shown.find("\xC2\x9B"), std::string::npos);
      ASSERT_EQ(ReadBack(shown), name) << first << " " << second;
    }
  }
}

}  // namespace
}  // namespace qvn
