// A window's Extract To: the folder the job makes is the folder extracted
// into, even when another process swaps it for a link in between; a folder
// the user named that is a link is taken as named.
#include "extract_with_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "memory_file_system.h"
#include "test_support.h"

namespace qvn {
namespace {

// The job makes the folder and opens it; another process then moves it
// away and puts a link to elsewhere in its place before the extraction
// starts. The run goes on into the folder made, wherever it is now.
TEST(ExtractWithProgress, AFolderSwappedAfterItIsMadeKeepsTheRun) {
  test::ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "elsewhere");
  test::WriteWholeFile(scratch / "a.qvn", test::GzipWithZlib(test::FileRecord("f", "x") + "e"));
  ExtractRequest request;
  request.archive = scratch / "a.qvn";
  request.folder = scratch / "new/folder";
  request.create_folder = true;
  const ExtractFunction swapping_first = [&scratch](ReadableFile& archive, const std::string& folder,
                                                    std::unique_ptr<Folder> made, const ExtractOptions& options) {
    std::filesystem::rename(folder, scratch / "moved");
    test::MakeFolderLink(scratch / "elsewhere", folder);
    return ExtractIntoMadeOrNamedFolder(archive, folder, std::move(made), options);
  };
  CancelFlag cancel;
  JobProgress progress;
  const WindowExtractReport result = ExtractWithProgress(swapping_first, request, cancel, progress);
  EXPECT_TRUE(result.folder_failure.ok()) << result.folder_failure.reason;
  EXPECT_TRUE(result.report.complete());
  EXPECT_EQ(test::ReadWholeFile(scratch / "moved/f"), "x");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "elsewhere"));
}

// The same in a file system held in memory, where the swap comes as each
// folder is made: the job refuses the folder, and a folder the user named
// that is a link, or has one above it, is taken as named.
TEST(ExtractWithProgress, AFolderMadeForTheJobCannotBeSwappedForALink) {
  using test::MemoryFileSystem;
  const auto at = test::MemoryPath;
  const struct {
    const char* what;
    const char* swapped;  // replaced by a link to elsewhere once made, or null
    const char* folder;   // the extraction folder asked for
    bool create_folder;
    IoErrorKind folder_failure;
    const char* lands;  // where the file record lands, or null
  } cases[] = {
      {"the folder made", "new/folder", "new/folder", true, IoErrorKind::kIsALink, nullptr},
      {"a folder made above it", "new", "new/folder", true, IoErrorKind::kIsALink, nullptr},
      {"none", nullptr, "new/folder", true, IoErrorKind::kNone, "new/folder/f"},
      {"none, made below the user's link", nullptr, "linked/new", true, IoErrorKind::kNone, "elsewhere/new/f"},
      {"none, Extract To the user's link", nullptr, "linked", true, IoErrorKind::kNone, "elsewhere/f"},
      {"none, Extract Here into the user's link", nullptr, "linked", false, IoErrorKind::kNone, "elsewhere/f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFolder(at("elsewhere"));
    fs.AddLink(at("linked"), at("elsewhere"));
    fs.AddFile(at("a.qvn"), test::GzipWithZlib(test::FileRecord("f", "x") + "e"));
    if (c.swapped) {
      fs.on_folder_made = [&fs, &at, swapped = at(c.swapped)](const std::string& path) {
        if (path == swapped) fs.ReplaceWithLink(path, at("elsewhere"));
      };
    }
    ExtractRequest request;
    request.archive = at("a.qvn");
    request.folder = at(c.folder);
    request.create_folder = c.create_folder;
    request.options.file_system = &fs;
    CancelFlag cancel;
    JobProgress progress;
    const WindowExtractReport result = ExtractWithProgress(ExtractIntoMadeOrNamedFolder, request, cancel, progress);
    EXPECT_EQ(result.folder_failure.kind, c.folder_failure) << result.folder_failure.reason;
    if (c.lands != nullptr) {
      EXPECT_TRUE(result.report.complete());
      EXPECT_EQ(fs.Content(at(c.lands)), "x");
    } else {
      EXPECT_EQ(result.report.files, 0u);
      const std::vector<std::string> paths = fs.Paths();
      EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return path.rfind(at("elsewhere") + HostSeparator(), 0) == 0;
      })) << "something landed in elsewhere";
    }
  }
}

}  // namespace
}  // namespace qvn
