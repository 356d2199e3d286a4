#include "archive_jobs.h"

#include <memory>

#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items](
             const CancelFlag& cancel, JobProgress& progress) {
    return DescribePackProblems(PackWithProgress(pack, items, archive, cancel, progress), archive);
  };
}

BackgroundJob::Work ExtractJob(std::string archive_path, std::shared_ptr<std::string> done_line) {
  return [archive = std::move(archive_path), done_line = std::move(done_line),
          extract = Services().extract_archive_from](const CancelFlag& cancel, JobProgress& progress) {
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
    std::string problems = DescribeExtractProblems(report, archive, folder);
    if (problems.empty()) *done_line = DescribeExtractDone(report, folder, 0);
    return problems;
  };
}

}  // namespace qvn::shell
