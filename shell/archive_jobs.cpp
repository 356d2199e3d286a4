#include "archive_jobs.h"

#include "extract_with_progress.h"
#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {

BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items](RunningJob& job) {
    return JobResult{DescribePackProblems(PackWithProgress(pack, items, archive, job.cancel(), job.progress()), archive)};
  };
}

BackgroundJob::Work ExtractJob(std::string archive_path, std::shared_ptr<std::string> done_line) {
  return [archive = std::move(archive_path), done_line = std::move(done_line),
          extract = Services().extract_archive_from](RunningJob& job) {
    ExtractRequest request;
    request.archive = archive;
    request.folder = HostParentFolder(archive);
    const WindowExtractReport extracted = ExtractWithProgress(extract, request, job.cancel(), job.progress());
    JobResult result{DescribeExtractProblems(extracted.report, archive, request.folder)};
    if (result.problems.empty()) *done_line = DescribeExtractDone(extracted.report, request.folder, 0);
    return result;
  };
}

}  // namespace qvn::shell
