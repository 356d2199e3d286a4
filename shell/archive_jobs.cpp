#include "archive_jobs.h"

#include <memory>

#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "shell_services.h"

namespace qvn::shell {
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items](
             const CancelFlag& cancel, JobProgress& progress) {
    return DescribePackProblems(PackWithProgress(pack, items, archive, cancel, progress), archive);
  };
}

BackgroundJob::Work ExtractJob(std::string archive_path) {
  return [archive = std::move(archive_path), extract = Services().extract_archive_from](
             const CancelFlag& cancel, JobProgress& progress) {
    const std::string folder = HostParentFolder(archive);
    ExtractReport report;
    std::unique_ptr<ReadableFile> file;
    PathInfo info;
    if (IoStatus status = HostFileSystem().OpenForReading(archive, file, info); !status.ok()) {
      report.open_failure = status;
    } else {
      progress.SetTotal(info.size);
      ArchiveReadProgress read_progress(progress);
      ExtractOptions options;
      options.cancel = &cancel;
      options.observer = &read_progress;
      report = extract(*file, folder, options);
    }
    return DescribeExtractProblems(report, archive, folder);
  };
}

}  // namespace qvn::shell
