// An extraction from a window: the opening of the archive, its size as the
// total, the folder made when asked, and the wiring of the cancel flag and
// the progress, the same for both windows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "extract/extractor.h"
#include "job.h"
#include "job_progress.h"
#include "platform/file_system.h"

namespace qvn {

// The extractor a window calls: ExtractIntoMadeOrNamedFolder, or a test's
// stand-in. `made` is the extraction folder, open already, when the job
// made it; null when `folder` is one the user named, to be opened as named.
using ExtractFunction = std::function<ExtractReport(ReadableFile& archive, const std::string& folder,
                                                    std::unique_ptr<Folder> made, const ExtractOptions& options)>;

// The engine's extraction for a window: into `made` when it is not null,
// whatever its path names by now; otherwise into `folder` opened by its
// path, links followed (ExtractArchiveFrom).
ExtractReport ExtractIntoMadeOrNamedFolder(ReadableFile& archive, const std::string& folder,
                                           std::unique_ptr<Folder> made, const ExtractOptions& options);

struct ExtractRequest {
  std::string archive;
  std::string folder;          // extracted into
  // The folder, and any missing above it, is made first, each opened where
  // it is made without following a link (OpenFolderWithParents), so that
  // none can be swapped for a link before the run.
  bool create_folder = false;
  // Members, a replace question, the file system and the like; its cancel
  // flag and observer are set by ExtractWithProgress.
  ExtractOptions options;
};

struct WindowExtractReport {
  ExtractReport report;  // opened false when the archive could not be opened
  // Not ok when the folder to extract into could not be made: nothing was
  // extracted, and `report` says only that the archive was opened.
  IoStatus folder_failure;
};

// Opens `archive` in `file_system` for a job that reads it, with its size
// as `progress`'s total; on failure returns null and `failure` says why.
std::unique_ptr<ReadableFile> OpenArchiveSettingTotal(const std::string& archive, JobProgress& progress,
                                                      IoStatus& failure, FileSystem& file_system = HostFileSystem());

// Opens `request.archive` and sets `progress`'s total to its size, makes
// and opens the folder when asked, both in the options' file system, then
// extracts through `extract`, stopping when
// `cancel` is set and counting into `progress` the bytes of the archive
// file read. Returns the report as it stands.
WindowExtractReport ExtractWithProgress(const ExtractFunction& extract, const ExtractRequest& request,
                                        const CancelFlag& cancel, JobProgress& progress);

}  // namespace qvn
