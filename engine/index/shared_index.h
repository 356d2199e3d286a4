// SharedIndex: an ArchiveIndex that one thread fills while another shows
// it, as a window's contents view does while its worker reads.
//
// Every look and every addition holds the one lock, briefly: the reader
// adds one record at a time, the view reads a few fields a row. A view must
// not keep a name or a span it got past the call it got it in.
#pragma once

#include <mutex>
#include <utility>

#include "index/archive_index.h"
#include "read/archive_reader.h"

namespace qvn {

class SharedIndex {
 public:
  SharedIndex() = default;
  // An index read already, now shared (an extraction's).
  explicit SharedIndex(ArchiveIndex index) : index_(std::move(index)) {}

  // Runs `look(const ArchiveIndex&)` under the lock and returns what it returns.
  template <typename Look>
  decltype(auto) Read(Look&& look) const {
    const std::lock_guard lock(mutex_);
    return look(static_cast<const ArchiveIndex&>(index_));
  }
  // Runs `change(ArchiveIndex&)` under the lock.
  template <typename Change>
  decltype(auto) Write(Change&& change) {
    const std::lock_guard lock(mutex_);
    return change(index_);
  }

 private:
  mutable std::mutex mutex_;
  ArchiveIndex index_;
};

// A record visitor that adds every record to a SharedIndex, one lock a record.
class SharedIndexingVisitor final : public RecordVisitor {
 public:
  explicit SharedIndexingVisitor(SharedIndex& index) : index_(index) {}

  void OnFolder(const RecordEvent& record) override;
  void OnFileHead(const RecordEvent& record) override;
  void OnFileData(std::span<const std::uint8_t>) override {}
  void OnFileEnd() override {}
  void OnFileCut() override;
  // A link is an entry like a file, its size its target's length.
  void OnLink(const RecordEvent& record) override;

 private:
  SharedIndex& index_;
};

}  // namespace qvn
