// The exit statuses of qvn, and the one place that prints a problem.
#pragma once

#include <string>
#include <string_view>

#include "printable.h"

namespace qvn::cli {

enum ExitStatus : int {
  kExitDone = 0,        // everything asked was done
  kExitIncomplete = 1,  // done, but something was left out, refused or damaged
  kExitNothingDone = 2, // usage error, archive cannot be opened or created, not an archive
};

// Prints "qvn: PATH: reason" on standard error, both made Printable: a
// reason may quote a name.
void PrintProblem(const std::string& path, const std::string& reason);
// Prints "qvn: message" on standard error, made Printable: a message may
// quote what was typed.
void PrintProblem(const std::string& message);

}  // namespace qvn::cli
