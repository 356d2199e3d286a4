#include "platform/temporary_name.h"

#include <algorithm>
#include <cstdio>

#include "platform/file_system.h"

namespace qvn {
namespace {

constexpr std::size_t kDigits = 12;
constexpr std::string_view kEnd = ".part";
// Leaves room for the mark and the suffix within a folder's 255-byte names.
constexpr std::size_t kMaxStemLength = 200;

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string TemporaryNamePrefix(std::string_view final_path, char mark) {
  std::string base = HostBaseName(final_path);
  if (base.size() > kMaxStemLength) {
    // Cut before a character, never inside one: Win32 names must stay valid UTF-8.
    std::size_t cut = kMaxStemLength;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return JoinHostPath(HostParentFolder(final_path), std::string(1, mark) + base + ".");
}

std::string TemporaryName(std::string_view prefix, std::uint64_t number) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%012llx", static_cast<unsigned long long>(number & 0xFFFFFFFFFFFFull));
  std::string name(prefix);
  name += digits;
  name += kEnd;
  return name;
}

bool IsTemporaryName(std::string_view path, std::string_view prefix) {
  if (path.size() != prefix.size() + kDigits + kEnd.size() || !path.starts_with(prefix) || !path.ends_with(kEnd)) {
    return false;
  }
  const std::string_view digits = path.substr(prefix.size(), kDigits);
  return std::all_of(digits.begin(), digits.end(), IsLowerHexDigit);
}

}  // namespace qvn
