// The quick size walk before packing: what it counts, what it passes over,
// and that it stops on the cancel flag and never goes round a link loop.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "memory_file_system.h"
#include "pack/total_size.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::MemoryFileSystem;

std::string P(const std::string& name) { return test::MemoryRoot() + name; }

class TotalFileBytesTest : public testing::Test {
 protected:
  void SetUp() override {
    fs.AddFolder(P("docs"));
    fs.AddFile(JoinHostPath(P("docs"), "a"), "abc");
    fs.AddFolder(JoinHostPath(P("docs"), "sub"));
    fs.AddFile(JoinHostPath(JoinHostPath(P("docs"), "sub"), "b"), "12345");
    fs.AddFolder(JoinHostPath(P("docs"), "shut"));
    fs.AddFile(JoinHostPath(JoinHostPath(P("docs"), "shut"), "c"), "hidden");
    fs.unlistable.insert(JoinHostPath(P("docs"), "shut"));
    fs.AddSpecial(P("pipe"));
    fs.AddFile(P("note"), "nn");
    fs.AddFile(P("huge"), "");
    fs.reported_size[P("huge")] = 5ull << 30;
    options.file_system = &fs;
  }

  MemoryFileSystem fs;
  PackOptions options;
};

TEST_F(TotalFileBytesTest, CountsWhatThePackerWillRead) {
  const struct {
    std::vector<std::string> items;
    std::uint64_t total;
  } cases[] = {
      {{P("docs")}, 8},                            // an unlistable folder adds nothing
      {{P("docs"), P("note"), P("docs")}, 18},     // an item listed twice is packed twice
      {{P("missing"), P("pipe"), P("note")}, 2},   // nothing to look up, nothing regular
      {{P("huge"), P("note")}, 2},                 // too big for the format: left out
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TotalFileBytes(c.items, options), c.total) << testing::PrintToString(c.items);
}

TEST_F(TotalFileBytesTest, LeavesOutWhatThePackerExcludes) {
  const struct {
    std::vector<std::string> exclusions;
    std::uint64_t total;
  } cases[] = {
      {{"sub"}, 5},           // a folder by its base name, with its tree
      {{"docs/sub/b"}, 5},    // a file by its whole name
      {{"a", "b"}, 2},
      {{"docs"}, 2},          // the item itself
      {{"*"}, 0},
  };
  for (const auto& c : cases) {
    options.exclusions = c.exclusions;
    EXPECT_EQ(TotalFileBytes({P("docs"), P("note")}, options), c.total) << testing::PrintToString(c.exclusions);
  }
}

TEST_F(TotalFileBytesTest, StopsWhenCancelled) {
  CancelFlag cancel;
  cancel.Request();
  options.cancel = &cancel;
  EXPECT_EQ(TotalFileBytes({P("docs"), P("note")}, options), 0u);
}

#ifndef _WIN32
TEST(TotalFileBytes, FollowsLinksButNotRoundALoop) {
  test::ScratchFolder scratch;
  test::MakeFolder(scratch / "t/real");
  test::WriteWholeFile(scratch / "t/real/f", "content");
  ASSERT_EQ(symlink("real/f", (scratch / "t/file-link").c_str()), 0);
  ASSERT_EQ(symlink("..", (scratch / "t/real/up").c_str()), 0);
  EXPECT_EQ(TotalFileBytes({scratch / "t"}, PackOptions{}), 14u);
}

// As the packer packs it: a folder met again through a link is measured
// once within an item, and again for another item.
TEST(TotalFileBytes, CountsAFolderReachedTwiceOnce) {
  test::ScratchFolder scratch;
  constexpr int kLevels = 60;  // 2^60 paths when every link is walked
  for (int level = 0; level < kLevels; ++level) {
    const std::string folder = scratch / std::to_string(level);
    test::MakeFolder(folder);
    test::WriteWholeFile(folder + "/f", "x");
    if (level + 1 < kLevels) {
      const std::string next = "../" + std::to_string(level + 1);
      ASSERT_EQ(symlink(next.c_str(), (folder + "/a").c_str()) + symlink(next.c_str(), (folder + "/b").c_str()), 0);
    }
  }
  EXPECT_EQ(TotalFileBytes({scratch / "0"}, PackOptions{}), std::uint64_t{kLevels});
  EXPECT_EQ(TotalFileBytes({scratch / "0", scratch / "1"}, PackOptions{}), std::uint64_t{2 * kLevels - 1});
}
#endif

}  // namespace
}  // namespace qvn
