// What a pack or an extract run did not do as asked, entry by entry.
//
// The engine never prints nor words anything. It tells its observer of one
// PathIssue for every path that was left out, refused, changed while read,
// or could not be created, as it happens (job.h), and hands its caller with
// the run's outcome an IssueList: a count of them by kind and the first few
// whole, so that a run's memory does not grow with its problems; a read
// of an archive ends in a ReadOutcome (read/read_outcome.h). Each is what
// happened: a kind, a path, numbers, and at most the system's own reason as
// a detail. The words for people are in wording/ (report_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "format/record_format.h"
#include "format/record_parser.h"

namespace qvn {

enum class IssueKind {
  // Packing: the path is left out of the archive.
  kCannotLookUp,      // detail: the system's reason
  kCannotOpen,        // detail: the system's reason
  kNameTooLong,       // number: the stored name's length in bytes
  kNameHasBackslash,
  kNameNotInCodePage,  // Windows: a character of the name has no place in the ANSI code page
  kHasNoName,         // a root folder, or a path ending in "." or ".."
  kNameLooksLikeDrive,  // an item named like "c:notes", which extraction refuses
  kFileTooLarge,      // number: the file's size
  kIsTheArchive,
  kLinkLoop,
  kAlreadyPacked,     // a folder met again within the item; detail: the stored name it was packed under
  kNotRegular,        // a FIFO, socket or device
  kBrokenLink,
  kLinkNotStorable,   // a link whose target is empty, over 4095 bytes, or holds a backslash or a NUL
  // Packing: the path is stored, but not as it was asked for.
  kCannotList,        // the folder is stored empty; detail: the system's reason
  kShrank,            // number: the bytes actually read; the rest stored as zeros
  kGrew,              // number: the bytes stored
  kReadFailed,        // number: the bytes read; detail: the system's reason
  // Extracting.
  kRefusedName,       // refusal: why
  kCannotCreateFolder,  // detail: the system's reason; number: records below it not extracted either
  kCannotCreateFile,    // detail: the system's reason
  kCannotWrite,         // detail: the system's reason; not_removed: why the part written stays
  kOverSizeLimit,       // a write went past the process's limit on a file's size; the file is removed
                        // (not_removed says why it could not be, if so)
  kCutShort,            // the archive ended inside this file's data; number: bytes it had
  kLinkInTheWay,        // a symbolic link stands on the record's path; detail: the link's path;
                        // number, for a folder record: records below it not extracted either
  kIsTheArchiveRead,    // the record would replace the archive being read
  kExistsKept,          // a file of that name exists and is kept, as asked
  kLinkAbsolute,        // a link record whose target is absolute: not made
  kLinkLeavesFolder,    // a link record whose target climbs out of the extraction folder: not made
  kLinkHoldsNul,        // a link record whose target holds a NUL: not made
  kCannotCreateLink,    // detail: the system's reason
  kCannotStamp,         // made, but its time or permissions not set; detail: the system's reason
  kCannotOpenFolder,    // the extraction folder; detail: the system's reason
  // Extracting, the run stopped at this record: every later one would fail
  // the same way. number: the files the run wrote whole (writers already
  // under way may have placed a few that come after it).
  kStoppedNoSpace,        // the file system is full; detail: the system's reason
  kStoppedFolderRefuses,  // the extraction folder creates nothing; detail: the system's reason
};

// What stood in an entry's way when the engine found it itself; with
// kNone the issue's detail holds the system's reason instead.
enum class Obstacle {
  kNone,
  kClimbsOut,     // a component of the name is ".."
  kNamesAFolder,  // a file record's name can only be a folder's ("a/", "a/.")
  kFileThere,     // a file of that name exists
  kFolderThere,   // a folder of that name exists
  kOtherThere,    // something other than a file has that name
  kOutOfMemory,   // memory ran out: the file is not written
};

struct PathIssue {
  std::string path;  // a host path when packing, a stored name when extracting
  IssueKind kind = IssueKind::kCannotLookUp;
  std::string detail;
  std::uint64_t number = 0;
  NameRefusal refusal = NameRefusal::kNone;
  Obstacle obstacle = Obstacle::kNone;  // when set, the reason in place of `detail`
  // Extracting: the part of the file written could not be removed, for this
  // system's reason (its `detail` may be empty: a cancelled file).
  std::string not_removed = {};
};

// The issues of a run, in memory bounded whatever their number: each is
// counted by its kind, and the first kKept are kept whole, in the order
// they came (a window's box shows a few and counts the rest). A caller that
// wants every one takes them as they happen, from JobObserver::OnIssue.
class IssueList {
 public:
  static constexpr std::size_t kKept = 64;

  // Counts `issue`, and keeps it while fewer than kKept are kept. May
  // throw std::bad_alloc.
  void Add(PathIssue issue);
  // Takes every issue of `kind` out of the counts and of those kept;
  // returns how many there were.
  std::uint64_t Remove(IssueKind kind);

  bool empty() const { return total_ == 0; }
  // Every issue added, kept or not.
  std::uint64_t total() const { return total_; }
  // The issues of `kind` added.
  std::uint64_t count(IssueKind kind) const;
  // The first issues added, at most kKept, in the order added.
  const std::vector<PathIssue>& kept() const { return kept_; }

 private:
  std::vector<PathIssue> kept_;
  std::map<IssueKind, std::uint64_t> counts_;
  std::uint64_t total_ = 0;
};

}  // namespace qvn
