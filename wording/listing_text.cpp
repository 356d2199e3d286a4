/*
 * Formats a record's attributes as fixed-width text, putting '?' where a value is absent, so that
 * the columns of a listing stay aligned.
 */
#include "listing_text.h"

#include <cstdio>
#include <ctime>

namespace qvn {

std::string ModeText(char kind, const RecordAttributes& attributes) {
  std::string text(1, kind);
  if (attributes.link) return text + "rwxrwxrwx";  // what a link's own bits always read
  static constexpr char kLetters[] = "rwx";
  // Bits run from the owner's read bit, 8, down to 0, and (8 - bit) % 3 picks the letter: octal
  // 644 gives "rw-r--r--".
  for (int bit = 8; bit >= 0; --bit) {
    const bool set = (attributes.permissions >> bit) & 1u;
    text += !attributes.has_permissions ? '?' : set ? kLetters[(8 - bit) % 3] : '-';
  }
  return text;
}

std::string DateText(const RecordAttributes& attributes) {
  const std::string unknown(16, '?');
  if (!attributes.has_time) return unknown;
  const auto seconds = static_cast<std::time_t>(attributes.modified.seconds);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return unknown;
#else
  if (localtime_r(&seconds, &local) == nullptr) return unknown;
#endif
  // Five ints of up to 11 characters, four separators and the terminator need 60, so even an
  // extreme year fits.
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

}  // namespace qvn
