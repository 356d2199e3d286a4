/*
 * Runs a window's extraction in a fixed order: the archive is opened, the folder is made if asked,
 * and only then is the extractor called. A failure at either of the first two steps returns early
 * with nothing extracted. The archive's size becomes the progress total, and the observer counts
 * archive bytes read towards it.
 */
#include "extract_with_progress.h"

#include <memory>
#include <utility>

#include "platform/folder_with_parents.h"

namespace qvn {

ExtractReport ExtractIntoMadeOrNamedFolder(ReadableFile& archive, const std::string& folder,
                                           std::unique_ptr<Folder> made, const ExtractOptions& options) {
  if (made) return ExtractArchiveIntoFolder(archive, std::move(made), options);
  return ExtractArchiveFrom(archive, folder, options);
}

std::unique_ptr<ReadableFile> OpenArchiveSettingTotal(const std::string& archive, JobProgress& progress,
                                                      IoStatus& failure, FileSystem& file_system) {
  std::unique_ptr<ReadableFile> file;
  PathInfo info;
  failure = file_system.OpenForReading(archive, file, info);
  if (!failure.ok()) return nullptr;
  progress.SetTotal(info.size);
  return file;
}

WindowExtractReport ExtractWithProgress(const ExtractFunction& extract, const ExtractRequest& request,
                                        const CancelFlag& cancel, JobProgress& progress) {
  WindowExtractReport result;
  FileSystem& file_system = FileSystemOf(request.options);
  std::unique_ptr<ReadableFile> file =
      OpenArchiveSettingTotal(request.archive, progress, result.report.open_failure, file_system);
  if (!file) return result;
  std::unique_ptr<Folder> made;
  if (request.create_folder) {
    result.folder_failure = OpenFolderWithParents(file_system, request.folder, made);
    if (!result.folder_failure.ok()) {
      // Marks the archive as opened, so that the failure is put down to the folder.
      result.report.opened = true;
      return result;
    }
  }
  ArchiveReadProgress read_progress(progress);
  // Copied because the request is const. The pointers set below refer to the caller's flag and a
  // local observer, which is gone once this function returns.
  ExtractOptions options = request.options;
  options.cancel = &cancel;
  options.observer = &read_progress;
  result.report = extract(*file, request.folder, std::move(made), options);
  return result;
}

}  // namespace qvn
