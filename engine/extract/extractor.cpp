#include "extract/extractor.h"

#include <memory>
#include <vector>

#include "extract/extraction_folder.h"

namespace qvn {
namespace {

// One file record's writing: created, fed, then ended, cut or abandoned.
// It gathers its own issues in the order they arise.
class FileJob {
 public:
  FileJob(std::shared_ptr<Folder> folder, std::string name, std::string relative, std::uint32_t size)
      : folder_(std::move(folder)), name_(std::move(name)), relative_(std::move(relative)), size_(size) {}

  void Create(const ReplaceRules& rules) {
    if (auto refusal = CreateExtractedFile(*folder_, name_, relative_, rules, file_)) {
      file_.reset();
      Note(refusal->kind, std::move(refusal->detail));
    }
  }

  void Write(std::span<const std::uint8_t> data) {
    if (!file_) return;
    if (IoStatus status = file_->Write(data); !status.ok()) {
      Drop(status);
      return;
    }
    written_ += data.size();
  }

  // All of the file's data was written.
  void End() {
    if (!file_) return;
    if (IoStatus status = file_->Close(); !status.ok()) {
      Drop(status);
      return;
    }
    file_.reset();
    whole_ = true;
  }

  // The archive ended inside the data: the file keeps its declared size.
  void Cut() {
    if (!file_) return;
    Note(IssueKind::kCutShort, {}, written_);
    IoStatus status = file_->Resize(size_);
    if (status.ok()) status = file_->Close();
    if (!status.ok()) Note(IssueKind::kCannotWrite, status.reason);
    file_.reset();
  }

  // The run was cancelled: a half-written file is not left behind.
  void Abandon() {
    if (!file_) return;
    file_.reset();
    if (IoStatus status = folder_->RemoveFile(name_); !status.ok()) {
      Note(IssueKind::kCannotWrite, "partly written, and cannot be removed (" + status.reason + ")");
    }
  }

  bool whole() const { return whole_; }
  std::uint64_t written() const { return written_; }
  std::vector<PathIssue>& issues() { return issues_; }

 private:
  void Note(IssueKind kind, std::string detail = {}, std::uint64_t number = 0) {
    issues_.push_back(PathIssue{relative_, kind, std::move(detail), number, NameRefusal::kNone});
  }

  // A write failed: the rest of this file's data is dropped.
  void Drop(const IoStatus& status) {
    Note(IssueKind::kCannotWrite, status.reason);
    file_.reset();
  }

  std::shared_ptr<Folder> folder_;
  std::string name_;
  std::string relative_;
  std::uint32_t size_;
  std::unique_ptr<WritableFile> file_;
  std::uint64_t written_ = 0;
  bool whole_ = false;
  std::vector<PathIssue> issues_;
};

class ExtractingVisitor final : public RecordVisitor {
 public:
  ExtractingVisitor(ExtractionFolder& folder, const ReplaceRules& rules, JobObserver* observer, ExtractReport& report)
      : folder_(folder), rules_(rules), observer_(observer), report_(report) {}

  void OnFolder(const RecordEvent& record) override {
    const std::string relative = HostPathFromStoredName(record.name);
    if (Refused(record, relative)) return;
    if (observer_) observer_->OnEntry(relative, true);
    if (auto refusal = folder_.CreateFolder(relative)) {
      Note(PathIssue{relative, refusal->kind, std::move(refusal->detail), 0, NameRefusal::kNone});
    } else {
      ++report_.folders;
    }
  }

  void OnFileHead(const RecordEvent& record) override {
    job_.reset();
    const std::string relative = HostPathFromStoredName(record.name);
    if (Refused(record, relative)) return;
    if (observer_) observer_->OnEntry(relative, false);
    std::shared_ptr<Folder> parent;
    std::string name;
    if (auto refusal = folder_.FolderOfFile(relative, parent, name)) {
      Note(PathIssue{relative, refusal->kind, std::move(refusal->detail), 0, NameRefusal::kNone});
      return;
    }
    job_ = std::make_unique<FileJob>(std::move(parent), std::move(name), relative, record.size);
    job_->Create(rules_);
    TakeIssues();
  }

  void OnFileData(std::span<const std::uint8_t> data) override {
    if (observer_) observer_->OnData(data.size());
    if (!job_) return;
    job_->Write(data);
    TakeIssues();
  }

  void OnFileEnd() override {
    if (!job_) return;
    job_->End();
    TakeIssues();
    if (job_->whole()) {
      ++report_.files;
      report_.data_bytes += job_->written();
    }
    job_.reset();
  }

  void OnFileAbandoned() override {
    if (!job_) return;
    job_->Abandon();
    TakeIssues();
    job_.reset();
  }

  void OnFileCut() override {
    if (!job_) return;
    job_->Cut();
    TakeIssues();
    job_.reset();
  }

 private:
  void Note(PathIssue issue) {
    report_.issues.push_back(std::move(issue));
    if (observer_) observer_->OnIssue(report_.issues.back());
  }

  void TakeIssues() {
    for (PathIssue& issue : job_->issues()) Note(std::move(issue));
    job_->issues().clear();
  }

  bool Refused(const RecordEvent& record, const std::string& relative) {
    if (record.refusal == NameRefusal::kNone) return false;
    Note(PathIssue{relative, IssueKind::kRefusedName, {}, 0, record.refusal});
    return true;
  }

  ExtractionFolder& folder_;
  const ReplaceRules& rules_;
  JobObserver* observer_;
  ExtractReport& report_;
  std::unique_ptr<FileJob> job_;
};

}  // namespace

ExtractReport ExtractArchiveFrom(ReadableFile& archive, const std::string& folder, const ExtractOptions& options) {
  ExtractReport report;
  report.opened = true;
  std::unique_ptr<Folder> root;
  PathInfo root_info;
  if (IoStatus status = FileSystemOf(options).OpenFolder(folder, root, root_info); !status.ok()) {
    report.issues.push_back(PathIssue{folder, IssueKind::kCannotOpenFolder, status.reason, 0, NameRefusal::kNone});
    if (options.observer) options.observer->OnIssue(report.issues.back());
    return report;
  }
  ExtractionFolder placement(std::move(root));
  const ReplaceRules rules{archive.Identity(), options.keep_existing};
  ExtractingVisitor visitor(placement, rules, options.observer, report);
  report.read = ReadArchive(archive, visitor, options);
  return report;
}

ExtractReport ExtractArchiveInto(const std::string& archive_path, const std::string& folder,
                                 const ExtractOptions& options) {
  std::unique_ptr<ReadableFile> archive;
  PathInfo info;
  if (IoStatus status = FileSystemOf(options).OpenForReading(archive_path, archive, info); !status.ok()) {
    ExtractReport report;
    report.open_failure = status;
    return report;
  }
  return ExtractArchiveFrom(*archive, folder, options);
}

int ExtractArchive(const std::string& archive_path) {
  const ExtractReport report = ExtractArchiveInto(archive_path, ".");
  return report.opened && report.read.intact() ? 0 : -1;
}

}  // namespace qvn
