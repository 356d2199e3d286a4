// The text of the one message box that follows a Pack or Extract that did
// not go entirely well: a line for what stopped it or what was wrong with
// the archive, then a few "PATH: reason" lines and a count of the rest.
// Empty when all went well, and then no box is shown.
#pragma once

#include <string>

#include "extract/extractor.h"
#include "pack/packer.h"

namespace qvn::shell {

inline constexpr std::size_t kProblemLinesShown = 8;

std::string DescribePackProblems(const PackReport& report, const std::string& archive_path);
std::string DescribeExtractProblems(const ExtractReport& report, const std::string& archive_path);

}  // namespace qvn::shell
