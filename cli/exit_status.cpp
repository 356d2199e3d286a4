#include "exit_status.h"

#include <cstdio>

namespace qvn::cli {

std::string Printable(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

void PrintProblem(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qvn: %s: %s\n", Printable(path).c_str(), Printable(reason).c_str());
}

void PrintProblem(const std::string& message) { std::fprintf(stderr, "qvn: %s\n", message.c_str()); }

}  // namespace qvn::cli
