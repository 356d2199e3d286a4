// Printable: one pass over the bytes, deciding per UTF-8 sequence whether
// it is shown or escaped. A backslash's form depends on what is shown after
// it, so the text is built in pieces and each backslash is settled once the
// next piece is known.
#include "printable.h"

#include <cstdint>

namespace qvn {
namespace {

// The length of the valid UTF-8 sequence that starts `text` and the code
// point it holds; 0 when `text` does not start with one (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a value
// above U+10FFFF).
std::size_t DecodeUtf8(std::string_view text, std::uint32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  std::uint32_t least;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, least = 0x80, code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, least = 0x800, code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, least = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < least || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

// Whether the character `code_point` changes the display rather than shows,
// or shows as nothing at all.
bool ControlsDisplay(std::uint32_t code_point) {
  switch (code_point) {
    case 0x00AD:  // soft hyphen
    case 0x061C:  // Arabic letter mark
    case 0x200B:  // zero width space
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0xFEFF:  // zero width no-break space, the byte order mark
      return true;
  }
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) ||
         (code_point >= 0x202A && code_point <= 0x202E) || (code_point >= 0x2066 && code_point <= 0x2069) ||
         (code_point >= 0xE0000 && code_point <= 0xE007F);  // the tag characters
}

void AppendEscaped(std::string_view bytes, std::string& shown) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0x0F];
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  // A backslash seen last, written once the next piece shows whether it
  // would read as the start of an escape.
  bool backslash_waiting = false;
  auto settle_backslash = [&](char next_shown) {
    if (!backslash_waiting) return;
    shown += next_shown == 'x' || next_shown == '\\' ? "\\\\" : "\\";
    backslash_waiting = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text.substr(at), code_point);
    if (length == 0 || ControlsDisplay(code_point)) {
      settle_backslash('\\');
      AppendEscaped(text.substr(at, length == 0 ? 1 : length), shown);
      at += length == 0 ? 1 : length;
      continue;
    }
    settle_backslash(text[at]);
    if (text[at] == '\\') {
      backslash_waiting = true;
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  settle_backslash('\0');
  return shown;
}

}  // namespace qvn
