/*
 * Turns the report of a finished pack or extract into the text of a message box, or into an empty
 * string when there is nothing to tell. DescribePackProblems and DescribeExtractProblems test the
 * outcomes in a fixed order and return at the first that fits, so the order decides which heading
 * a report with several troubles gets. BoxLine cuts and escapes what a line quotes, and
 * AppendIssues adds the list of single problems below the heading.
 */
#include "problem_text.h"

#include <algorithm>

#include "amounts.h"
#include "printable.h"
#include "report_text.h"
#include "shown_path.h"

namespace qvn {
namespace {

// A path keeps at least this much of itself however long the reason after it.
constexpr std::size_t kPathCharsAtLeast = 32;

// `text` then `path` then `rest`, the path cut so that the line fits the
// box, path and rest made Printable (a reason may quote a name). The escapes
// of a hostile name may make the line longer than the box's width.
std::string BoxLine(std::string_view text, std::string_view path, std::string_view rest) {
  // Sizes are bytes before escaping. With 20 bytes around the path it may take 60; with 70 around
  // it the 10 left are raised to 32 below. The comparison keeps the unsigned subtraction from
  // wrapping when the words alone exceed the width.
  const std::size_t around = text.size() + rest.size();
  const std::size_t room = around < kBoxLineChars ? kBoxLineChars - around : 0;
  std::string line(text);
  // Cut first and escaped second, so that the cut cannot fall inside a \xHH.
  line += Printable(ShortenInMiddle(path, std::max(room, kPathCharsAtLeast)));
  line += Printable(rest);
  return line;
}

// The remainder is taken from total(), not from the size of kept(): with 8 lines shown, a total of
// 12 ends in "... and 4 more problems."
void AppendIssues(const IssueList& issues, std::string& text) {
  const std::size_t shown = std::min(issues.kept().size(), kProblemLinesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    text += BoxLine({}, issues.kept()[i].path, ": " + DescribeIssue(issues.kept()[i])) + "\n";
  }
  if (issues.total() > shown) {
    const std::uint64_t rest = issues.total() - shown;
    text += "... and " + std::to_string(rest) + " more problem" + (rest == 1 ? "" : "s") + ".\n";
  }
}

}  // namespace

std::string DescribeStop(const std::exception& error) { return std::string("The command stopped: ") + error.what(); }

std::string DescribePackProblems(const PackReport& report, const std::string& archive_path) {
  if (report.cancelled || !report.written) {
    return "The archive was not written.\n\n" + BoxLine({}, archive_path, ": " + DescribePackFailure(report));
  }
  if (report.issues.empty()) return {};
  std::string text = "The archive was written, but not everything is in it as it was:\n\n";
  AppendIssues(report.issues, text);
  return text;
}

std::string DescribeExtractProblems(const ExtractReport& report, const std::string& archive_path,
                                    const std::string& folder) {
  if (!report.opened) {
    return "The archive cannot be opened.\n\n" + BoxLine({}, archive_path, ": " + report.open_failure.reason);
  }
  if (report.read.kind == ReadOutcome::Kind::kNotAnArchive) {
    return "Nothing was extracted.\n\n" + BoxLine({}, archive_path, ": " + DescribeReadOutcome(report.read));
  }
  // Tested before the cancelled read, so a report that is both reads as stopped.
  if (report.stopped) {
    std::string text = "Extraction stopped after " + Counted(report.files, "file") + ".\n" +
                       BoxLine("What was extracted stays in ", folder, ".") + "\n\n";
    AppendIssues(report.issues, text);
    return text;
  }
  if (report.read.kind == ReadOutcome::Kind::kCancelled) {
    std::string text = "Extraction cancelled after " + Counted(report.files, "file");
    if (report.folders > 0) text += " and " + Counted(report.folders, "folder");
    text += ".\n" + BoxLine("What was extracted stays in ", folder, ".") + "\n";
    if (!report.issues.empty()) text += "\n";
    AppendIssues(report.issues, text);
    return text;
  }
  if (report.complete()) return {};
  std::string text = "Not everything in the archive could be extracted.\n\n";
  // The archive gets a line of its own only when its read was not intact; otherwise the issues
  // alone explain the heading.
  if (!report.read.intact()) text += BoxLine({}, archive_path, ": " + DescribeReadOutcome(report.read)) + "\n";
  AppendIssues(report.issues, text);
  return text;
}

}  // namespace qvn
