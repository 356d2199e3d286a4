// Host path helpers that need only the host's separators, roots and code
// page hooks, so one definition serves POSIX and Win32 alike.
//
// Separators are changed in host text, before it becomes code-page bytes:
// in a double-byte code page a trail byte may be 0x5C, the backslash, and
// only the text knows which backslashes separate.
#include <algorithm>
#include <cstdint>

#include "platform/file_system.h"

namespace qvn {
namespace {

std::size_t LastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsHostSeparator(path[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string HostParentFolder(std::string_view path) {
  const std::size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return ".";
  return std::string(path.substr(0, std::max(separator, HostRootLength(path))));
}

std::string HostBaseName(std::string_view path) {
  const std::size_t separator = LastSeparator(path);
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::string JoinHostPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || !IsHostSeparator(path.back())) path.push_back(HostSeparator());
  path.append(name);
  return path;
}

std::optional<std::string> StoredNameFromHostPath(std::string_view relative) {
  std::string text(relative);
  std::replace_if(text.begin(), text.end(), IsHostSeparator, '\\');
  return StoredBytesFromHostText(text);
}

std::string HostPathFromStoredName(std::string_view stored) {
  std::string path = HostTextFromStoredBytes(stored);
  std::replace(path.begin(), path.end(), '\\', HostSeparator());
  return path;
}

bool ReadsAsUtf8(std::string_view bytes) {
  bool high = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    high = true;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return high;
}

std::optional<std::string> StoredLinkTargetFromHost(std::string_view target) {
  // Where the backslash is no separator it is part of a name, which a stored
  // target cannot say.
  if (!IsHostSeparator('\\') && target.find('\\') != std::string_view::npos) return std::nullopt;
  return StoredNameFromHostPath(target);
}

std::string HostLinkTargetFromStored(std::string_view stored) { return HostPathFromStoredName(stored); }

}  // namespace qvn
