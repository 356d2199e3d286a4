// Where PackItems puts the archive on Win32 (run under Wine here): the NUL
// device is written into, a folder refused; and the temporary files of
// killed runs, which a later run removes unless a live one holds them open.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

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

// The sweep removes only files of its temporaries' names, never through a
// link of such a name, nor a folder.
TEST(PackDestinationWin32, StaleTemporarySweepLeavesLinksAndWhatTheyName) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  test::MakeFolder(scratch / "victim");
  WriteWholeFile(scratch / "victim/important.txt", "important");
  test::MakeFileLink(scratch / "victim/important.txt", scratch / "~a.qvn.0123456789ab.part");
  test::MakeFolderLink(scratch / "victim", scratch / "~a.qvn.abcdefabcdef.part");
  test::MakeFolder(scratch / "~a.qvn.ffffffffffff.part");
  WriteWholeFile(scratch / "~a.qvn.ffffffffffff.part/inside", "inside");
  const PackReport report = PackItems({scratch / "f"}, scratch / "a.qvn");
  EXPECT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(ListTree(scratch.path()),
            (std::vector<std::string>{"a.qvn", "f", "victim/", "victim/important.txt", "~a.qvn.0123456789ab.part",
                                      "~a.qvn.abcdefabcdef.part", "~a.qvn.ffffffffffff.part/",
                                      "~a.qvn.ffffffffffff.part/inside"}));
  EXPECT_EQ(test::ReadWholeFile(scratch / "victim/important.txt"), "important");
}

// An archive named by a link to a file replaces the file the link names,
// as on POSIX; the link stays.
TEST(PackDestinationWin32, ALinkToAFileReplacesTheFileItNames) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  test::MakeFolder(scratch / "sub");
  WriteWholeFile(scratch / "sub/real.qvn", "old");
  test::MakeFileLink(scratch / "sub/real.qvn", scratch / "dest");
  const PackReport report = PackItems({scratch / "f"}, scratch / "dest");
  ASSERT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(test::GunzipWithZlib(test::ReadWholeFile(scratch / "sub/real.qvn")), test::FileRecord("f", "new") + "e");
  EXPECT_EQ(ListTree(scratch.path()), (std::vector<std::string>{"dest", "f", "sub/", "sub/real.qvn"}));
}

// The DACL of `path` in SDDL, or "" when it cannot be read.
std::string DaclOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  char* text = nullptr;
  std::string sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

// The SID of the user this process runs as, in SDDL.
std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  char buffer[256];
  DWORD size = 0;
  std::string sid;
  char* text = nullptr;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

TEST(PackDestinationWin32, ReplacedArchiveKeepsItsDacl) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "new");
  const std::string archive = scratch / "a.qvn";
  WriteWholeFile(archive, "old");
  const std::string fresh = DaclOf(archive);
  // Protected: the user and the system only, nothing handed down by the folder.
  const std::string user = UserSid();
  ASSERT_FALSE(user.empty());
  const std::string private_dacl = "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")";
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(private_dacl.c_str(), SDDL_REVISION_1, &wanted,
                                                                   nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted));
  const DWORD set = SetNamedSecurityInfoA(const_cast<char*>(archive.c_str()), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, dacl, nullptr);
  LocalFree(wanted);
  ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));
  const std::string before = DaclOf(archive);
  if (before.empty() || before == fresh) GTEST_SKIP() << "this system keeps no DACL of its own for a file: " << before << " / " << fresh;

  const PackReport report = PackItems({scratch / "f"}, archive);
  ASSERT_TRUE(report.written) << report.failure.reason;
  EXPECT_EQ(test::GunzipWithZlib(test::ReadWholeFile(archive)), test::FileRecord("f", "new") + "e");
  EXPECT_EQ(DaclOf(archive), before);
  // A new archive gets what its folder hands down, as any new file.
  ASSERT_TRUE(PackItems({scratch / "f"}, scratch / "b.qvn").written);
  EXPECT_EQ(DaclOf(scratch / "b.qvn"), fresh);
}

}  // namespace
}  // namespace qvn
