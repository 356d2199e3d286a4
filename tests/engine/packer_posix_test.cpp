// The packer on a real POSIX file system: links, special files, the archive
// inside a dropped folder, replacing an archive, and an outside gzip reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "extract/extractor.h"
#include "pack/packer.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ListTree;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

std::vector<IssueKind> KindsOf(const PackReport& report) { return test::KindsOf(report.issues); }

// Packs `items`, extracts into scratch/x and returns what came out.
std::vector<std::string> PackAndList(const ScratchFolder& scratch, const std::vector<std::string>& items,
                                     PackReport& report) {
  report = PackItems(items, scratch / "a.qvn");
  // EXPECT rather than ASSERT, which needs a function returning void; a failed run therefore still
  // goes on to the extraction and its listing.
  EXPECT_TRUE(report.written) << report.failure.reason;
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "a.qvn", scratch / "x").complete());
  return ListTree(scratch / "x");
}

// Whether Debian's gzip, the outside reader of the tests below, is installed.
bool HaveGzipTool() { return std::system("command -v gzip >/dev/null 2>&1") == 0; }

TEST(PackerPosix, GzipToolReadsTheArchive) {
  if (!HaveGzipTool()) GTEST_SKIP() << "no gzip to read the archive";
  ScratchFolder scratch;
  test::MakeFolder(scratch / "docs");
  WriteWholeFile(scratch / "docs/a.txt", "abc");
  ASSERT_TRUE(PackItems({scratch / "docs"}, scratch / "a.qvn").written);
  const std::string command = "gzip -dc '" + (scratch / "a.qvn") + "' > '" + (scratch / "stream") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  using test::Bytes;
  // Spelled out by hand, so the layout is checked without the FileRecord helper. 5 counts the four
  // letters of "docs" and the zero after them, 11 the ten characters of the file's name and its
  // zero, and 3 is the size of "abc", low byte first.
  EXPECT_EQ(ReadWholeFile(scratch / "stream"), Bytes({0x64, 5}) + "docs" + Bytes({0, 0x66, 11}) + "docs\\a.txt" +
                                                   Bytes({0, 3, 0, 0, 0}) + "abc" + "e");
}

TEST(PackerPosix, GzipToolReadsTheArchiveOfEveryLevelAndThreadCount) {
  if (!HaveGzipTool()) GTEST_SKIP() << "no gzip to read the archive";
  // Several blocks of text and of noise, so the pieces join text to text, noise to text and so on.
  ScratchFolder scratch;
  test::MakeFolder(scratch / "tree");
  std::string text, noise(1500000, '\0');
  // The changing number keeps the lines from being one repeated string. At about 25 bytes a line
  // this takes some 100000 lines, and the product stays within int; past 271000 lines it would
  // overflow.
  for (int i = 0; text.size() < 2500000; ++i) text += "record " + std::to_string(i * 7919 % 100003) + " of the tree\n";
  std::uint32_t state = 1;
  // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps by design, and
  // the top byte is used because the low bits of such a generator repeat quickly. The first state
  // is 1103527590, whose top byte is 65.
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  WriteWholeFile(scratch / "tree/text", text);
  WriteWholeFile(scratch / "tree/noise", noise);
  WriteWholeFile(scratch / "tree/text again", text.substr(12345));
  std::string stream;
  for (int level = 0; level <= 9; ++level) {
    // Emptied for each level: levels may differ in their bytes, but within a level one thread and
    // four must give the same archive.
    std::string first;
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(threads) + " threads");
      PackOptions options;
      options.level = level;
      options.threads = threads;
      const std::string archive = scratch / "a.qvn";
      ASSERT_TRUE(PackItems({scratch / "tree"}, archive, options).written);
      const std::string bytes = ReadWholeFile(archive);
      // The first archive's stream becomes the reference for the other nineteen, so all levels
      // must unpack to the same data.
      if (stream.empty()) {
        stream = test::GunzipWithZlib(bytes);
        WriteWholeFile(scratch / "stream", stream);
      }
      EXPECT_EQ(std::system(("gzip -t '" + archive + "'").c_str()), 0);
      // A pipeline's status is that of its last command, here cmp, so an error zcat reports would
      // go unseen; the separate gzip -t covers that.
      EXPECT_EQ(std::system(("zcat '" + archive + "' | cmp -s - '" + (scratch / "stream") + "'").c_str()), 0);
      if (first.empty()) {
        first = bytes;
      } else {
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
        EXPECT_TRUE(bytes == first) << "the archive depends on the number of threads";
      }
    }
  }
}

TEST(PackerPosix, SymbolicLinksAreFollowedButLoopsLeftOut) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t/real");
  WriteWholeFile(scratch / "t/real/f", "content");
  ASSERT_EQ(symlink("real/f", (scratch / "t/file-link").c_str()), 0);
  ASSERT_EQ(symlink("real", (scratch / "t/dir-link").c_str()), 0);
  // Leads from t/real back to t, a folder the walk is still inside, which makes it the loop;
  // dir-link is merely a second name for a folder.
  ASSERT_EQ(symlink("..", (scratch / "t/real/up").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (scratch / "t/broken").c_str()), 0);
  PackReport report;
  const std::vector<std::string> tree = PackAndList(scratch, {scratch / "t"}, report);
  // The folder is packed once, under whichever of its names the listing gives first.
  const bool real_first = std::find(tree.begin(), tree.end(), "t/real/") != tree.end();
  const std::string packed_as = real_first ? "real" : "dir-link";
  std::vector<std::string> expected = {"t/", "t/" + packed_as + "/", "t/" + packed_as + "/f", "t/file-link"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(ReadWholeFile(scratch / "x/t/file-link"), "content");
  std::vector<IssueKind> kinds = KindsOf(report);
  // Sorted because the order of the issues depends on the listing. The expected list must
  // therefore follow the order of the enumerators in IssueKind.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<IssueKind>{IssueKind::kLinkLoop, IssueKind::kAlreadyPacked, IssueKind::kBrokenLink}));
  for (const PathIssue& issue : report.issues.kept()) {
    if (issue.kind != IssueKind::kAlreadyPacked) continue;
    // The issue names whichever of the two was met second, while its text names the first. The
    // link to a file is not treated this way: its content is packed again under its own name.
    EXPECT_EQ(issue.path, scratch / (real_first ? "t/dir-link" : "t/real"));
    EXPECT_EQ(DescribeIssue(issue), "already packed as t/" + packed_as + ", left out");
  }
}

// Sixty folders, each holding two links to the next: 2^60 paths, of which
// only the limit on a stored name's length ended the walk before.
TEST(PackerPosix, ChainedLinksArePackedOnceEach) {
  ScratchFolder scratch;
  constexpr int kLevels = 60;
  for (int level = 0; level < kLevels; ++level) {
    const std::string folder = scratch / ("bomb/" + std::to_string(level));
    test::MakeFolder(folder);
    WriteWholeFile(folder + "/f", "x");
    // The last folder gets no links, so the chain ends there. "../1" in folder 0 is resolved from
    // that folder and so leads to its sibling.
    if (level + 1 < kLevels) {
      const std::string next = "../" + std::to_string(level + 1);
      ASSERT_EQ(symlink(next.c_str(), (folder + "/a").c_str()), 0);
      ASSERT_EQ(symlink(next.c_str(), (folder + "/b").c_str()), 0);
    }
  }
  // Only folder 0 is handed over; the other 59 can be reached through links alone.
  const PackReport report = PackItems({scratch / "bomb/0"}, scratch / "a.qvn");
  ASSERT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(report.folders, std::uint64_t{kLevels});
  EXPECT_EQ(report.files, std::uint64_t{kLevels});
  // Of the two links in each of the first 59 folders, one leads to a folder not yet packed and the
  // other to the same folder again, which makes 59 issues.
  EXPECT_EQ(KindsOf(report), std::vector<IssueKind>(kLevels - 1, IssueKind::kAlreadyPacked));
}

TEST(PackerPosix, FifoIsLeftOutWithoutBlocking) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t");
  ASSERT_EQ(mkfifo((scratch / "t/pipe").c_str(), 0600), 0);
  WriteWholeFile(scratch / "t/plain", "p");
  PackReport report;
  // The pipe is met twice, inside the folder and as an item of its own, hence two issues. Nobody
  // ever writes to it, so a plain open for reading would hang the test.
  EXPECT_EQ(PackAndList(scratch, {scratch / "t", scratch / "t/pipe"}, report),
            (std::vector<std::string>{"t/", "t/plain"}));
  EXPECT_EQ(KindsOf(report), (std::vector<IssueKind>{IssueKind::kNotRegular, IssueKind::kNotRegular}));
}

TEST(PackerPosix, BackslashInANameIsLeftOut) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t");
  // A single backslash in the name, an ordinary character on POSIX. Stored names use it between
  // folder and file, so packed as it is, this one would read as a file "slash" in a folder "back".
  WriteWholeFile(scratch / "t/back\\slash", "b");
  WriteWholeFile(scratch / "t/fine", "f");
  PackReport report;
  EXPECT_EQ(PackAndList(scratch, {scratch / "t"}, report), (std::vector<std::string>{"t/", "t/fine"}));
  EXPECT_EQ(KindsOf(report), std::vector<IssueKind>{IssueKind::kNameHasBackslash});
}

TEST(PackerPosix, ArchiveInsideTheDroppedFolderIsLeftOut) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t");
  WriteWholeFile(scratch / "t/keep", "k");
  const PackReport report = PackItems({scratch / "t"}, scratch / "t/self.qvn");
  ASSERT_TRUE(report.written);
  // No self.qvn stands in the folder before the run, yet exactly one issue is expected. The
  // extraction below shows that neither the archive nor its temporary was packed.
  EXPECT_EQ(KindsOf(report), std::vector<IssueKind>{IssueKind::kIsTheArchive});
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "t/self.qvn", scratch / "x").complete());
  EXPECT_EQ(ListTree(scratch / "x"), (std::vector<std::string>{"t/", "t/keep"}));
  EXPECT_EQ(ListTree(scratch / "t"), (std::vector<std::string>{"keep", "self.qvn"}));
}

TEST(PackerPosix, ReplacesAnArchiveWholeAndLeavesNoTemporary) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  WriteWholeFile(scratch / "a.qvn", "old");
  ASSERT_TRUE(PackItems({scratch / "f"}, scratch / "a.qvn").written);
  EXPECT_EQ(ListTree(scratch.path()), (std::vector<std::string>{"a.qvn", "f"}));
  EXPECT_NE(ReadWholeFile(scratch / "a.qvn"), "old");
}

TEST(PackerPosix, UnwritableDestinationKeepsOldArchive) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "x");
  // A folder where the archive should go: the rename cannot replace it.
  test::MakeFolder(scratch / "a.qvn");
  const PackReport report = PackItems({scratch / "f"}, scratch / "a.qvn");
  EXPECT_FALSE(report.written);
  EXPECT_FALSE(report.failure.ok());
  EXPECT_EQ(ListTree(scratch.path()), (std::vector<std::string>{"a.qvn/", "f"}));
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

TEST(PackerPosix, ItemPathsLongerThanAnyFixedBufferWork) {
  ScratchFolder scratch;
  std::string deep = "";
  // Eight names of 200 letters, "a" to "h", and seven slashes make 1607 characters, over the 1600
  // checked below even without the scratch folder's path.
  for (int level = 0; level < 8; ++level) deep += (level ? "/" : "") + std::string(200, static_cast<char>('a' + level));
  test::MakeFolder(scratch / deep + "/leaf");
  WriteWholeFile(scratch / deep + "/leaf/f", "deep");
  ASSERT_GT((scratch / deep).size(), 1600u);
  PackReport report;
  // The item is stored under its last name alone, the 200 times "h"; the folders above it leave no
  // trace in the archive.
  EXPECT_EQ(PackAndList(scratch, {scratch / deep}, report),
            (std::vector<std::string>{std::string(200, 'h') + "/", std::string(200, 'h') + "/leaf/",
                                      std::string(200, 'h') + "/leaf/f"}));
  EXPECT_TRUE(report.issues.empty());
}

}  // namespace
}  // namespace qvn

namespace qvn {
namespace {

// A tree deeper than the longest path the system takes in one call packs
// whole: the walk reaches every entry through its folder's descriptor. It
// is built with relative names from inside itself, the only way to make it.
TEST(PackerPosix, ItemDeeperThanPathMaxIsPacked) {
  ScratchFolder scratch;
  // The working folder belongs to the whole process; this descriptor is the way back to it once
  // the tree is built.
  const int start = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(start, 0);
  ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
  std::string deep = scratch.path();
  // Each name stays within the usual limit of 255 bytes for one name, while 25 names with their
  // slashes add 5025 bytes to the path, more than Linux's PATH_MAX of 4096.
  for (int level = 0; level < 25; ++level) {
    const std::string name(200, static_cast<char>('a' + level));
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(name.c_str()), 0);
    deep += "/" + name;
  }
  ASSERT_EQ(::mkdir("leaf", 0700), 0);
  ASSERT_EQ(::mkdir("leaf/sub", 0700), 0);
  WriteWholeFile("leaf/f", "deep");
  WriteWholeFile("leaf/sub/g", "deeper");
  // Before PackItems and any later test, as relative paths would otherwise be resolved from deep
  // inside the tree.
  ASSERT_EQ(::fchdir(start), 0);
  ::close(start);
  deep += "/leaf";
  ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));

  const PackReport report = PackItems({deep}, scratch / "a.qvn");
  ASSERT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(KindsOf(report), std::vector<IssueKind>{});
  // Names in the archive start at "leaf", so the depth above it does not count towards their
  // length. Each folder's record comes before those of its contents.
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "a.qvn")),
            test::FolderRecord("leaf") + test::FileRecord("leaf\\f", "deep") + test::FolderRecord("leaf\\sub") +
                test::FileRecord("leaf\\sub\\g", "deeper") + "e");
  // The scratch folder's own removal goes by path; rm walks any depth.
  ASSERT_EQ(std::system(("rm -rf '" + (scratch / std::string(200, 'a')) + "'").c_str()), 0);
}

}  // namespace
}  // namespace qvn
