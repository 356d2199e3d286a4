// The words both windows show for a job: the problem box that follows it
// and the progress line while it runs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "problem_text.h"
#include "progress_text.h"
#include "shown_path.h"

namespace qvn {
namespace {

// A full host path of `components`: C:\a\b on Windows, /a/b elsewhere; the
// root alone for none.
std::string HostPath(std::initializer_list<std::string_view> components) {
  // The root already ends in a separator, so the loop puts one between components but none after
  // the root: {"a", "docs"} becomes C:\a\docs on Windows and /a/docs elsewhere.
  std::string path = IsHostSeparator('\\') ? "C:\\" : "/";
  for (std::string_view component : components) {
    if (!IsHostSeparator(path.back())) path += HostSeparator();
    path += component;
  }
  return path;
}

// Eight issue lines fit, f0 to f7, so eleven issues leave 3 for the closing count.
TEST(ProblemText, ShowsAFewLinesAndCountsTheRest) {
  PackReport report;
  report.written = true;
  // A pack that was written and met no issue has nothing to tell, so its text is empty.
  EXPECT_EQ(DescribePackProblems(report, "a.qvn"), "");
  for (int i = 0; i < 11; ++i) {
    report.issues.Add(PathIssue{"C:\\f" + std::to_string(i), IssueKind::kCannotOpen, "access denied", 0,
                                NameRefusal::kNone});
  }
  const std::string text = DescribePackProblems(report, "a.qvn");
  EXPECT_NE(text.find("C:\\f0: access denied, left out\n"), std::string::npos);
  EXPECT_NE(text.find("C:\\f7: "), std::string::npos);
  EXPECT_EQ(text.find("C:\\f8: "), std::string::npos);
  EXPECT_NE(text.find("... and 3 more problems."), std::string::npos);
  // The rest counts the issues the report did not keep too.
  for (std::size_t i = 11; i < IssueList::kKept + 20; ++i) {
    report.issues.Add(PathIssue{"C:\\g", IssueKind::kCannotOpen, "access denied", 0, NameRefusal::kNone});
  }
  // The loop above brings the issues to kKept + 20 in all; with 8 of them shown, kKept + 12
  // remain, more than the list itself stores. The count therefore has to come from the number
  // added, not from the number kept.
  EXPECT_NE(DescribePackProblems(report, "a.qvn").find("... and " + std::to_string(IssueList::kKept + 12) +
                                                       " more problems."),
            std::string::npos);
}

// A long path can reach the box as an issue's path, as the archive of a failed pack or as the
// archive of an extraction; the loop puts all three texts through the same checks.
TEST(ProblemText, LongPathsAreCutInTheirMiddleSoTheBoxFitsTheScreen) {
  const std::string folder = "C:\\" + std::string(120, 'f') + "\\";
  const std::string path = folder + std::string(130, 'g') + "\\end.txt";
  // 3 for the drive, 120 and a separator make a folder of 124; 130 more and the 8 of "\end.txt"
  // give 262. The check guards the sample itself, since a shorter path might fit uncut and prove
  // nothing.
  ASSERT_EQ(path.size(), 262u);
  PackReport report;
  report.written = true;
  report.issues.Add(PathIssue{path, IssueKind::kCannotOpen, "access denied", 0, NameRefusal::kNone});
  ExtractReport extract;
  extract.opened = true;
  extract.read.kind = ReadOutcome::Kind::kCancelled;
  PackReport failed;
  failed.failure = IoStatus::Error(IoErrorKind::kNoSpace, "no space left on device");
  for (const std::string& text : {DescribePackProblems(report, "a.qvn"), DescribePackProblems(failed, path),
                                  DescribeExtractProblems(extract, path, folder)}) {
    std::size_t cut_lines = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      // A last line without a newline ends with the text; `at` then moves past the size and the
      // loop stops.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      EXPECT_LE(line.size(), kBoxLineChars) << line;
      if (line.find("...") != std::string::npos) {
        ++cut_lines;
        // The start of the path has to survive the cut, so that the drive and top folder can still
        // be recognized.
        EXPECT_NE(line.find("C:\\fff"), std::string::npos) << line;
      }
      at = end + 1;
    }
    EXPECT_EQ(cut_lines, 1u) << text;
  }
  // The tail survives as well: the file name and the reason after it are what tell one issue from
  // another.
  EXPECT_NE(DescribePackProblems(report, "a.qvn").find("g\\end.txt: access denied, left out"), std::string::npos);
}

// The read counts as cancelled here, yet with `stopped` set the text speaks of a stop and never of
// a cancellation. The number 17950 is given twice, in the report for the heading and in the issue
// for its own line.
TEST(ProblemText, AnExtractionStoppedByAFullDiskSaysHowFarItCame) {
  ExtractReport report;
  report.opened = true;
  report.read.kind = ReadOutcome::Kind::kCancelled;
  report.files = 17950;
  report.stopped = true;
  report.issues.Add(
      PathIssue{"d\\f17950", IssueKind::kStoppedNoSpace, "no space left on device", 17950, NameRefusal::kNone});
  EXPECT_EQ(DescribeExtractProblems(report, "a.qvn", "C:\\out"),
            "Extraction stopped after 17950 files.\nWhat was extracted stays in C:\\out.\n\n"
            "d\\f17950: no space left on device, extraction stopped with 17950 files extracted\n");
}

TEST(ProblemText, NamesAndReasonsAreShownPrintable) {
  // The literal is split before "2K" because a hex escape takes in all hex digits that follow, and
  // the 2 would become part of it.
  const std::string hostile = "C:\\x\\invoice\xE2\x80\xAEtxt.exe\xC2\x9B" "2K";
  PackReport report;
  report.written = true;
  report.issues.Add(PathIssue{hostile, IssueKind::kCannotOpen, "access \x1b[8mdenied", 0, NameRefusal::kNone});
  const std::string text = DescribePackProblems(report, "a.qvn");
  // The backslash before "x" is doubled so that it does not read as an escape.
  EXPECT_NE(text.find("C:\\\\x\\invoice\\xe2\\x80\\xaetxt.exe\\xc2\\x9b2K: access \\x1b[8mdenied"),
            std::string::npos)
      << text;
  // The progress line names the last component alone, escaped by the same rule. A total of 0
  // leaves the amounts out.
  EXPECT_EQ(DescribePackProgress(HostPath({"a", "\x1b]0;t\x07"}), 0, 0, true), "Packing \\x1b]0;t\\x07");
}

// The three dots count towards the limit: 9 leaves 6 bytes, three at either end, while 10 leaves
// 7, and the odd one goes to the tail. In the UTF-8 case 8 leaves 5, but the tail's third byte
// would split a letter, so the result is 7 bytes, below the limit.
TEST(ShortenInMiddle, KeepsHeadAndTailAndWholeCharacters) {
  const struct {
    std::string text;
    std::size_t most;
    std::string shortened;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly-10", 10, "exactly-10"},
      {"abcdefghijkl", 9, "abc...jkl"},
      {"abcdefghijkl", 10, "abc...ijkl"},
      // Two-byte UTF-8 letters are never split: the cut moves to their edges.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 8, "\xC3\xA9...\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenInMiddle(c.text, c.most), c.shortened) << c.text;
}

// With false as last argument the bytes are shown "so far"; with true they are set against the
// total. Percentages round down (999 of 1000 is 99 %) and stop at 100 when a folder grew while
// being packed (12 of 10). A trailing separator does not hide the name, a root with no component
// stands for itself, and a long name is cut to 18 characters.
TEST(ProgressText, SaysHowFarAJobHasCome) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {DescribePackProgress(HostPath({"a", "docs"}), 1536, 0, false), "Packing docs: 1.5 KiB so far"},
      {DescribePackProgress(HostPath({"a", "docs"}) + HostSeparator(), 1288490189, 3221225472, true),
       "Packing docs: 1.2 GiB of 3.0 GiB (40 %)"},
      {DescribePackProgress(HostPath({"a", "empty"}), 0, 0, true), "Packing empty"},
      {DescribePackProgress(HostPath({"a", "grew"}), 12, 10, true), "Packing grew: 12 B of 10 B (100 %)"},
      {DescribePackProgress(HostPath({"a", "a-very-long-folder-name"}), 0, 10, true),
       "Packing a-very-...der-name: 0 B of 10 B (0 %)"},
      {DescribePackProgress(HostPath({}), 0, 10, true), "Packing " + HostPath({}) + ": 0 B of 10 B (0 %)"},
      {DescribeExtractProgress(450, 1000), "Extracting: 45 % of the archive read"},
      {DescribeExtractProgress(0, 0), "Extracting"},
      {DescribeReadProgress(999, 1000), "Reading: 99 % of the archive read"},
      {DescribeReadProgress(0, 0), "Reading"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Below a minute the time goes up to the next 5 s and is at least 5 s; 59 s rounds to 60 and so
// reads as 1 min. From there it goes up to whole minutes: 3601 s is 61 min, shown as 1 h 1 min,
// and 3599 s is 60 min, shown as 1 h without minutes.
TEST(ProgressText, TimeLeftIsRoundedUp) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {{0, "About 5 s left"},        {1, "About 5 s left"},          {41, "About 45 s left"},
               {54, "About 55 s left"},     {59, "About 1 min left"},      {60, "About 1 min left"},       {61, "About 2 min left"},
               {3599, "About 1 h left"},  {3600, "About 1 h left"},       {3601, "About 1 h 1 min left"},
               {7500, "About 2 h 5 min left"}, {90000, "About 25 h left"}};
  for (const auto& c : cases) EXPECT_EQ(DescribeTimeLeft(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(TimeLeftInLine(61), "about 2 min left");  // the same words inside qvn's progress line
}

}  // namespace
}  // namespace qvn
