/*
 * Builds the worker bodies for packing, extracting and reading contents. Each builder returns a
 * closure that owns its paths and settings and takes its engine function when it is built, not
 * when it runs. The closure runs the engine with the job's cancel flag and progress, then turns
 * the outcome into a JobResult of texts and, for extraction and contents, an index. Both
 * extraction builders end in RunExtract; the one that extracts beside the archive first settles on
 * a folder.
 */
#include "archive_jobs.h"

#include <memory>
#include <optional>

#include "index/archive_top.h"
#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "report_text.h"
#include "window_services.h"
#include "window_text.h"

namespace qvn::qt_shell {

BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path, bool keep_attributes) {
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items,
          keep_attributes](RunningJob& job) {
    const PackReport report = PackWithProgress(pack, items, archive, job.cancel(), job.progress(), keep_attributes);
    JobResult result;
    result.problems = DescribePackProblems(report, archive);
    // The done line is written only when there is no box text, so a result never carries both.
    if (result.problems.empty()) result.done = DescribePackDone(report, archive);
    return result;
  };
}

namespace {

// The body of an extraction job: `request` through `extract`, on the worker.
JobResult RunExtract(RunningJob& job, const ExtractRequest& request, bool keep_index, const PoseReplace& ask_replace,
                     const ExtractFunction& extract) {
  // Lives on this frame and is captured by reference below, so no writer may call it once
  // ExtractWithProgress has returned. Its answer for all lasts for this one extraction.
  ReplaceQuestion question(job, ask_replace);
  ExtractRequest asking = request;
  if (ask_replace) {
    // The engine passes a path relative to the target folder; the person is asked about the joined
    // path.
    asking.options.replace_existing = [&question, &folder = request.folder](const std::string& relative) {
      return question.Ask(JoinHostPath(folder, relative));
    };
  }
  ArchiveIndex index;
  if (keep_index) asking.options.index = &index;
  WindowExtractReport extracted = ExtractWithProgress(extract, asking, job.cancel(), job.progress());
  JobResult result;
  if (!extracted.folder_failure.ok()) {
    result.problems = DescribeFolderNotMade(request.folder, extracted.folder_failure.reason);
    return result;
  }
  ExtractReport& report = extracted.report;
  // A file kept at the person's word is no problem to report.
  const std::uint64_t kept = ask_replace ? report.issues.Remove(IssueKind::kExistsKept) : 0;
  // Must follow the removal of the kExistsKept issues: a run whose only issues were files kept by
  // answer then ends with the done line, which is given their count, and no box. Without
  // `ask_replace` those issues stay in the report.
  result.problems = DescribeExtractProblems(report, request.archive, request.folder);
  if (result.problems.empty()) result.done = DescribeExtractDone(report, request.folder, kept);
  // Contents worth showing: the archive opened and held records, and the run was not cancelled.
  const bool worth_showing = report.opened && report.read.kind != ReadOutcome::Kind::kNotAnArchive &&
                             report.read.kind != ReadOutcome::Kind::kCancelled;
  if (keep_index && worth_showing) {
    // Moved out only after the extraction has finished filling it.
    result.contents = std::make_shared<const SharedIndex>(std::move(index));
    result.archive = request.archive;
    result.read = report.read;
  }
  return result;
}

// A folder beside `archive` named after it ("a" for "a.qvn", then "a (2)"...), where nothing stands yet.
std::string UnusedFolderBeside(const std::string& archive) {
  std::string name = HostBaseName(archive);
  // Cuts the last four characters only if ArchivePathForPack gives the same name back from the
  // rest: "a.qvn" becomes "a", while a name of four characters or fewer stays whole.
  if (name.size() > 4 && ArchivePathForPack(name.substr(0, name.size() - 4)) == name) name.resize(name.size() - 4);
  const std::string parent = HostParentFolder(archive);
  std::string folder = JoinHostPath(parent, name);
  // With "a" and "a (2)" both taken, n reaches 3 and "a (3)" is returned.
  for (int n = 2; SomethingStandsAt(HostFileSystem(), folder); ++n) {
    folder = JoinHostPath(parent, name + " (" + std::to_string(n) + ")");
  }
  return folder;
}

}  // namespace

BackgroundJob::Work ExtractJob(ExtractRequest request, bool keep_index, PoseReplace ask_replace) {
  return [request = std::move(request), keep_index, ask_replace = std::move(ask_replace),
          extract = Services().extract_archive_from](RunningJob& job) {
    return RunExtract(job, request, keep_index, ask_replace, extract);
  };
}

BackgroundJob::Work ExtractBesideJob(std::string archive_path, std::optional<bool> several, bool keep_index,
                                     PoseReplace ask_replace) {
  return [archive = std::move(archive_path), several, keep_index, ask_replace = std::move(ask_replace),
          extract = Services().extract_archive_from](RunningJob& job) {
    // Stays false when `several` is unset and the file cannot be opened, so the extraction then
    // aims at the parent folder.
    bool into_own_folder = several.value_or(false);
    if (!several) {
      IoStatus failure;
      // A file that cannot be opened is left to the extraction to report.
      if (std::unique_ptr<ReadableFile> file = OpenArchiveSettingTotal(archive, job.progress(), failure)) {
        JobOptions options;
        options.cancel = &job.cancel();
        into_own_folder = TopHoldsSeveral(*file, options);
      }
    }
    ExtractRequest request;
    request.archive = archive;
    request.folder = into_own_folder ? UnusedFolderBeside(archive) : HostParentFolder(archive);
    request.create_folder = into_own_folder;
    return RunExtract(job, request, keep_index, ask_replace, extract);
  };
}

BackgroundJob::Work ContentsJob(std::string archive_path, std::shared_ptr<SharedIndex> index) {
  return [archive = std::move(archive_path), index = std::move(index), read = Services().read_contents](
             RunningJob& job) {
    IoStatus failure;
    std::unique_ptr<ReadableFile> file = OpenArchiveSettingTotal(archive, job.progress(), failure);
    JobResult result;
    result.archive = archive;
    if (!file) {
      result.problems = DescribeNothingToShow(archive, failure.reason);
      return result;
    }
    ArchiveReadProgress read_progress(job.progress());
    JobOptions options;
    options.cancel = &job.cancel();
    options.observer = &read_progress;
    result.read = read(*file, options, *index);
    // Any other ending, a damaged or cancelled read included, still hands over the records read so
    // far, with `read` telling how it ended.
    if (result.read.kind == ReadOutcome::Kind::kNotAnArchive) {
      result.problems = DescribeNothingToShow(archive, DescribeReadOutcome(result.read));
    } else {
      // The same object the view already shows, not a copy.
      result.contents = index;
    }
    return result;
  };
}

}  // namespace qvn::qt_shell
