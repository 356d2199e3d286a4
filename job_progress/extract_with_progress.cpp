#include "extract_with_progress.h"

#include <memory>

#include "platform/folder_with_parents.h"

namespace qvn {

std::unique_ptr<ReadableFile> OpenArchiveSettingTotal(const std::string& archive, JobProgress& progress,
                                                      IoStatus& failure) {
  std::unique_ptr<ReadableFile> file;
  PathInfo info;
  failure = HostFileSystem().OpenForReading(archive, file, info);
  if (!failure.ok()) return nullptr;
  progress.SetTotal(info.size);
  return file;
}

WindowExtractReport ExtractWithProgress(const ExtractFunction& extract, const ExtractRequest& request,
                                        const CancelFlag& cancel, JobProgress& progress) {
  WindowExtractReport result;
  std::unique_ptr<ReadableFile> file = OpenArchiveSettingTotal(request.archive, progress, result.report.open_failure);
  if (!file) return result;
  if (request.create_folder) {
    result.folder_failure = CreateFolderWithParents(HostFileSystem(), request.folder);
    if (!result.folder_failure.ok()) {
      result.report.opened = true;
      return result;
    }
  }
  ArchiveReadProgress read_progress(progress);
  ExtractOptions options = request.options;
  options.cancel = &cancel;
  options.observer = &read_progress;
  result.report = extract(*file, request.folder, options);
  return result;
}

}  // namespace qvn
