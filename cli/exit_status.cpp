/*
 * Writes each problem to standard error with one fprintf call.
 */
#include "exit_status.h"

#include <cstdio>

namespace qvn::cli {

void PrintProblem(const std::string& path, const std::string& reason) {
  // Path and reason are arguments, not format, so a % prints literally.
  std::fprintf(stderr, "qvn: %s: %s\n", Printable(path).c_str(), Printable(reason).c_str());
}

void PrintProblem(const std::string& message) { std::fprintf(stderr, "qvn: %s\n", Printable(message).c_str()); }

}  // namespace qvn::cli
