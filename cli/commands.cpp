#include "commands.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "exit_status.h"
#include "extract/extractor.h"
#include "extract/stream_extractor.h"
#include "interruption.h"
#include "item_paths.h"
#include "name_lists.h"
#include "pack_total_walk.h"
#include "pack/exclusions.h"
#include "pack/packer.h"
#include "platform/file_system.h"
#include "platform/folder_with_parents.h"
#include "listing_text.h"
#include "progress.h"
#include "amounts.h"
#include "read/archive_reader.h"
#include "report.h"
#include "report_text.h"
#include "select/records_of_members.h"

namespace qvn::cli {
namespace {

const char kStandardStream[] = "-";

// Whether a job run with `verbosity` draws the progress line.
bool ShowsProgress(const Verbosity& verbosity) { return !verbosity.quiet && StandardErrorIsTerminal(); }

// `archive` as messages name it: `stream_name` for "-".
std::string ShownArchiveName(const std::string& archive, const char* stream_name) {
  return archive == kStandardStream ? stream_name : archive;
}

// An archive opened to be read.
struct ArchiveFile {
  std::unique_ptr<ReadableFile> file;
  std::uint64_t size = 0;  // 0 when not known (standard input)
};

// Opens the archive named on the command line to read, standard input for
// "-", or says why not and leaves `file` empty.
ArchiveFile OpenArchiveArgument(const std::string& archive) {
  if (archive == kStandardStream) {
    if (StandardInputIsTerminal()) {
      PrintProblem("refusing to read archive data from a terminal; redirect standard input");
      return {};
    }
    return {StandardInputFile(), 0};
  }
  ArchiveFile opened;
  PathInfo info;
  if (IoStatus status = HostFileSystem().OpenForReading(archive, opened.file, info); !status.ok()) {
    PrintProblem(archive, "cannot open archive: " + status.reason);
    return {};
  }
  opened.size = info.size;
  return opened;
}

// Reports how the read of an archive ended; returns the status it gives.
int ReportReadOutcome(const std::string& shown, const ReadOutcome& outcome) {
  if (outcome.intact()) return kExitDone;
  PrintProblem(shown, DescribeReadOutcome(outcome));
  return outcome.kind == ReadOutcome::Kind::kNotAnArchive ? kExitNothingDone : kExitIncomplete;
}

// Says which members matched no record; returns the status that gives.
int ReportUnmatched(const std::vector<std::string>& unmatched) {
  for (const std::string& member : unmatched) PrintProblem(member, "not in the archive");
  return unmatched.empty() ? kExitDone : kExitIncomplete;
}

// Collects the names of the records for list, and checks them for test.
class ListingVisitor final : public RecordVisitor {
 public:
  ListingVisitor(bool print, bool with_kinds_and_sizes, const std::string& shown)
      : print_(print), with_kinds_and_sizes_(with_kinds_and_sizes), shown_(shown) {}

  void OnFolder(const RecordEvent& record) override {
    Check(record);
    Print('d', 0, record);
    ++folders;
  }
  void OnFileHead(const RecordEvent& record) override {
    Check(record);
    Print('f', record.size, record);
    ++files;
    bytes += record.size;
  }
  void OnLink(const RecordEvent& record) override {
    Check(record);
    if (record.refusal == NameRefusal::kNone && record.link_refusal != LinkRefusal::kNone) {
      ++refused;
      PrintProblem(shown_, "record " + std::to_string(record.index + 1) + " at stream offset " +
                               std::to_string(record.offset) + " (" + HostPathFromStoredName(record.name) +
                               "): " + DescribeLinkRefusal(record.link_refusal));
    }
    Print('l', record.size, record);
    ++links;
  }
  void OnFileData(std::span<const std::uint8_t>) override {}
  void OnFileEnd() override {}
  void OnFileCut() override {}

  std::uint64_t folders = 0, files = 0, links = 0, bytes = 0, refused = 0;

 private:
  void Check(const RecordEvent& record) {
    if (record.refusal == NameRefusal::kNone) return;
    ++refused;
    PrintProblem(shown_, "record " + std::to_string(record.index + 1) + " at stream offset " +
                             std::to_string(record.offset) + " (" + HostPathFromStoredName(record.name) +
                             "): " + DescribeRefusal(record.refusal));
  }

  // One line: the name alone, or with its kind and size; a record that
  // carries attributes also with its mode, its date and a link's target.
  void Print(char kind, std::uint32_t size, const RecordEvent& record) {
    if (!print_) return;
    const std::string shown = Printable(HostPathFromStoredName(record.name));
    if (!with_kinds_and_sizes_) {
      std::printf("%s\n", shown.c_str());
    } else if (!record.has_attributes) {
      std::printf("%c %12" PRIu32 "  %s\n", kind, size, shown.c_str());
    } else {
      const std::string mode = ModeText(kind == 'f' ? '-' : kind, record.attributes);
      const std::string date = DateText(record.attributes);
      const std::string target =
          kind == 'l' ? " -> " + Printable(HostLinkTargetFromStored(record.link_target)) : std::string();
      std::printf("%s %12" PRIu32 " %s  %s%s\n", mode.c_str(), size, date.c_str(), shown.c_str(), target.c_str());
    }
  }

  bool print_;
  bool with_kinds_and_sizes_;
  std::string shown_;
};

// Whether packing into `archive` writes a temporary file, which an
// interruption must not leave behind. A device or a pipe is written straight
// into and may keep qvn waiting for its reader: there a signal ends qvn at
// once, as it does when writing to standard output.
bool PackMakesTemporary(const std::string& archive) {
  PathInfo info;
  return !(HostFileSystem().LookUp(archive, info).ok() && info.kind == EntryKind::kOther);
}

}  // namespace

int RunPack(const PackRequest& request, const Verbosity& verbosity) {
  const std::string& archive = request.archive;
  std::vector<std::string> items = request.items;
  for (const std::string& list : request.item_lists) {
    if (IoStatus status = ReadNameList(list, request.null_separated ? '\0' : '\n', items); !status.ok()) {
      PrintProblem(ShownArchiveName(list, "standard input"), "cannot read the list of items: " + status.reason);
      return kExitNothingDone;
    }
  }
  std::vector<std::string> exclusions = request.exclusions;
  for (const std::string& list : request.exclusion_lists) {
    if (IoStatus status = ReadNameList(list, '\n', exclusions); !status.ok()) {
      PrintProblem(ShownArchiveName(list, "standard input"), "cannot read the list of exclusions: " + status.reason);
      return kExitNothingDone;
    }
  }
  if (request.exclude_version_control) {
    exclusions.insert(exclusions.end(), VersionControlNames().begin(), VersionControlNames().end());
  }
  std::string current;
  if (IoStatus status = HostFileSystem().CurrentFolder(current); !status.ok()) {
    PrintProblem("cannot find the current folder: " + status.reason);
    return kExitNothingDone;
  }
  const ItemPaths paths(items, current);
  const bool to_stream = archive == kStandardStream;
  if (to_stream && StandardOutputIsTerminal()) {
    PrintProblem("refusing to write archive data to a terminal; redirect standard output");
    return kExitNothingDone;
  }

  ProgressLine progress("packed", ShowsProgress(verbosity), verbosity.verbose ? (to_stream ? stderr : stdout) : nullptr,
                        [&](const std::string& path) { return paths.Display(path); });
  progress.PrintIssuesWith(
      [&](const PathIssue& issue) { PrintProblem(paths.Display(issue.path), DescribeIssue(issue)); });
  CancelFlag cancel;
  PackOptions options;
  options.observer = &progress;
  options.cancel = &cancel;
  options.threads = request.threads;
  options.level = request.level;
  options.exclusions = std::move(exclusions);
  options.attributes = request.attributes;
  options.refuse_empty = true;
  PackReport report;
  std::optional<PackTotalWalk> total_walk;
  if (ShowsProgress(verbosity)) total_walk.emplace(paths.full(), options, [&progress](std::uint64_t total) { progress.SetTotal(total); });
  if (to_stream) {
    std::unique_ptr<WritableFile> out = StandardOutputFile();
    report = PackItemsToFile(paths.full(), *out, options);
    progress.Clear();
  } else {
    std::optional<InterruptWatch> watch;
    if (PackMakesTemporary(archive)) watch.emplace(cancel);
    report = PackItems(paths.full(), archive, options);
    progress.Clear();
    if (watch) watch->Finish();
  }
  total_walk.reset();
  std::fflush(stdout);

  if (report.nothing_packed) {
    PrintProblem("nothing to pack");
    return kExitNothingDone;
  }
  if (!verbosity.quiet) {
    for (const std::string& name : report.repeated_names) {
      PrintProblem(name, "more than one item is stored under this name; extraction keeps the last one");
    }
  }
  if (!report.written) {
    PrintProblem(ShownArchiveName(archive, "standard output"), "archive not written: " + DescribePackFailure(report));
    return kExitNothingDone;
  }
  return report.issues.empty() ? kExitDone : kExitIncomplete;
}

int RunExtract(const ExtractRequest& request, const Verbosity& verbosity) {
  const std::string& archive = request.archive;
  // The archive is opened first, so that a missing archive leaves no folder behind.
  const ArchiveFile opened = OpenArchiveArgument(archive);
  if (!opened.file) return kExitNothingDone;
  // The folder is opened where it is made, so that it cannot be swapped for a link before it is used.
  std::unique_ptr<Folder> folder;
  if (IoStatus status = request.to_stdout ? IoStatus::Ok()
                                          : OpenFolderWithParents(HostFileSystem(), request.folder, folder);
      !status.ok()) {
    PrintProblem(request.folder, "cannot extract here: " + status.reason);
    return kExitNothingDone;
  }

  // With the data on standard output, the names go to standard error.
  std::FILE* names_to = verbosity.verbose ? (request.to_stdout ? stderr : stdout) : nullptr;
  ProgressLine progress("extracted", ShowsProgress(verbosity), names_to);
  progress.SetArchiveSize(opened.size);
  progress.PrintIssuesWith([&](const PathIssue& issue) {
    if (request.to_stdout && issue.kind == IssueKind::kCannotWrite) {
      // The stream failed, not the file: the run stopped there.
      PrintProblem("standard output", "cannot write, stopped in " + issue.path + ": " + issue.detail);
    } else {
      PrintProblem(issue.path, DescribeIssue(issue));
    }
  });
  CancelFlag cancel;
  ExtractOptions options;
  options.observer = &progress;
  options.cancel = &cancel;
  options.keep_existing = request.keep_old_files;
  options.attributes = !request.no_attributes;
  options.members = request.members;
  ExtractReport report;
  if (request.to_stdout) {
    // Nothing is created, so nothing is left to remove: a signal ends qvn at once.
    std::unique_ptr<WritableFile> out = StandardOutputFile();
    report = ExtractArchiveToStream(*opened.file, *out, options);
    progress.Clear();
  } else {
    // An interruption lets the job remove the file it was writing. Standard
    // input may keep qvn waiting for its writer: there a signal ends qvn at once.
    std::optional<InterruptWatch> watch;
    if (archive != kStandardStream) watch.emplace(cancel);
    report = ExtractArchiveIntoFolder(*opened.file, std::move(folder), options);
    progress.Clear();
    if (watch) watch->Finish();
  }
  std::fflush(stdout);

  const bool output_failed = request.to_stdout && report.issues.count(IssueKind::kCannotWrite) > 0;
  // A run that stopped (a full disk, an extraction folder that refuses) has
  // said so in its last line; the read it cut short and the members it did
  // not reach are not problems of their own.
  if (report.stopped) return kExitIncomplete;
  const int status = output_failed ? kExitIncomplete
                                   : ReportReadOutcome(ShownArchiveName(archive, "standard input"), report.read);
  if (status == kExitNothingDone) return status;
  const int unmatched = ReportUnmatched(report.unmatched);
  if (status != kExitDone) return status;
  return report.issues.empty() ? unmatched : kExitIncomplete;
}

int RunList(const std::string& archive, const std::vector<std::string>& members, bool with_kinds_and_sizes) {
  const ArchiveFile opened = OpenArchiveArgument(archive);
  if (!opened.file) return kExitNothingDone;
  const std::string shown = ShownArchiveName(archive, "standard input");
  ListingVisitor visitor(true, with_kinds_and_sizes, shown);
  RecordsOfMembers selected(members, visitor, false);
  const ReadOutcome outcome = ReadArchive(*opened.file, selected.visitor());
  std::fflush(stdout);
  const int status = ReportReadOutcome(shown, outcome);
  if (status == kExitNothingDone) return status;
  const int unmatched = ReportUnmatched(selected.Unmatched());
  if (status != kExitDone) return status;
  return visitor.refused == 0 ? unmatched : kExitIncomplete;
}

int RunTest(const std::string& archive, const Verbosity& verbosity) {
  const ArchiveFile opened = OpenArchiveArgument(archive);
  if (!opened.file) return kExitNothingDone;
  const std::string shown = ShownArchiveName(archive, "standard input");
  ListingVisitor visitor(verbosity.verbose, true, shown);
  const ReadOutcome outcome = ReadArchive(*opened.file, visitor);
  const int status = ReportReadOutcome(shown, outcome);
  if (status != kExitDone) return status;
  if (visitor.refused > 0) return kExitIncomplete;
  if (!verbosity.quiet) {
    const std::string links = visitor.links == 0 ? std::string()
                              : ", " + std::to_string(visitor.links) + " link" + (visitor.links == 1 ? "" : "s");
    std::printf("%s: ok, %" PRIu64 " folder%s, %" PRIu64 " file%s%s, %s\n", Printable(shown).c_str(), visitor.folders,
                visitor.folders == 1 ? "" : "s", visitor.files, visitor.files == 1 ? "" : "s", links.c_str(),
                HumanBytes(visitor.bytes).c_str());
  }
  return kExitDone;
}

}  // namespace qvn::cli
