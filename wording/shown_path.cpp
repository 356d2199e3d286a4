/*
 * Shortens long text by bytes, without splitting a UTF-8 sequence, and escapes only what is left.
 */
#include "shown_path.h"

#include "printable.h"

namespace qvn {
namespace {

// Continuation bytes have 10 as their top two bits.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ShortenInMiddle(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  constexpr std::string_view kGap = "...";
  // For 72 the gap leaves 69: head 34, tail 35. Below 3 the unsigned subtraction would wrap.
  std::size_t head = (most - kGap.size()) / 2;
  // Both cuts then move away from the gap, so the result may be shorter than the limit but never
  // longer.
  std::size_t tail_start = text.size() - (most - kGap.size() - head);
  while (head > 0 && IsUtf8Continuation(text[head])) --head;
  while (tail_start < text.size() && IsUtf8Continuation(text[tail_start])) ++tail_start;
  std::string shortened(text.substr(0, head));
  shortened += kGap;
  shortened += text.substr(tail_start);
  return shortened;
}

std::string ShownPath(std::string_view path) { return Printable(ShortenInMiddle(path, kShownPathChars)); }

}  // namespace qvn
