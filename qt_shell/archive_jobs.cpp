#include "archive_jobs.h"

#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "platform/folder_with_parents.h"
#include "problem_text.h"
#include "report_text.h"
#include "window_services.h"
#include "window_text.h"

namespace qvn::qt_shell {
namespace {

// Opens `archive` for a read with `progress` as its total; on failure
// `file` stays empty and `failure` says why.
std::unique_ptr<ReadableFile> OpenArchive(const std::string& archive, JobProgress& progress, IoStatus& failure) {
  std::unique_ptr<ReadableFile> file;
  PathInfo info;
  failure = HostFileSystem().OpenForReading(archive, file, info);
  if (!failure.ok()) return nullptr;
  progress.SetTotal(info.size);
  return file;
}

}  // namespace

BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path, bool keep_attributes) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items,
          keep_attributes](const CancelFlag& cancel, JobProgress& progress) {
    const PackReport report = PackWithProgress(pack, items, archive, cancel, progress, keep_attributes);
    JobResult result;
    result.problems = DescribePackProblems(report, archive);
    if (result.problems.empty()) result.done = DescribePackDone(report, archive);
    return result;
  };
}

BackgroundJob::Work ExtractJob(ExtractRequest request) {
  return [request = std::move(request), extract = Services().extract_archive_from](const CancelFlag& cancel,
                                                                                    JobProgress& progress) {
    ExtractReport report;
    std::unique_ptr<ReadableFile> file = OpenArchive(request.archive, progress, report.open_failure);
    JobResult result;
    if (!file) {
      result.problems = DescribeExtractProblems(report, request.archive, request.folder);
      return result;
    }
    if (request.create_folder) {
      if (IoStatus status = CreateFolderWithParents(HostFileSystem(), request.folder); !status.ok()) {
        result.problems = DescribeFolderNotMade(request.folder, status.reason);
        return result;
      }
    }
    ArchiveReadProgress read_progress(progress);
    ExtractOptions options;
    options.cancel = &cancel;
    options.observer = &read_progress;
    options.members = request.members;
    ArchiveIndex index;
    if (request.keep_index) options.index = &index;
    if (request.question) {
      options.replace_existing = [&request, &cancel](const std::string& relative) {
        return request.question->Ask(JoinHostPath(request.folder, relative), cancel);
      };
    }
    report = extract(*file, request.folder, options);
    // A file kept at the person's word is no problem to report.
    const std::uint64_t kept = request.question ? report.issues.Remove(IssueKind::kExistsKept) : 0;
    result.problems = DescribeExtractProblems(report, request.archive, request.folder);
    if (result.problems.empty()) result.done = DescribeExtractDone(report, request.folder, kept);
    result.archive_read = report.opened && report.read.kind != ReadOutcome::Kind::kNotAnArchive &&
                          report.read.kind != ReadOutcome::Kind::kCancelled;
    if (request.keep_index && result.archive_read) {
      result.contents = std::make_shared<const SharedIndex>(std::move(index));
      result.archive = request.archive;
      result.read = report.read;
    }
    return result;
  };
}

BackgroundJob::Work ContentsJob(std::string archive_path, std::shared_ptr<SharedIndex> index) {
  return [archive = std::move(archive_path), index = std::move(index), read = Services().read_contents](
             const CancelFlag& cancel, JobProgress& progress) {
    IoStatus failure;
    std::unique_ptr<ReadableFile> file = OpenArchive(archive, progress, failure);
    JobResult result;
    result.archive = archive;
    if (!file) {
      result.problems = DescribeNothingToShow(archive, failure.reason);
      return result;
    }
    ArchiveReadProgress read_progress(progress);
    JobOptions options;
    options.cancel = &cancel;
    options.observer = &read_progress;
    result.read = read(*file, options, *index);
    if (result.read.kind == ReadOutcome::Kind::kNotAnArchive) {
      result.problems = DescribeNothingToShow(archive, DescribeReadOutcome(result.read));
    } else {
      result.contents = index;
    }
    return result;
  };
}

}  // namespace qvn::qt_shell
