// IndexingVisitor: a record visitor that adds every record it sees to an
// ArchiveIndex, then passes it on to the visitor behind it, if any, so
// that an extraction leaves the index of what it read behind.
#pragma once

#include "read/archive_reader.h"
#include "index/archive_index.h"

namespace qvn {

class IndexingVisitor final : public RecordVisitor {
 public:
  // Adds to `index`; passes on to `next` when it is not null. Both must outlive this.
  explicit IndexingVisitor(ArchiveIndex& index, RecordVisitor* next = nullptr) : index_(index), next_(next) {}

  void OnFolder(const RecordEvent& record) override;
  void OnFileHead(const RecordEvent& record) override;
  void OnFileData(std::span<const std::uint8_t> data) override {
    if (next_) next_->OnFileData(data);
  }
  void OnFileEnd() override {
    if (next_) next_->OnFileEnd();
  }
  void OnFileCut() override;
  void OnFileAbandoned() override {
    if (next_) next_->OnFileAbandoned();
  }
  void OnLink(const RecordEvent& record) override;
  bool Stopped() const override { return next_ && next_->Stopped(); }
  bool WantsAttributes() const override { return !next_ || next_->WantsAttributes(); }

 private:
  ArchiveIndex& index_;
  RecordVisitor* next_;
};

}  // namespace qvn
