// Where PackItems puts the archive on Win32 (run under Wine here): the NUL
// device is written into, a folder refused; and the temporary files of
// killed runs, which a later run removes unless a live one holds them open.
#include <gtest/gtest.h>
#include <windows.h>

#include "pack/packer.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::ListTree;
using test::ScratchFolder;
using test::WriteWholeFile;

TEST(PackDestinationWin32, DeviceIsWrittenIntoAndFolderRefused) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  const PackReport into_device = PackItems({scratch / "f"}, "NUL");
  EXPECT_TRUE(into_device.written) << into_device.failure.reason;

  test::MakeFolder(scratch / "dest");
  const PackReport into_folder = PackItems({scratch / "f"}, scratch / "dest");
  EXPECT_FALSE(into_folder.written);
  EXPECT_EQ(into_folder.failure.kind, IoErrorKind::kIsAFolder);
  EXPECT_EQ(ListTree(scratch.path()), (std::vector<std::string>{"dest/", "f"}));
}

TEST(PackDestinationWin32, StaleTemporariesGoAndOpenOnesStay) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  WriteWholeFile(scratch / "~a.qvn.0123456789ab.part", "partial");
  WriteWholeFile(scratch / "~a.qvn.abcdefabcdef.part", "partial");
  WriteWholeFile(scratch / "~a.qvn.notours.part", "partial");
  // Opened as a live run opens its temporary: shared for reading only.
  HANDLE held = CreateFileA((scratch / "~a.qvn.abcdefabcdef.part").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const PackReport report = PackItems({scratch / "f"}, scratch / "a.qvn");
  CloseHandle(held);
  EXPECT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(ListTree(scratch.path()),
            (std::vector<std::string>{"a.qvn", "f", "~a.qvn.abcdefabcdef.part", "~a.qvn.notours.part"}));
}

}  // namespace
}  // namespace qvn
