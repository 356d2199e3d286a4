/*
 * Cuts each folder, file and link name down to its first component and compares it with the first
 * one met. A difference sets several_, which Stopped() hands back to the reader so that the read
 * can end early.
 */
#include "index/archive_top.h"

#include <optional>
#include <string>

#include "read/archive_reader.h"

namespace qvn {
namespace {

class TopVisitor final : public RecordVisitor {
 public:
  void OnFolder(const RecordEvent& record) override { See(record); }
  void OnFileHead(const RecordEvent& record) override { See(record); }
  void OnFileData(std::span<const std::uint8_t>) override {}
  void OnFileEnd() override {}
  void OnFileCut() override {}
  void OnLink(const RecordEvent& record) override { See(record); }
  bool WantsAttributes() const override { return false; }
  bool Stopped() const override { return several_; }

  bool several() const { return several_; }

 private:
  void See(const RecordEvent& record) {
    const std::string name = HostPathFromStoredName(record.name);
    std::string top = name;
    if (record.refusal == NameRefusal::kNone) {
      std::size_t end = 0;
      while (end < name.size() && !IsHostSeparator(name[end])) ++end;
      // For "docs/a.txt", end stops at 4 and top is "docs". A name that starts with a separator
      // leaves end at 0 and is compared whole, as a refused name is.
      if (end > 0) top = name.substr(0, end);
    }
    if (!first_) {
      first_ = std::move(top);
    } else if (*first_ != top) {
      several_ = true;
    }
  }

  std::optional<std::string> first_;
  bool several_ = false;
};

}  // namespace

bool TopHoldsSeveral(ReadableFile& file, const JobOptions& job) {
  TopVisitor visitor;
  ReadArchive(file, visitor, job);
  return visitor.several();
}

}  // namespace qvn
