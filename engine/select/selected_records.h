// SelectedRecords: a record visitor that passes on only the records a
// Selection selects, to the visitor behind it.
//
// Extraction also needs the folders on a selected record's way, made as
// their own folder records said: with `with_folders_on_the_way`, a folder
// record that is not selected is held back, and handed on just before the
// first selected record below it. The stream puts a folder's record ahead
// of its tree, so only the folders on the current path can still be
// needed: the held-back folders form one chain, each below the one before,
// and the next folder record that is not below a held folder lets it go.
// Their number is bounded by the components of one name. A selected file
// whose folder had no record (or one whose tree the stream had left, which
// a packer never writes) reaches the visitor behind with no folder handed
// on, and is treated there as any file whose folder is missing.
#pragma once

#include <string>
#include <vector>

#include "read/archive_reader.h"
#include "select/selection.h"

namespace qvn {

class SelectedRecords final : public RecordVisitor {
 public:
  // Passes what `selection` selects on to `next`; both must outlive this.
  SelectedRecords(Selection& selection, RecordVisitor& next, bool with_folders_on_the_way);

  void OnFolder(const RecordEvent& record) override;
  void OnFileHead(const RecordEvent& record) override;
  void OnFileData(std::span<const std::uint8_t> data) override;
  void OnFileEnd() override;
  void OnFileCut() override;
  void OnFileAbandoned() override;
  void OnLink(const RecordEvent& record) override;
  bool Stopped() const override { return next_.Stopped(); }
  bool WantsAttributes() const override { return next_.WantsAttributes(); }

 private:
  // A folder record held back, with its name in host form.
  struct HeldFolder {
    RecordEvent record;  // its name is set from `stored` when handed on
    std::string stored;
    std::string name;
    bool handed_on = false;
  };

  // Lets go the held folders that folder `name` is not below.
  void KeepTheWayTo(const std::string& name);
  // Hands on the held folders on `name`'s way that were not handed on yet.
  void HandOnTheWayTo(const std::string& name);

  Selection& selection_;
  RecordVisitor& next_;
  const bool with_folders_on_the_way_;
  std::vector<HeldFolder> way_;
  bool file_selected_ = false;
};

}  // namespace qvn
