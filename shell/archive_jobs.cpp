/*
 * Builds the work a background job runs to pack, extract or look into an archive. Each builder
 * returns a closure that owns its inputs, and takes the cancel flag and progress from the
 * RunningJob once it runs. Problems come back as the JobResult's text; what else the caller wants
 * is written through done_line or the shared ArchiveLook.
 */
#include "archive_jobs.h"

#include <optional>

#include "extract_with_progress.h"
#include "index/indexing_visitor.h"
#include "pack_with_progress.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "read/archive_reader.h"
#include "replace_question.h"
#include "report_text.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

// Asks the person of `window` about `path`, on the window's thread; Cancel
// keeps the file and has the window cancel the job.
PoseReplace AskReplaceOnWindow(HWND window) {
  return [window](const std::string& path, JobAnswer<ReplaceAnswer> answer) {
    // A question whose asker has stopped waiting puts up no box.
    if (!answer.awaited()) return;
    switch (Services().ask_replace(window, AskReplaceFile(path))) {
      case ReplaceChoice::kReplace: answer.Give(ReplaceAnswer::kReplace); break;
      case ReplaceChoice::kReplaceAll: answer.Give(ReplaceAnswer::kReplaceAll); break;
      case ReplaceChoice::kKeep: answer.Give(ReplaceAnswer::kKeep); break;
      case ReplaceChoice::kKeepAll: answer.Give(ReplaceAnswer::kKeepAll); break;
      case ReplaceChoice::kCancel:
        // The answer goes out before the cancel message, so this file is kept however the window
        // handles the cancel.
        answer.Give(ReplaceAnswer::kKeep);
        SendMessageW(window, kCancelJobMessage, 0, 0);
        break;
    }
  };
}

}  // namespace

BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path) {
  // The service is copied out of the table here, when the work is built, so the job does not read
  // the table while it runs.
  return [items = std::move(items), archive = std::move(archive_path), pack = Services().pack_items](RunningJob& job) {
    return JobResult{DescribePackProblems(PackWithProgress(pack, items, archive, job.cancel(), job.progress()), archive)};
  };
}

BackgroundJob::Work ExtractJob(ExtractCommand command) {
  return [command = std::move(command), extract = Services().extract_archive_from](RunningJob& job) {
    ExtractRequest request;
    request.archive = command.archive;
    request.folder = command.folder;
    request.create_folder = command.create_folder;
    request.options.members = command.members;
    std::optional<ReplaceQuestion> question;
    if (command.asking != nullptr) {
      question.emplace(job, AskReplaceOnWindow(command.asking));
      // Holds references to two locals of this run, so it must not be called after the run
      // returns. The engine gives a path relative to the folder; the person is asked about the
      // joined one.
      request.options.replace_existing = [&question, &request](const std::string& relative) {
        return question->Ask(JoinHostPath(request.folder, relative));
      };
    }
    WindowExtractReport extracted = ExtractWithProgress(extract, request, job.cancel(), job.progress());
    if (!extracted.folder_failure.ok()) return JobResult{DescribeFolderNotMade(request.folder, extracted.folder_failure.reason)};
    // Files kept by the person's own choice are taken out of the issues before the problems are
    // described, so they do not count as failures; the done line gets their number instead. With
    // no question asked, such issues stay in.
    const std::uint64_t kept = question ? extracted.report.issues.Remove(IssueKind::kExistsKept) : 0;
    JobResult result{DescribeExtractProblems(extracted.report, request.archive, request.folder)};
    if (result.problems.empty() && command.done_line) {
      *command.done_line = DescribeExtractDone(extracted.report, request.folder, kept);
    }
    return result;
  };
}

BackgroundJob::Work LookInsideJob(std::string archive_path, std::shared_ptr<ArchiveLook> look) {
  return [archive = std::move(archive_path), look = std::move(look)](RunningJob& job) {
    IoStatus failure;
    std::unique_ptr<ReadableFile> file = OpenArchiveSettingTotal(archive, job.progress(), failure);
    if (!file) return JobResult{DescribeNothingToShow(archive, failure.reason)};
    ArchiveReadProgress read_progress(job.progress());
    JobOptions options;
    options.cancel = &job.cancel();
    options.observer = &read_progress;
    IndexingVisitor indexing(*look->index);
    look->read = ReadArchive(*file, indexing, options);
    if (look->read.kind == ReadOutcome::Kind::kNotAnArchive) {
      return JobResult{DescribeNothingToShow(archive, DescribeReadOutcome(look->read))};
    }
    // Reached for every outcome but "not an archive", so a read that ended badly still shows the
    // entries it indexed; look->read tells how it ended.
    look->shown = true;
    return JobResult{};
  };
}

// Writes `name` as a glob pattern for itself alone: each wildcard becomes a class of one
// character, so "a*[1].txt" turns into "a[*][[]1].txt". A closing bracket needs no wrapping, since
// no class is left open before it.
std::string ExactMember(const std::string& name) {
  std::string member;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[') {
      member += '[';
      member += c;
      member += ']';
    } else {
      member += c;
    }
  }
  return member;
}

}  // namespace qvn::shell
