/*
 * Converts between UTF-8 and UTF-16 one code point at a time, and builds from a UTF-8 host path
 * the wide form that escapes MAX_PATH. The converters report no errors: bytes that do not decode
 * become replacement characters, while surrogates pass both ways. The path builder settles the
 * root first, through the system when the path is relative, then resolves dots by name, lets the
 * system judge possible device names, and converts the finished string last.
 */
#include "platform/wide_text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/file_system.h"

namespace qvn {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

void AppendUtf8(std::uint32_t code, std::string& out) {
  const auto byte = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Surrogates take this branch too, so an unpaired 0xD800 becomes ED A0 80.
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

// The code point of the UTF-8 sequence at `text[at]` and its length in
// bytes; length 0 when no well-formed sequence starts there.
std::uint32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::uint32_t code = 0, least = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    length = 0;
    return 0;
  }
  // A sequence cut off by the end of the text gets length 0, which also keeps the loop below from
  // reading past it.
  if (at + length > text.size()) length = 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) length = 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  // Refuses overlong forms, such as C0 80, whose code 0 is below the least 0x80 of its length, and
  // codes past the end of Unicode. Surrogates pass, so that an unpaired one returns to UTF-16
  // unchanged.
  if (code < least || code > 0x10FFFF) length = 0;
  return code;
}

// Whether `name` may be one the system takes for a device in any folder:
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension or trailing spaces.
bool IsDosDeviceName(std::string_view name) {
  // Only the part before the first dot or colon counts: "nul.tar.gz" is tested as "nul".
  name = name.substr(0, name.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

bool HasSystemPrefix(std::string_view path) {
  return path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
         path[3] == '\\';
}

// Whether `path` begins with a drive root ("C:\") or a network share root.
bool HasFullRoot(std::string_view path) {
  const std::size_t root = HostRootLength(path);
  return (root == 3 && path[1] == ':') || (root > 2 && IsHostSeparator(path[0]));
}

}  // namespace

std::wstring FullPathName(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // The size from the first call includes the terminating null and the length from the second does
  // not, so a length not below `needed` means the path outgrew the buffer between the calls.
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(text[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; a surrogate without its
        // partner keeps its own value.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(code, out);
  }
  return out;
}

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    const std::uint32_t code = DecodeUtf8(text, at, length);
    if (length == 0) {
      out.push_back(kReplacement);
      // Moving on by a single byte lets decoding pick up at the next valid sequence; each byte
      // passed over yields its own replacement.
      ++at;
      continue;
    }
    if (code >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
    at += length;
  }
  return out;
}

std::wstring ExtendedWidePath(std::string_view host_path) {
  if (HasSystemPrefix(host_path)) return WideFromUtf8(host_path);
  std::string path(host_path);
  if (!HasFullRoot(path)) {
    // "", "\" and "C:" begin relative paths: the system knows what they stand for.
    const std::size_t root = HostRootLength(path);
    // Only the root and a dot go through the system's legacy rules ("C:notes." asks for "C:."), so
    // the rest of the path keeps its trailing dots and spaces.
    const std::string start = path.substr(0, root) + ".";
    path = JoinHostPath(Utf8FromWide(FullPathName(WideFromUtf8(start))), std::string_view(path).substr(root));
    if (HasSystemPrefix(path) || !HasFullRoot(path)) return WideFromUtf8(path);
  }
  const std::size_t root = HostRootLength(path);
  // The parts are views into `path`, which must stay unchanged until they are appended below.
  std::vector<std::string_view> parts;
  for (std::size_t start = root; start <= path.size();) {
    std::size_t end = start;
    while (end < path.size() && !IsHostSeparator(path[end])) ++end;
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (part == "..") {
      // With nothing left to pop, ".." stays at the root: "C:\..\a" comes out as "C:\a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // Which names are devices depends on the Windows version ("nul.txt" is one
  // before Windows 11): the system's own path rules decide.
  if (!parts.empty() && IsDosDeviceName(parts.back())) {
    std::wstring device = FullPathName(WideFromUtf8(path));
    if (device.starts_with(L"\\\\.\\")) return device;
  }

  // For a share, one of the two leading separators is dropped: "\\server\share" becomes
  // "\\?\UNC\server\share".
  std::string extended = path[1] == ':' ? "\\\\?\\" + path.substr(0, 2) : "\\\\?\\UNC" + path.substr(1, root - 1);
  for (char& c : extended) {
    if (c == '/') c = '\\';
  }
  if (extended.back() != '\\') extended.push_back('\\');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) extended.push_back('\\');
    extended.append(parts[i]);
  }
  return WideFromUtf8(extended);
}

}  // namespace qvn
