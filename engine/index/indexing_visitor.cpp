/*
 * Converts each record's name to host form and enters it in the index before calling the next
 * visitor, which therefore finds the entry already there.
 */
#include "index/indexing_visitor.h"

namespace qvn {

void IndexingVisitor::OnFolder(const RecordEvent& record) {
  index_.AddFolder(HostPathFromStoredName(record.name), record.offset, record.refusal);
  // Must follow the addition directly, since the time goes to the entry added or claimed last.
  index_.KeepTimeOf(record);
  if (next_) next_->OnFolder(record);
}

void IndexingVisitor::OnFileHead(const RecordEvent& record) {
  index_.AddFile(HostPathFromStoredName(record.name), record.size, record.offset, record.refusal);
  index_.KeepTimeOf(record);
  if (next_) next_->OnFileHead(record);
}

void IndexingVisitor::OnLink(const RecordEvent& record) {
  index_.AddFile(HostPathFromStoredName(record.name), record.size, record.offset, record.refusal);
  index_.KeepTimeOf(record);
  if (next_) next_->OnLink(record);
}

void IndexingVisitor::OnFileCut() {
  index_.MarkLastFileCut();
  if (next_) next_->OnFileCut();
}

}  // namespace qvn
