// The packer on Win32 (run under Wine here): attribute flags, drive roots,
// paths past MAX_PATH, names taken literally, and stored names in the ANSI
// code page, byte for byte what the 8-bit calls give.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "extract/extractor.h"
#include "pack/packer.h"
#include "platform/wide_text.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ListTree;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Every flag that a directory walk might filter on sits on the folder or on the file below it. A
// packer that skipped hidden or system entries would still write an archive, so the loss would
// show in the final tree listing.
TEST(PackerWin32, FlaggedFoldersArePackedWithTheirTree) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t/inner");
  WriteWholeFile(scratch / "t/inner/f", "x");
  // The flags go on after the tree is built. A walk that dropped system folders would lose all
  // three lines of the listing; one that dropped hidden files would lose only t/inner/f.
  ASSERT_TRUE(SetFileAttributesA((scratch / "t").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA((scratch / "t/inner/f").c_str(), FILE_ATTRIBUTE_HIDDEN));
  const PackReport report = PackItems({scratch / "t"}, scratch / "a.qvn");
  // Windows refuses to remove a read-only folder, so the flags come off before the ASSERT below
  // can end the test early.
  SetFileAttributesA((scratch / "t").c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(report.written);
  EXPECT_TRUE(report.issues.empty());
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "a.qvn", scratch / "x").complete());
  EXPECT_EQ(ListTree(scratch / "x"), (std::vector<std::string>{"t/", "t/inner/", "t/inner/f"}));
}

TEST(PackerWin32, DriveRootIsSkippedAndFolderInRootHasThreeBytePrefix) {
  ScratchFolder scratch;
  char name[64];
  // The folder has to stand directly in the root, where no scratch folder can be, so the process
  // id keeps runs at the same time apart. The prefix is 12 characters and a 32-bit id at most 10
  // digits, well within 64.
  wsprintfA(name, "C:\\qvn-root-%lu", GetCurrentProcessId());
  const std::string folder = name;
  test::MakeFolder(folder);
  WriteWholeFile(folder + "\\f.txt", "root");
  const PackReport report = PackItems({"C:\\", folder}, scratch / "a.qvn");
  ASSERT_TRUE(report.written);
  // A root has no last component that could be stored as a name. It costs one issue and packing
  // goes on with the second item. This is an ASSERT because kept()[0] is read next.
  ASSERT_EQ(test::KindsOf(report.issues), std::vector<IssueKind>{IssueKind::kHasNoName});
  EXPECT_EQ(report.issues.kept()[0].path, "C:\\");
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "a.qvn", scratch / "x").complete());
  // The parent "C:\" already ends in its separator, so the prefix to drop is three bytes:
  // "C:\qvn-root-1234" leaves "qvn-root-1234". Code that dropped one more byte for a separator
  // would lose the "q".
  const std::string base = folder.substr(3);
  EXPECT_EQ(ListTree(scratch / "x"), (std::vector<std::string>{base + "/", base + "/f.txt"}));
  // This folder lies outside the scratch folder and is removed by hand, the file first, since
  // RemoveDirectoryA takes only an empty folder.
  DeleteFileA((folder + "\\f.txt").c_str());
  RemoveDirectoryA(folder.c_str());
}


TEST(PackerWin32, ArchiveBeingReplacedInsideTheDroppedFolderIsLeftOut) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t");
  WriteWholeFile(scratch / "t/keep", "k");
  // The first run puts an archive inside the tree, so that the second run meets an existing file
  // at its own output path.
  ASSERT_TRUE(PackItems({scratch / "t"}, scratch / "t/self.qvn").written);
  const PackReport report = PackItems({scratch / "t"}, scratch / "t/self.qvn");
  ASSERT_TRUE(report.written);
  EXPECT_EQ(test::KindsOf(report.issues), std::vector<IssueKind>{IssueKind::kIsTheArchive});
  // The whole record stream is compared, so a record for self.qvn, or for any other file made in t
  // while packing, would fail here.
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "t/self.qvn")),
            test::FolderRecord("t") + test::FileRecord("t\\keep", "k") + "e");
}

TEST(PackerWin32, TreeBeyondMaxPathPacksAndExtractsByteForByte) {
  ScratchFolder scratch;
  // With its digit each folder name is 101 characters, which stays below the 255 that a single
  // path component may have; only the joined path is too long.
  const std::string level(100, 'l');
  // The item sits two long folders down, so that its stored names stay within
  // 254 bytes while the full paths pass 300 characters, packed and extracted.
  const std::string parent = scratch / (level + "1/" + level + "2");
  const std::string item = parent + "\\tree";
  // The stored name is 5 + 101 + 1 + 101 + 1 + 8 = 217 bytes, which fits a name field. The two
  // folders in parent add another 203 characters to the full path, besides the scratch folder's
  // own.
  const std::string leaf = "tree\\" + level + "3\\" + level + "4\\data.bin";
  test::MakeFolder(HostParentFolder(parent + "\\" + leaf));
  std::string data(300000, '\0');
  // The fixed seed gives the same bytes on each run. Pseudo-random data hardly compresses, so the
  // archive stays about as long as its 300000 bytes of input.
  std::mt19937 random(12);
  std::generate(data.begin(), data.end(), [&] { return static_cast<char>(random()); });
  WriteWholeFile(parent + "\\" + leaf, data);
  // Guards the test itself: with shorter paths everything below could pass without touching the
  // MAX_PATH limit of 260.
  ASSERT_GT((parent + "\\" + leaf).size(), 300u);

  const PackReport report = PackItems({item}, parent + "\\a.qvn");
  ASSERT_TRUE(report.written) << report.failure.reason;
  // gtest evaluates the streamed message only when the expectation fails, so front() is not called
  // on an empty list.
  EXPECT_TRUE(report.issues.empty()) << DescribeIssue(report.issues.kept().front());
  const std::string out = scratch / (level + "5/" + level + "6");
  test::MakeFolder(out);
  EXPECT_TRUE(ExtractArchiveInto(parent + "\\a.qvn", out).complete());
  EXPECT_EQ(ListTree(out), (std::vector<std::string>{"tree/", "tree/" + level + "3/", "tree/" + level + "3/" + level +
                                                     "4/", "tree/" + level + "3/" + level + "4/data.bin"}));
  // A plain comparison keeps a failure from printing both 300000-byte strings.
  EXPECT_TRUE(ReadWholeFile(out + "\\" + leaf) == data);
}

TEST(PackerWin32, WildcardsInAnItemAreInvalidNamesNotPatterns) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "docs");
  WriteWholeFile(scratch / "docs/a.txt", "a");
  // Taken as a pattern, each of these would match something: "do*", "doc?" and "*" the folder
  // docs, and the last one a.txt inside it.
  for (const char* item : {"do*", "doc?", "*", "docs\\*.txt"}) {
    const PackReport report = PackItems({scratch / item}, scratch / "a.qvn");
    ASSERT_TRUE(report.written) << item;
    ASSERT_EQ(test::KindsOf(report.issues), std::vector<IssueKind>{IssueKind::kCannotLookUp}) << item;
    EXPECT_EQ(report.issues.kept()[0].path, scratch / item);
    // The detail has to speak of the name, which tells an invalid-name error from a plain
    // file-not-found.
    EXPECT_NE(report.issues.kept()[0].detail.find("name"), std::string::npos) << report.issues.kept()[0].detail;
    // With no usable item the archive is still written and holds just the end tag.
    EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "a.qvn")), "e") << item;
  }
}

TEST(PackerWin32, ItemNamesThatDifferInCaseAloneAreOneNameAndExclusionsIgnoreCase) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "a");
  test::MakeFolder(scratch / "b");
  test::MakeFolder(scratch / "b/Build");
  WriteWholeFile(scratch / "a/Notes.TXT", "1");
  WriteWholeFile(scratch / "b/notes.txt", "2");
  WriteWholeFile(scratch / "b/Build/out.O", "3");
  PackOptions options;
  // The folder on disk is "Build", so this matches only if case is ignored. The folder is left out
  // with its contents and counts once; out.O adds nothing to the count.
  options.exclusions = {"b/build"};
  const PackReport report = PackItems({scratch / "a/Notes.TXT", scratch / "b/notes.txt", scratch / "b"},
                                      scratch / "a.qvn", options);
  ASSERT_TRUE(report.written);
  // The later of the two spellings is reported, and both files are still packed. The copy inside b
  // is stored as b\notes.txt, another name, so it is no repetition.
  EXPECT_EQ(report.repeated_names, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(report.excluded, 1u);
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "a.qvn")),
            test::FileRecord("Notes.TXT", "1") + test::FileRecord("notes.txt", "2") + test::FolderRecord("b") +
                test::FileRecord("b\\notes.txt", "2") + "e");
}

TEST(PackerWin32, NameOutsideTheCodePageIsReportedAndItsSiblingsPacked) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "the UTF-8 code page holds every name";
  // No ANSI code page holds an emoji; and Western ones hold no Japanese.
  const std::string foreign_file = "résumé-日本-\U0001F600.txt";
  const std::string foreign_folder = "\U0001F600";
  ScratchFolder scratch;
  test::MakeFolder(scratch / ("docs/" + foreign_folder));
  WriteWholeFile(scratch / ("docs/" + foreign_folder + "/inner.txt"), "i");
  WriteWholeFile(scratch / ("docs/" + foreign_file), "f");
  WriteWholeFile(scratch / "docs/a.txt", "a");
  WriteWholeFile(scratch / "docs/z.txt", "z");

  // The first case meets the foreign names while walking docs, the second gets one as an item. The
  // foreign folder is listed without its inner.txt, because one issue stands for the whole tree
  // below it.
  const struct {
    std::vector<std::string> items;
    std::vector<std::string> left_out;
    std::vector<std::string> extracted;
  } cases[] = {
      {{scratch / "docs"},
       {scratch / ("docs/" + foreign_file), scratch / ("docs/" + foreign_folder)},
       {"docs/", "docs/a.txt", "docs/z.txt"}},
      {{scratch / ("docs/" + foreign_file), scratch / "docs/a.txt"},
       {scratch / ("docs/" + foreign_file)},
       {"a.txt"}},
  };
  for (const auto& c : cases) {
    // The archive and the extracted tree get a folder of their own, so docs is the same for both
    // cases.
    ScratchFolder out;
    const PackReport report = PackItems(c.items, out / "a.qvn");
    ASSERT_TRUE(report.written);
    std::vector<std::string> left_out;
    for (const PathIssue& issue : report.issues.kept()) {
      EXPECT_EQ(issue.kind, IssueKind::kNameNotInCodePage) << issue.path;
      EXPECT_EQ(DescribeIssue(issue), "name cannot be stored in this system's code page (ANSI), left out");
      left_out.push_back(issue.path);
    }
    // The order in which the walk meets the names is not under test, so both lists are sorted.
    std::sort(left_out.begin(), left_out.end());
    std::vector<std::string> expected = c.left_out;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left_out, expected);
    test::MakeFolder(out / "x");
    EXPECT_TRUE(ExtractArchiveInto(out / "a.qvn", out / "x").complete());
    EXPECT_EQ(ListTree(out / "x"), c.extracted);
  }
}

TEST(PackerWin32, StoredNamesAreTheBytesTheEightBitCallsGive) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "d");
  WriteWholeFile(scratch / "d/café Ärger.txt", "x");
  WIN32_FIND_DATAA found;
  // The ASCII pattern finds the file without spelling its accented letters, and the 8-bit call
  // hands back the name in whatever code page is active. That is the reference for the archive's
  // bytes.
  HANDLE search = FindFirstFileA((scratch / "d\\caf*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  const std::string ansi_name = found.cFileName;
  // Exact bytes can be named only for a known code page: in 1252, é is E9 and Ä is C4. On others
  // the test relies on the comparison below alone.
  if (GetACP() == 1252) {
    EXPECT_EQ(ansi_name, "caf\xE9 \xC4rger.txt");
  }

  ASSERT_TRUE(PackItems({scratch / "d"}, scratch / "a.qvn").written);
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "a.qvn")),
            test::FolderRecord("d") + test::FileRecord("d\\" + ansi_name, "x") + "e");
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "a.qvn", scratch / "x").complete());
  // The file opens under its UTF-8 name, so extraction has turned the stored code page bytes back
  // into the same wide name.
  EXPECT_EQ(ReadWholeFile(scratch / "x/d/café Ärger.txt"), "x");
}

TEST(WideText, ConversionsKeepEveryNameTheSystemCanHold) {
  // U+1F600 is two wchar_t units here but one four-byte sequence. A lone surrogate gets the
  // three-byte form that strict UTF-8 forbids: D800 gives ED A0 80. Replacing it would leave a
  // file that cannot be opened by its converted name.
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"plain", "plain"},
      {L"caf\u00e9 \u65e5\u672c", "café 日本"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::wstring(1, wchar_t(0xD800)) + L"x", "\xED\xA0\x80x"},  // an unpaired surrogate, as NTFS allows
      {std::wstring(1, wchar_t(0xDC00)), "\xED\xB0\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
    EXPECT_TRUE(WideFromUtf8(c.utf8) == c.wide) << c.utf8;
  }
  // Bytes that are no UTF-8 become U+FFFD, one each.
  EXPECT_TRUE(WideFromUtf8("a\xFF\xC3") == L"a\uFFFD\uFFFD");
  // Decoding this pair to NUL would end the name early for any call that takes a C string.
  EXPECT_TRUE(WideFromUtf8("\xC0\x80") == L"\uFFFD\uFFFD");  // an overlong NUL
}

TEST(WideText, ExtendedPathsAreAbsoluteAndLiteral) {
  wchar_t current[4096];
  const DWORD length = GetCurrentDirectoryW(4096, current);
  ASSERT_GT(length, 0u);
  std::wstring here(current, length);
  // In a drive root the current folder is "C:\" and ends in a separator, which would double once
  // "\rel\f" is appended.
  if (here.back() == L'\\') here.pop_back();
  const struct {
    std::string host;
    std::wstring wide;
  } cases[] = {
      {"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
      {"C:/a/./b/../c/", L"\\\\?\\C:\\a\\c"},
      {"C:\\", L"\\\\?\\C:\\"},
      {"C:\\a.\\b ", L"\\\\?\\C:\\a.\\b "},
      {"\\\\server\\share\\d", L"\\\\?\\UNC\\server\\share\\d"},
      {"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
      {"\\\\?\\C:\\x\\..\\y", L"\\\\?\\C:\\x\\..\\y"},
      {"C:\\x\\NUL", L"\\\\.\\NUL"},
      {"C:\\x\\COM1.txt", L"\\\\.\\COM1"},
      {"C:\\x\\NULL", L"\\\\?\\C:\\x\\NULL"},
      {"rel\\f", L"\\\\?\\" + here + L"\\rel\\f"},
  };
  for (const auto& c : cases) EXPECT_TRUE(ExtendedWidePath(c.host) == c.wide) << c.host;
}

}  // namespace
}  // namespace qvn
