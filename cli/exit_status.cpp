#include "exit_status.h"

#include <cstdio>

namespace qvn::cli {

std::string AsClause(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

void PrintProblem(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qvn: %s: %s\n", path.c_str(), reason.c_str());
}

void PrintProblem(const std::string& message) { std::fprintf(stderr, "qvn: %s\n", message.c_str()); }

}  // namespace qvn::cli
