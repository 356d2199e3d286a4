/*
 * Turns each record's name into host form, asks the selection about it, and forwards the record or
 * drops it. File data, end, cut and abandonment carry no name, so they follow the answer kept from
 * the last file head. When folders on the way are wanted, the held ones a selected record needs go
 * out just before it.
 */
#include "select/selected_records.h"

#include "platform/file_system.h"

namespace qvn {

SelectedRecords::SelectedRecords(Selection& selection, RecordVisitor& next, bool with_folders_on_the_way)
    : selection_(selection), next_(next), with_folders_on_the_way_(with_folders_on_the_way) {}

void SelectedRecords::OnFolder(const RecordEvent& record) {
  std::string name = HostPathFromStoredName(record.name);
  const bool selected = selection_.Selects(name);
  if (selected && with_folders_on_the_way_) HandOnTheWayTo(name);
  if (selected) next_.OnFolder(record);
  // A refused folder is never made, so nothing below it can use it.
  if (with_folders_on_the_way_ && record.refusal == NameRefusal::kNone) {
    // Popping from the back is enough, as each held folder lies below the one before: with "a",
    // "a/b" and "a/b/c" held, "a/d" drops the last two. A selected folder is held as well, already
    // marked as handed on, so records below it don't send it twice.
    KeepTheWayTo(name);
    way_.push_back(HeldFolder{record, std::string(record.name), std::move(name), selected});
  }
}

void SelectedRecords::OnFileHead(const RecordEvent& record) {
  const std::string name = HostPathFromStoredName(record.name);
  file_selected_ = selection_.Selects(name);
  if (!file_selected_) return;
  if (with_folders_on_the_way_) HandOnTheWayTo(name);
  next_.OnFileHead(record);
}

void SelectedRecords::OnLink(const RecordEvent& record) {
  const std::string name = HostPathFromStoredName(record.name);
  if (!selection_.Selects(name)) return;
  if (with_folders_on_the_way_) HandOnTheWayTo(name);
  next_.OnLink(record);
}

void SelectedRecords::OnFileData(std::span<const std::uint8_t> data) {
  if (file_selected_) next_.OnFileData(data);
}

void SelectedRecords::OnFileEnd() {
  if (file_selected_) next_.OnFileEnd();
}

void SelectedRecords::OnFileCut() {
  if (file_selected_) next_.OnFileCut();
}

void SelectedRecords::OnFileAbandoned() {
  if (file_selected_) next_.OnFileAbandoned();
}

void SelectedRecords::KeepTheWayTo(const std::string& name) {
  while (!way_.empty() && !IsBelowFolder(name, way_.back().name)) way_.pop_back();
}

void SelectedRecords::HandOnTheWayTo(const std::string& name) {
  for (HeldFolder& folder : way_) {
    // Files and links don't trim the chain, so it may still hold folders the stream has left: with
    // "a" and "a/b" held, "a/x" hands on "a" alone.
    if (folder.handed_on || !IsBelowFolder(name, folder.name)) continue;
    folder.handed_on = true;
    RecordEvent record = folder.record;
    record.name = folder.stored;
    next_.OnFolder(record);
  }
}

}  // namespace qvn
