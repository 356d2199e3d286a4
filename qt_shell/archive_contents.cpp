#include "archive_contents.h"

#include "read/archive_reader.h"

namespace qvn::qt_shell {
namespace {

class ContentsVisitor final : public RecordVisitor {
 public:
  explicit ContentsVisitor(std::vector<ContentsEntry>& entries) : entries_(entries) {}

  void OnFolder(const RecordEvent& record) override { Add(record, true); }
  void OnFileHead(const RecordEvent& record) override { Add(record, false); }
  void OnFileData(std::span<const std::uint8_t>) override {}
  void OnFileEnd() override {}
  void OnFileCut() override {
    if (!entries_.empty()) entries_.back().cut = true;
  }

 private:
  void Add(const RecordEvent& record, bool is_folder) {
    entries_.push_back(ContentsEntry{HostPathFromStoredName(record.name), is_folder, record.size, record.refusal, false});
  }

  std::vector<ContentsEntry>& entries_;
};

}  // namespace

ArchiveContents ReadContents(ReadableFile& archive, const JobOptions& options) {
  ArchiveContents contents;
  ContentsVisitor visitor(contents.entries);
  contents.read = ReadArchive(archive, visitor, options);
  return contents;
}

}  // namespace qvn::qt_shell
