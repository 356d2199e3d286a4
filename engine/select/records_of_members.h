// RecordsOfMembers: the records a read hands on when a caller names
// members, every record when it names none, and afterwards the members
// that matched no record.
//
// Listing, extracting into a folder and extracting to a stream all read
// this way: build one over the visitor that does the work, read the
// archive into visitor(), then take Unmatched(). With no members there is
// no selection in the way at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "read/archive_reader.h"
#include "select/selected_records.h"
#include "select/selection.h"

namespace qvn {

class RecordsOfMembers {
 public:
  // Hands `next` every record when `members` is empty, and otherwise what
  // they select (select/selected_records.h), with the folders on their way
  // when `with_folders_on_the_way`. `next` must outlive this.
  RecordsOfMembers(const std::vector<std::string>& members, RecordVisitor& next, bool with_folders_on_the_way);
  RecordsOfMembers(const RecordsOfMembers&) = delete;
  RecordsOfMembers& operator=(const RecordsOfMembers&) = delete;

  // The visitor to read the archive into.
  RecordVisitor& visitor() { return selected_ ? static_cast<RecordVisitor&>(*selected_) : next_; }
  // The members that matched no record read so far, as given, in the order
  // given; none when no members were given. A read that ended early
  // (damage, a cancel) names the members it had not met by then.
  std::vector<std::string> Unmatched() const;

 private:
  RecordVisitor& next_;
  std::optional<Selection> selection_;
  std::optional<SelectedRecords> selected_;
};

}  // namespace qvn
