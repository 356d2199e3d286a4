// The text of the one message box that follows a Pack or Extract that did
// not go entirely well: a line for what stopped it or what was wrong with
// the archive, then a few "PATH: reason" lines and a count of the rest.
// Empty when all went well, and then no box is shown.
//
// The box grows as wide as its longest line, so every line that holds a
// path is kept to kBoxLineChars by cutting the path in its middle. Lines
// end in "\n"; a window whose boxes take another line end converts them.
// Both windows show these texts: nothing here knows of either.
#pragma once

#include <exception>
#include <string>

#include "extract/extractor.h"
#include "pack/packer.h"

namespace qvn {

inline constexpr std::size_t kProblemLinesShown = 8;
inline constexpr std::size_t kBoxLineChars = 80;

std::string DescribePackProblems(const PackReport& report, const std::string& archive_path);
// `folder` is where the archive was being extracted to.
std::string DescribeExtractProblems(const ExtractReport& report, const std::string& archive_path,
                                    const std::string& folder);

// The box text for a command that an exception stopped (out of memory, or
// no thread to run the job on).
std::string DescribeStop(const std::exception& error);

}  // namespace qvn
