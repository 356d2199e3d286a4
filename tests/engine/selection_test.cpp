// Extraction, and extraction to a stream, of chosen members: what lands,
// which folders on the way are made, the report restricted to what was
// chosen, and archives that refuse or cut the chosen records.
#include <gtest/gtest.h>

#include <algorithm>

#include "extract/extractor.h"
#include "extract/stream_extractor.h"
#include "report_text.h"
#include "select/selection.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::GzipWithZlib;
using test::ListTree;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Short names for the record builders. They stand above kTree because it calls them during its own
// initialisation, which runs in the order of declaration.
const auto& D = test::FolderRecord;
const auto& F = test::FileRecord;

// Extracts `stream` into scratch/out with `members` chosen.
ExtractReport ExtractMembers(const ScratchFolder& scratch, const std::string& stream,
                             const std::vector<std::string>& members) {
  WriteWholeFile(scratch / "archive.qvn", GzipWithZlib(stream));
  // A test may have made and filled out/ beforehand; its contents are kept, and one test below
  // depends on that.
  test::MakeFolder(scratch / "out");
  ExtractOptions options;
  // An empty list chooses everything, so the same helper also does whole extractions.
  options.members = members;
  return ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
}

// "path: reason" for each issue, with '/' separators whatever the host.
std::vector<std::string> IssueLines(const ExtractReport& report) {
  std::vector<std::string> lines;
  for (const PathIssue& issue : report.issues.kept()) {
    std::string line = issue.path + ": " + DescribeIssue(issue);
    // The whole line is changed, the reason included, so a backslash in a reason would turn into a
    // slash too.
    std::replace(line.begin(), line.end(), '\\', '/');
    lines.push_back(line);
  }
  return lines;
}

const std::string kTree = D("docs") + F("docs\\a.txt", "abc") + D("docs\\img") + F("docs\\img\\logo.png", "png") +
                          D("docs\\empty") + F("note.txt", "n") + D("other") + F("other\\b.txt", "bb") + "e";

TEST(Selection, ExtractsWhatTheMembersMatchAndTheFoldersOnItsWay) {
  const struct {
    std::vector<std::string> members;
    std::vector<std::string> tree;
    std::vector<std::string> unmatched;
  } cases[] = {
      {{"docs/a.txt"}, {"docs/", "docs/a.txt"}, {}},
      {{"docs/img"}, {"docs/", "docs/img/", "docs/img/logo.png"}, {}},
      {{"./docs/img/"}, {"docs/", "docs/img/", "docs/img/logo.png"}, {}},
      {{"docs/empty"}, {"docs/", "docs/empty/"}, {}},
      {{"docs"}, {"docs/", "docs/a.txt", "docs/empty/", "docs/img/", "docs/img/logo.png"}, {}},
      {{"*.txt"}, {"docs/", "docs/a.txt", "note.txt", "other/", "other/b.txt"}, {}},
      {{"*/*.png", "o*"}, {"docs/", "docs/img/", "docs/img/logo.png", "other/", "other/b.txt"}, {}},
      {{"note.txt", "missing", "docs/a.txt", "x*", "docs/a"}, {"docs/", "docs/a.txt", "note.txt"},
       {"missing", "x*", "docs/a"}},
      {{"docs/img/logo.png", "docs/img"}, {"docs/", "docs/img/", "docs/img/logo.png"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.members));
    ScratchFolder scratch;
    const ExtractReport report = ExtractMembers(scratch, kTree, c.members);
    EXPECT_TRUE(report.read.intact());
    // Members that match nothing are listed apart from the issues, which stay empty even then.
    EXPECT_EQ(IssueLines(report), std::vector<std::string>{});
    EXPECT_EQ(report.unmatched, c.unmatched);
    // An intact archive is not enough for a complete extraction: one member without a match makes
    // it incomplete.
    EXPECT_EQ(report.complete(), c.unmatched.empty());
    EXPECT_EQ(ListTree(scratch / "out"), c.tree);
    // ListTree ends folder names in a slash, which splits the expected tree into folders and
    // files. Folders made only because a chosen file lies below them count as well.
    const auto folders =
        std::count_if(c.tree.begin(), c.tree.end(), [](const std::string& p) { return p.back() == '/'; });
    EXPECT_EQ(report.folders, static_cast<std::uint64_t>(folders));
    EXPECT_EQ(report.files, c.tree.size() - static_cast<std::size_t>(folders));
  }
  ScratchFolder scratch;
  // The comma operator finishes the extraction before the path on its right is built and read.
  EXPECT_EQ(ReadWholeFile((ExtractMembers(scratch, kTree, {"*.png"}), scratch / "out/docs/img/logo.png")), "png");
}

TEST(Selection, ReportIsTheWholeExtractionsLessWhatWasNotChosen) {
  // A file stands where the folder "docs" belongs: the folder on the way
  // fails as it does in a whole extraction, and the file below it after it.
  const std::string stream = kTree;
  // Both scratch folders start out the same, so the two reports can differ only by what was
  // chosen.
  auto prepare = [](const ScratchFolder& scratch) {
    test::MakeFolder(scratch / "out");
    WriteWholeFile(scratch / "out/docs", "in the way");
  };
  ScratchFolder whole_scratch, chosen_scratch;
  prepare(whole_scratch);
  prepare(chosen_scratch);
  const ExtractReport whole = ExtractMembers(whole_scratch, stream, {});
  // The file to extract lies two folders down, and note.txt lies outside docs, to show that the
  // failure does not stop the rest.
  const ExtractReport chosen = ExtractMembers(chosen_scratch, stream, {"docs/img/logo.png", "note.txt"});
  // The records below the refused folder are counted in its line, the
  // whole run's and the chosen ones'.
  EXPECT_EQ(IssueLines(whole),
            (std::vector<std::string>{"docs: cannot create folder: a file of that name exists, and 4 more below it"}));
  // The two are docs\img, needed on the way, and logo.png. The whole run counts a.txt, img,
  // logo.png and empty, which makes four.
  EXPECT_EQ(IssueLines(chosen),
            (std::vector<std::string>{"docs: cannot create folder: a file of that name exists, and 2 more below it"}));
  // "docs" has no slash after it: the file that was in the way is still there, and no folder took
  // its place.
  EXPECT_EQ(ListTree(chosen_scratch / "out"), (std::vector<std::string>{"docs", "note.txt"}));
}

TEST(Selection, HostileArchives) {
  // A folder is made only once something chosen below it arrives, so "ok" stays unmade when only
  // the refused record was chosen. A refused record in between does not drop the waiting folder,
  // but a folder beside it does: after D("b"), the folder a is no longer on the way to a\x.
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> members;
    // A line that ends in "*" is compared only up to the star, for reasons whose wording the test
    // leaves open.
    std::vector<std::string> issues;
    std::vector<std::string> tree;
    std::vector<std::string> unmatched;
    // In the cut name, length 9 announces "docs\img" and its NUL, but seven bytes follow, so the
    // member stays unmatched. In the cut file, size 10 is declared and three bytes arrive, so
    // seven zero bytes fill it up.
    ReadOutcome::Kind read;
  } cases[] = {
      {"a chosen name that is refused is reported, not created",
       D("ok") + F("..\\evil", "x") + F("ok\\a", "y") + "e",
       {"../evil"},
       {"../evil: refused: name leaves the extraction folder"},
       {},
       {},
       ReadOutcome::Kind::kComplete},
      {"a pattern that meets a refused name",
       F("\\abs", "x") + F("keep", "y") + D("a\\..\\b") + "e",
       {"*b*"},
       {"/abs: refused: absolute name", "a/../b: refused: name leaves the extraction folder"},
       {},
       {},
       ReadOutcome::Kind::kComplete},
      {"a refused record between a folder and its tree leaves the folder on the way",
       D("ok") + F("..\\evil", "x") + F("ok\\fine", "y") + "e",
       {"../evil", "*fine"},
       {"../evil: refused: name leaves the extraction folder"},
       {"ok/", "ok/fine"},
       {},
       ReadOutcome::Kind::kComplete},
      {"a refused record not chosen says nothing",
       D("ok") + F("..\\evil", "x") + F("ok\\a", "y") + "e",
       {"ok"},
       {},
       {"ok/", "ok/a"},
       {},
       ReadOutcome::Kind::kComplete},
      {"a refused folder is no folder on the way",
       D("..") + F("..\\x", "x") + "e",
       {"../x"},
       {"../x: refused: name leaves the extraction folder"},
       {},
       {},
       ReadOutcome::Kind::kComplete},
      {"a chosen file whose folder has no record is not placed",
       F("lost\\a.txt", "x") + F("b", "y") + "e",
       {"lost/a.txt"},
       {"lost/a.txt: *"},
       {},
       {},
       ReadOutcome::Kind::kComplete},
      {"a folder record cut inside its name: the folder above it is not made",
       D("docs") + F("docs\\a", "abc") + std::string("\x64\x09", 2) + "docs\\im",
       {"docs/img"},
       {},
       {},
       {"docs/img"},
       ReadOutcome::Kind::kTruncated},
      {"a chosen file cut inside its data keeps its declared size",
       D("docs") + F("other", "x") + std::string("\x66\x07", 2) + std::string("docs\\a\0", 7) +
           std::string("\x0a\0\0\0", 4) + "abc",
       {"docs/a"},
       {"docs/a: archive ends inside this file, filled with zero bytes after byte 3"},
       {"docs/", "docs/a"},
       {},
       ReadOutcome::Kind::kTruncated},
      {"folders after the way was left are not made for a later record",
       D("a") + D("b") + F("a\\x", "x") + "e",
       {"a/x"},
       {"a/x: *"},
       {},
       {},
       ReadOutcome::Kind::kComplete},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    const ExtractReport report = ExtractMembers(scratch, c.stream, c.members);
    EXPECT_EQ(report.read.kind, c.read) << DescribeReadOutcome(report.read);
    const std::vector<std::string> lines = IssueLines(report);
    // An ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(lines.size(), c.issues.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& want = c.issues[i];
      // Both sides lose the star's part: "a/x: *" compares just the first five characters of the
      // line with "a/x: ".
      EXPECT_EQ(lines[i].substr(0, want.back() == '*' ? want.size() - 1 : std::string::npos),
                want.back() == '*' ? want.substr(0, want.size() - 1) : want);
    }
    EXPECT_EQ(ListTree(scratch / "out"), c.tree);
    EXPECT_EQ(report.unmatched, c.unmatched);
    // Besides what is in out/, the scratch folder holds archive.qvn and out/ itself, hence the
    // two. A refused name that still landed one level up would raise the count.
    EXPECT_EQ(ListTree(scratch.path()).size(), ListTree(scratch / "out").size() + 2) << "something outside out/";
  }
}

// A stream in memory that fails once it holds `fail_after` bytes.
class StringWritable final : public WritableFile {
 public:
  // The default limit is out of reach, so a writer made without one does not fail.
  explicit StringWritable(std::size_t fail_after = SIZE_MAX) : fail_after_(fail_after) {}
  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    // A write that would pass the limit is turned down as a whole and leaves content as it was, so
    // content holds nothing but complete writes.
    if (content.size() + bytes.size() > fail_after_) return IoStatus::Error(IoErrorKind::kOther, "disk full");
    content.append(bytes.begin(), bytes.end());
    return IoStatus::Ok();
  }
  IoStatus Resize(std::uint64_t) override { return IoStatus::Ok(); }
  IoStatus Flush() override { return IoStatus::Ok(); }
  IoStatus Close() override { return IoStatus::Ok(); }
  FileIdentity Identity() const override { return {}; }
  std::string content;

 private:
  std::size_t fail_after_;
};

TEST(ExtractToStream, WritesTheChosenFilesDataInStreamOrder) {
  const std::string big(300000, 'z');
  // The refused record stands between two accepted ones, so its data must be skipped for the
  // output to stay in step.
  const std::string stream = D("docs") + F("docs\\a", "abc") + F("..\\evil", "EVIL") + F("docs\\big", big) +
                             F("b", "") + F("c", "cc") + "e";
  // With no members all four good files are written and the refused name is reported; with "docs"
  // it is not chosen and goes unmentioned. The order of the members does not matter: "c" before
  // "docs/a" still gives "abc" and then "cc". The empty file b adds no bytes but counts as a file.
  const struct {
    std::vector<std::string> members;
    std::string data;
    std::vector<std::string> issues;
    std::uint64_t files;
    std::vector<std::string> unmatched;
  } cases[] = {
      {{}, "abc" + big + "cc", {"../evil: refused: name leaves the extraction folder"}, 4, {}},
      {{"docs"}, "abc" + big, {}, 2, {}},
      {{"c", "docs/a", "nope"}, "abccc", {}, 2, {"nope"}},
      {{"b"}, "", {}, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.members));
    test::StringReadableFile archive(GzipWithZlib(stream), 1000);
    StringWritable out;
    ExtractOptions options;
    options.members = c.members;
    const ExtractReport report = ExtractArchiveToStream(archive, out, options);
    EXPECT_TRUE(report.read.intact());
    // Compared without EXPECT_EQ, so that a failure does not print the 300000 bytes.
    EXPECT_TRUE(out.content == c.data);
    EXPECT_EQ(IssueLines(report), c.issues);
    EXPECT_EQ(report.files, c.files);
    // A stream has no place for folders, so they are not counted even where the record of docs
    // itself is chosen.
    EXPECT_EQ(report.folders, 0u);
    EXPECT_EQ(report.unmatched, c.unmatched);
  }
}

TEST(ExtractToStream, CutFileGetsItsZeroTailAndAFailedWriteEndsTheRun) {
  {
    // The record declares five bytes for b and the archive ends after "xy", so three zero bytes
    // follow in the output. The data of a file therefore keeps its declared length, and whatever
    // comes after it in a stream would not shift.
    const std::string cut = F("a", "1") + std::string("\x66\x02", 2) + std::string("b\0", 2) +
                            std::string("\x05\0\0\0", 4) + "xy";
    test::StringReadableFile archive(GzipWithZlib(cut));
    StringWritable out;
    const ExtractReport report = ExtractArchiveToStream(archive, out);
    EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kTruncated);
    EXPECT_EQ(out.content, std::string("1xy\0\0\0", 6));
    EXPECT_EQ(IssueLines(report),
              std::vector<std::string>{"b: archive ends inside this file, filled with zero bytes after byte 2"});
    // Only a counts; the file that was filled up is an issue, not an extracted file.
    EXPECT_EQ(report.files, 1u);
  }
  {
    const std::string stream = F("a", "1234") + F("b", std::string(600000, 'b')) + F("c", "never") + "e";
    test::StringReadableFile archive(GzipWithZlib(stream), 4096);
    // The four bytes of a fit under the limit. The first write for b asks for more than the 96
    // left and is turned down whole, so nothing of b is in the output.
    StringWritable out(100);
    const ExtractReport report = ExtractArchiveToStream(archive, out);
    // A failing output ends the run as cancelled, which keeps it apart from damage in the archive.
    // The file c is not attempted and gets no issue of its own.
    EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kCancelled);
    EXPECT_EQ(out.content, "1234");
    EXPECT_EQ(IssueLines(report), std::vector<std::string>{"b: cannot write file: disk full"});
    EXPECT_EQ(report.files, 1u);
  }
}

TEST(Selection, NamesBelowAFolderByTheHostsRules) {
  EXPECT_TRUE(IsBelowFolder("a/b/c", "a/b", PatternRules{false, false}));
  EXPECT_TRUE(IsBelowFolder("a/b", "a", PatternRules{false, false}));
  // A folder is not below itself, and the next line shows that a shared beginning is not enough: a
  // separator has to follow "a/b".
  EXPECT_FALSE(IsBelowFolder("a/b", "a/b", PatternRules{false, false}));
  EXPECT_FALSE(IsBelowFolder("a/bc", "a/b", PatternRules{false, false}));
  EXPECT_FALSE(IsBelowFolder("A/b", "a", PatternRules{false, false}));
  // With both rules on, case is ignored and a backslash separates like a slash, in the name as
  // well as in the folder.
  EXPECT_TRUE(IsBelowFolder("A\\b", "a", PatternRules{true, true}));
  EXPECT_TRUE(IsBelowFolder("a/b\\c", "a\\b", PatternRules{true, true}));
}

// The hash of exact members must select, and note as met, just what
// matching every member one by one would, under both hosts' rules.
TEST(Selection, ExactMembersSelectAsMatchingEachOneWould) {
  // The list mixes plain names with patterns and spellings that differ in "./", a trailing or
  // doubled slash, or case. "docs/a.txt" is there twice, and both entries have to be noted as met.
  const std::vector<std::string> members = {
      "docs", "./docs/", "docs/a.txt", "Docs/B.txt", "a\\*b", "x//y", "x/y", "dir\\sub", "", ".", "*.png", "n?te",
      "docs/a.txt"};
  const std::vector<std::string> names = {
      "docs", "docs/a.txt", "docs/b.txt", "docs/img/logo.png", "docsx/a.txt", "a*b", "a*b/c", "axb", "x/y",
      "x//y", "x/y/z", "dir\\sub", "dir/sub/f", "DIR/SUB", "note", "", ".", "./a", "Docs", "docs/"};
  // The rules are passed in rather than taken from the host, so one run covers both sets.
  for (const PatternRules rules : {PatternRules{false, false}, PatternRules{true, true}}) {
    SCOPED_TRACE(rules.ignore_case ? "windows rules" : "posix rules");
    Selection selection(members, rules);
    std::vector<bool> met(members.size(), false);
    for (const std::string& name : names) {
      bool expected = false;
      for (std::size_t i = 0; i < members.size(); ++i) {
        // No early exit here: a name can meet several members, and each of them must be marked,
        // not just the first.
        if (NamePattern(members[i], rules).MatchesOrIsBelow(name)) expected = met[i] = true;
      }
      // Selects also notes which members were met, so Unmatched is asked only after all the names
      // have gone through.
      EXPECT_EQ(selection.Selects(name), expected) << name;
    }
    std::vector<std::string> unmatched;
    // Collected in the order of the members, with repeated ones kept, which is the order and
    // number that Unmatched must return.
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!met[i]) unmatched.push_back(members[i]);
    }
    EXPECT_EQ(selection.Unmatched(), unmatched);
  }
}

}  // namespace
}  // namespace qvn
