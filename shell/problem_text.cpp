/*
 * Turns the report of a pack or an extract into the text for a problem box, with an empty string
 * when there is nothing to tell. Each function tests for outright failure first and returns that
 * reason alone; otherwise a heading is followed by the lines of AppendIssues.
 */
#include "problem_text.h"

#include "report.h"

namespace qvn::shell {
namespace {

void AppendIssues(const std::vector<PathIssue>& issues, std::string& text) {
  const std::size_t shown = std::min(issues.size(), kProblemLinesShown);
  for (std::size_t i = 0; i < shown; ++i) {
    text += issues[i].path + ": " + DescribeIssue(issues[i]) + "\r\n";
  }
  // The subtraction cannot wrap below zero here. One issue over the limit gives "... and 1 more
  // problem.", two give "... and 2 more problems."
  if (issues.size() > shown) {
    const std::size_t rest = issues.size() - shown;
    text += "... and " + std::to_string(rest) + " more problem" + (rest == 1 ? "" : "s") + ".\r\n";
  }
}

}  // namespace

std::string DescribePackProblems(const PackReport& report, const std::string& archive_path) {
  if (!report.written) return "The archive was not written.\r\n\r\n" + archive_path + ": " + report.failure.reason;
  if (report.issues.empty()) return {};
  std::string text = "The archive was written, but not everything is in it as it was:\r\n\r\n";
  AppendIssues(report.issues, text);
  return text;
}

std::string DescribeExtractProblems(const ExtractReport& report, const std::string& archive_path) {
  if (!report.opened) return "The archive cannot be opened.\r\n\r\n" + archive_path + ": " + report.open_failure.reason;
  if (report.read.kind == ReadOutcome::Kind::kNotAnArchive) {
    return "Nothing was extracted.\r\n\r\n" + archive_path + ": " + DescribeReadOutcome(report.read);
  }
  if (report.complete()) return {};
  std::string text = "Not everything in the archive could be extracted.\r\n\r\n";
  // The archive's own read outcome goes ahead of the single paths, and outside the limit on their
  // lines.
  if (!report.read.intact()) text += archive_path + ": " + DescribeReadOutcome(report.read) + "\r\n";
  AppendIssues(report.issues, text);
  return text;
}

}  // namespace qvn::shell
