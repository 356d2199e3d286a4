// Host path helpers that need only the host's separators and roots, so one
// definition serves POSIX and Win32 alike.
#include <algorithm>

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

}  // namespace qvn
