#include "extract/extractor.h"

#include <memory>

namespace qvn {
namespace {

class ExtractingVisitor final : public RecordVisitor {
 public:
  ExtractingVisitor(FileSystem& fs, JobObserver* observer, const std::string& folder, ExtractReport& report)
      : fs_(fs), observer_(observer), folder_(folder), report_(report) {}

  void OnFolder(const RecordEvent& record) override {
    const std::string relative = HostPathFromStoredName(record.name);
    if (Refused(record, relative)) return;
    if (observer_) observer_->OnEntry(relative, true);
    const IoStatus status = fs_.CreateFolder(JoinHostPath(folder_, relative));
    if (status.ok() || status.kind == IoErrorKind::kAlreadyExists) {
      ++report_.folders;
    } else {
      Note(relative, IssueKind::kCannotCreateFolder, status.reason);
    }
  }

  void OnFileHead(const RecordEvent& record) override {
    file_.reset();
    relative_ = HostPathFromStoredName(record.name);
    size_ = record.size;
    written_ = 0;
    if (Refused(record, relative_)) return;
    if (observer_) observer_->OnEntry(relative_, false);
    if (IoStatus status = fs_.CreateOrEmptyFile(JoinHostPath(folder_, relative_), file_); !status.ok()) {
      file_.reset();
      Note(relative_, IssueKind::kCannotCreateFile, status.reason);
    }
  }

  void OnFileData(std::span<const std::uint8_t> data) override {
    if (observer_) observer_->OnData(data.size());
    if (!file_) return;
    if (IoStatus status = file_->Write(data); !status.ok()) {
      Abandon(status);
      return;
    }
    written_ += data.size();
  }

  void OnFileEnd() override {
    if (!file_) return;
    if (IoStatus status = file_->Close(); !status.ok()) {
      Abandon(status);
      return;
    }
    file_.reset();
    ++report_.files;
    report_.data_bytes += written_;
  }

  // A half-written file is not left behind; the cancelled outcome tells the rest.
  void OnFileAbandoned() override {
    if (!file_) return;
    file_.reset();
    if (IoStatus status = fs_.RemoveFile(JoinHostPath(folder_, relative_)); !status.ok()) {
      Note(relative_, IssueKind::kCannotWrite, "partly written, and cannot be removed (" + status.reason + ")");
    }
  }

  void OnFileCut() override {
    if (!file_) return;
    Note(relative_, IssueKind::kCutShort, {}, written_);
    IoStatus status = file_->Resize(size_);
    if (status.ok()) status = file_->Close();
    if (!status.ok()) Note(relative_, IssueKind::kCannotWrite, status.reason);
    file_.reset();
  }

 private:
  void Note(const std::string& path, IssueKind kind, std::string detail = {}, std::uint64_t number = 0,
            NameRefusal refusal = NameRefusal::kNone) {
    report_.issues.push_back(PathIssue{path, kind, std::move(detail), number, refusal});
    if (observer_) observer_->OnIssue(report_.issues.back());
  }

  bool Refused(const RecordEvent& record, const std::string& relative) {
    if (record.refusal == NameRefusal::kNone) return false;
    Note(relative, IssueKind::kRefusedName, {}, 0, record.refusal);
    return true;
  }

  // A write failed: the rest of this file's data is read and dropped.
  void Abandon(const IoStatus& status) {
    Note(relative_, IssueKind::kCannotWrite, status.reason);
    file_.reset();
  }

  FileSystem& fs_;
  JobObserver* observer_;
  const std::string& folder_;
  ExtractReport& report_;
  std::unique_ptr<WritableFile> file_;
  std::string relative_;
  std::uint64_t size_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

ExtractReport ExtractArchiveFrom(ReadableFile& archive, const std::string& folder, const ExtractOptions& options) {
  ExtractReport report;
  report.opened = true;
  ExtractingVisitor visitor(FileSystemOf(options), options.observer, folder, report);
  report.read = ReadArchive(archive, visitor, options.cancel);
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
