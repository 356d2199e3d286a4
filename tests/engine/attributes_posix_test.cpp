// Attribute records on a POSIX disk: a folder's time is set only once every
// writer thread is done with the files inside it, and files get their time
// and permission bits (less the umask) before they are closed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "extract/extractor.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::FileRecord;
using test::FolderRecord;
using test::ScratchFolder;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(AttributesOnDisk, FoldersGetTheirTimesOnceTheWritersAreDoneInThem) {
  // Many small files a folder, so that several writers are creating in it
  // when the stream leaves it; a folder below a folder, left before its parent.
  std::string stream;
  for (const char* top : {"a", "b"}) {
    stream += "aT1000000000,N7,P750." + FolderRecord(top);
    for (int i = 0; i < 300; ++i) stream += "aT5,P640." + FileRecord(std::string(top) + "\\f" + std::to_string(i), "x");
    stream += "aT2000000000." + FolderRecord(std::string(top) + "\\sub");
    for (int i = 0; i < 50; ++i) stream += FileRecord(std::string(top) + "\\sub\\g" + std::to_string(i), "y");
  }
  stream += "e";
  const mode_t umask = ::umask(022);
  for (unsigned writers : {1u, 4u}) {
    ScratchFolder scratch;
    test::WriteWholeFile(scratch / "archive.qvn", test::GzipWithZlib(stream));
    test::MakeFolder(scratch / "out");
    ExtractOptions options;
    options.writers = writers;
    const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
    EXPECT_TRUE(report.complete()) << writers << " writers";
    for (const char* top : {"a", "b"}) {
      const struct stat folder = StatOf(scratch / (std::string("out/") + top));
      EXPECT_EQ(folder.st_mtim.tv_sec, 1000000000) << top << ", " << writers << " writers";
      EXPECT_EQ(folder.st_mtim.tv_nsec, 7) << top;
      EXPECT_EQ(folder.st_mode & 07777, 0750u) << top;
      EXPECT_EQ(StatOf(scratch / (std::string("out/") + top + "/sub")).st_mtim.tv_sec, 2000000000) << top;
      const struct stat file = StatOf(scratch / (std::string("out/") + top + "/f299"));
      EXPECT_EQ(file.st_mtim.tv_sec, 5);
      EXPECT_EQ(file.st_mode & 07777, 0640u);
    }
  }
  ::umask(umask);
}

}  // namespace
}  // namespace qvn
