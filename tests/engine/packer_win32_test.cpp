// The packer on Win32 (run under Wine here): attribute flags, drive roots,
// and what the "A" file calls give the walk.
#include <gtest/gtest.h>
#include <windows.h>

#include "extract/extractor.h"
#include "pack/packer.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ListTree;
using test::ScratchFolder;
using test::WriteWholeFile;

TEST(PackerWin32, FlaggedFoldersArePackedWithTheirTree) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "t/inner");
  WriteWholeFile(scratch / "t/inner/f", "x");
  ASSERT_TRUE(SetFileAttributesA((scratch / "t").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA((scratch / "t/inner/f").c_str(), FILE_ATTRIBUTE_HIDDEN));
  const PackReport report = PackItems({scratch / "t"}, scratch / "a.qvn");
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
  wsprintfA(name, "C:\\qvn-root-%lu", GetCurrentProcessId());
  const std::string folder = name;
  test::MakeFolder(folder);
  WriteWholeFile(folder + "\\f.txt", "root");
  const PackReport report = PackItems({"C:\\", folder}, scratch / "a.qvn");
  ASSERT_TRUE(report.written);
  ASSERT_EQ(report.issues.size(), 1u);
  EXPECT_EQ(report.issues[0].path, "C:\\");
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "a.qvn", scratch / "x").complete());
  const std::string base = folder.substr(3);
  EXPECT_EQ(ListTree(scratch / "x"), (std::vector<std::string>{base + "/", base + "/f.txt"}));
  DeleteFileA((folder + "\\f.txt").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace qvn
