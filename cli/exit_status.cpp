#include "exit_status.h"

#include <cstdio>

namespace qvn::cli {

std::string AsClause(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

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
