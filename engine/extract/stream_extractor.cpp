/*
 * Passes the file data of an archive's selected records to one output stream while the archive is
 * read, on the calling thread. ReadArchive drives a StreamingVisitor through the member selection:
 * a file's head sets the current name and declared size, its data is written as it arrives, and
 * its end, cut or abandonment closes it. The writing_ flag ties these calls together: a refused
 * name or a failed write clears it, and the rest of that file's calls then do nothing.
 */
#include "extract/stream_extractor.h"

#include <algorithm>
#include <vector>

#include "select/records_of_members.h"

namespace qvn {
namespace {

// Zeros written at a time for the tail of a file cut short.
constexpr std::size_t kZeroPiece = 64 * 1024;

// Writes each file's data to the stream as it is parsed, on this thread.
class StreamingVisitor final : public RecordVisitor {
 public:
  StreamingVisitor(WritableFile& out, JobObserver* observer, ExtractReport& report)
      : out_(out), observer_(observer), report_(report) {}

  void OnFolder(const RecordEvent& record) override {
    const std::string relative = HostPathFromStoredName(record.name);
    if (Refused(record, relative)) return;
    if (observer_) observer_->OnEntry(relative, true);
  }

  void OnFileHead(const RecordEvent& record) override {
    current_ = HostPathFromStoredName(record.name);
    writing_ = !Refused(record, current_);
    if (!writing_) return;
    if (observer_) observer_->OnEntry(current_, false);
    size_ = record.size;
    written_ = 0;
  }

  void OnFileData(std::span<const std::uint8_t> data) override {
    if (!writing_) return;
    if (observer_) observer_->OnData(data.size());
    Write(data);
  }

  void OnFileEnd() override {
    if (!writing_) return;
    writing_ = false;
    ++report_.files;
    report_.data_bytes += written_;
  }

  // Pads the file with zeros up to size_. With 150000 bytes declared and 20000 received, the
  // buffer holds 65536 zeros and the loop writes 65536, then 64464. When nothing is left to pad
  // the buffer is empty and the loop is skipped, but the cut is still reported.
  void OnFileCut() override {
    if (!writing_) return;
    const std::uint64_t had = written_;
    const std::vector<std::uint8_t> zeros(std::min<std::size_t>(kZeroPiece, static_cast<std::size_t>(size_ - had)));
    while (writing_ && written_ < size_) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), size_ - written_));
      Write(std::span<const std::uint8_t>(zeros.data(), piece));
    }
    // A write that failed while padding has already reported this file, so it gets no second
    // issue.
    if (!writing_) return;
    writing_ = false;
    // The issue carries the count of real bytes, taken before padding changed written_. A cut file
    // adds nothing to the report's files or data_bytes.
    Emit(PathIssue{current_, IssueKind::kCutShort, {}, had, NameRefusal::kNone});
  }

  void OnFileAbandoned() override { writing_ = false; }

  bool Stopped() const override { return failed_; }

 private:
  // Writes `data` of the current file; a failure is reported and stops the run.
  void Write(std::span<const std::uint8_t> data) {
    if (IoStatus status = out_.Write(data); !status.ok()) {
      writing_ = false;
      // Nothing resets this flag, so Stopped() stays true for the rest of the read.
      failed_ = true;
      const bool over_limit = status.kind == IoErrorKind::kOverSizeLimit;
      Emit(PathIssue{current_, over_limit ? IssueKind::kOverSizeLimit : IssueKind::kCannotWrite,
                     over_limit ? std::string() : status.reason, 0, NameRefusal::kNone});
      return;
    }
    written_ += data.size();
  }

  bool Refused(const RecordEvent& record, const std::string& relative) {
    if (record.refusal == NameRefusal::kNone) return false;
    Emit(PathIssue{relative, IssueKind::kRefusedName, {}, 0, record.refusal});
    return true;
  }

  void Emit(PathIssue issue) {
    if (observer_) observer_->OnIssue(issue);
    report_.issues.Add(std::move(issue));
  }

  WritableFile& out_;
  JobObserver* observer_;
  ExtractReport& report_;
  std::string current_;
  bool writing_ = false;
  bool failed_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

ExtractReport ExtractArchiveToStream(ReadableFile& archive, WritableFile& out, const ExtractOptions& options) {
  ExtractReport report;
  report.opened = true;
  StreamingVisitor visitor(out, options.observer, report);
  RecordsOfMembers selected(options.members, visitor, false);
  report.read = ReadArchive(archive, selected.visitor(), options);
  // Asked after the read, once the records have passed through the selection.
  report.unmatched = selected.Unmatched();
  return report;
}

}  // namespace qvn
