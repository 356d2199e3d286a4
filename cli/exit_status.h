// The exit statuses of qvn, and the one place that prints a problem.
#pragma once

#include <string>
#include <string_view>

namespace qvn::cli {

enum ExitStatus : int {
  kExitDone = 0,        // everything asked was done
  kExitIncomplete = 1,  // done, but something was left out, refused or damaged
  kExitNothingDone = 2, // usage error, archive cannot be opened or created, not an archive
};

// `name` with control characters written as \xHH, so that a name from an
// archive cannot move the cursor or recolour the terminal it is shown on.
std::string Printable(std::string_view name);

// Prints "qvn: PATH: reason" on standard error, the path made Printable.
void PrintProblem(const std::string& path, const std::string& reason);
// Prints "qvn: message" on standard error.
void PrintProblem(const std::string& message);

}  // namespace qvn::cli
