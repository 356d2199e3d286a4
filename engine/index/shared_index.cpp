/*
 * Feeds an index that another thread may be looking at, taking the lock once for each record or
 * cut mark.
 */
#include "index/shared_index.h"

#include "platform/file_system.h"

namespace qvn {

void SharedIndexingVisitor::OnFolder(const RecordEvent& record) {
  // The name is converted before the lock is taken: the lock is held for the addition alone.
  const std::string name = HostPathFromStoredName(record.name);
  // Adding and dating share one Write, so a viewer never sees the new entry before its time has
  // been set.
  index_.Write([&](ArchiveIndex& index) {
    index.AddFolder(name, record.offset, record.refusal);
    index.KeepTimeOf(record);
  });
}

void SharedIndexingVisitor::OnFileHead(const RecordEvent& record) {
  const std::string name = HostPathFromStoredName(record.name);
  index_.Write([&](ArchiveIndex& index) {
    index.AddFile(name, record.size, record.offset, record.refusal);
    index.KeepTimeOf(record);
  });
}

void SharedIndexingVisitor::OnLink(const RecordEvent& record) {
  const std::string name = HostPathFromStoredName(record.name);
  index_.Write([&](ArchiveIndex& index) {
    index.AddFile(name, record.size, record.offset, record.refusal);
    index.KeepTimeOf(record);
  });
}

void SharedIndexingVisitor::OnFileCut() {
  // The file was added at its head, so a viewer may have seen it as uncut until now.
  index_.Write([](ArchiveIndex& index) { index.MarkLastFileCut(); });
}

}  // namespace qvn
