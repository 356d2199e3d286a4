/*
 * Encodes folder and file record heads as bytes appended to the caller's string, and judges names:
 * CheckStoredName before writing, which the append functions rely on without checking again, and
 * TestStoredName before a name is used as a path.
 */
#include "format/record_format.h"

namespace qvn {

StoredNameFault CheckStoredName(std::string_view name) {
  if (name.empty()) return StoredNameFault::kEmpty;
  if (name.size() > kMaxStoredNameLength) return StoredNameFault::kTooLong;
  if (name.find('\0') != std::string_view::npos) return StoredNameFault::kHoldsNul;
  return StoredNameFault::kNone;
}

namespace {

void AppendNameField(std::string_view name, std::string& out) {
  // Length 254 gives 255, the most one byte holds; a 255-byte name would wrap to 0.
  out.push_back(static_cast<char>(name.size() + 1));
  out.append(name);
  out.push_back('\0');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void AppendFolderRecord(std::string_view name, std::string& out) {
  out.push_back(static_cast<char>(kFolderTag));
  AppendNameField(name, out);
}

void AppendFileRecordHead(std::string_view name, std::uint64_t size, std::string& out) {
  out.push_back(static_cast<char>(kFileTag));
  AppendNameField(name, out);
  for (std::size_t i = 0; i < kSizeFieldBytes; ++i) {
    // Low byte first, so 0x1234 becomes 34 12 00 00.
    out.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  }
}

NameRefusal TestStoredName(std::string_view name) {
  if (name.empty()) return NameRefusal::kEmpty;
  if (IsSeparator(name.front())) return NameRefusal::kAbsolute;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return NameRefusal::kDrivePrefix;
  std::size_t start = 0;
  // Compares whole components, so "a\..\b" is refused at its second one while "..a" passes.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return NameRefusal::kParentStep;
    start = end + 1;
  }
  return NameRefusal::kNone;
}

}  // namespace qvn
