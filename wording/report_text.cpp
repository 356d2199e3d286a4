/*
 * Maps the engine's enumerators, numbers and quoted reasons to phrases. DescribeIssue words one
 * entry's trouble and DescribeReadOutcome the end of a whole read, both built from small helpers
 * that supply a reason, a head or a tail. DescribeIoFailure words a failed system call, and
 * DescribePackFailure uses it for the failure itself and for a temporary archive that stayed
 * behind. Several phrases begin with a comma or end in a colon or a space because they are joined
 * to others, so a change to one must be checked where it is used.
 */
#include "report_text.h"

#include "platform/file_system.h"
#include "read/read_outcome.h"

namespace qvn {
namespace {

// Why a write failed when the process's limit on a file's size stopped it.
constexpr char kOverSizeLimitWords[] = "file too large for this process's limit";

// What the container found, or why it stopped: its finding, the library's
// or the system's words, or, with neither, the end of the file.
std::string ContainerReason(const ReadOutcome& outcome) {
  // Tested before the damage, so a want of memory is never worded as a fault of the data.
  if (outcome.kind == ReadOutcome::Kind::kOutOfMemory) return "out of memory for the decompressor";
  // A finding with words of its own returns here. Only kNone leaves the switch, for the reason
  // text below.
  switch (outcome.damage) {
    case ContainerDamage::kNone: break;
    case ContainerDamage::kUnknownMethod: return "unknown compression method in the gzip header";
    case ContainerDamage::kUnknownFlags: return "unknown flags in the gzip header";
    case ContainerDamage::kCrcMismatch: return "CRC-32 mismatch";
    case ContainerDamage::kLengthMismatch: return "length mismatch";
    case ContainerDamage::kBadData:
      // Of the findings, this one alone quotes the outcome's reason, in parentheses, and does
      // without them when there is none.
      if (outcome.reason.empty()) return "compressed data is damaged";
      return "compressed data is damaged (" + outcome.reason + ")";
    case ContainerDamage::kBadBlock: return "compressed data is damaged (invalid block)";
    case ContainerDamage::kBadCode: return "compressed data is damaged (invalid code)";
    case ContainerDamage::kBadDistance: return "compressed data is damaged (invalid distance)";
    case ContainerDamage::kNeedsDictionary: return "compressed data asks for a dictionary";
  }
  return outcome.reason.empty() ? "archive ends early" : outcome.reason;
}

// The head of the wording of a read that stopped on damage or for want of memory.
std::string Stopped(const ReadOutcome& outcome) {
  // Any kind but kOutOfMemory comes out as "damaged: ", so callers must have dealt with the other
  // kinds first. DescribeReadOutcome does: it returns for a truncated read before it gets here.
  return outcome.kind == ReadOutcome::Kind::kOutOfMemory ? "stopped: " : "damaged: ";
}

// ", and the part written cannot be removed (why)" when it could not be.
std::string PartLeft(const PathIssue& issue) {
  // Begins with a comma because it is appended to a reason, and is empty when nothing stayed
  // behind, so callers can add it unconditionally.
  return issue.not_removed.empty() ? "" : ", and the part written cannot be removed (" + issue.not_removed + ")";
}

// Why an entry could not be made: what the engine found in its way, or
// else the system's reason, and what became of a part written.
std::string Reason(const PathIssue& issue) {
  // An obstacle has fixed words and returns at once; the system's text in detail is read only for
  // kNone.
  switch (issue.obstacle) {
    case Obstacle::kNone: break;
    case Obstacle::kClimbsOut: return "a component is \"..\"";
    case Obstacle::kNamesAFolder: return "the name is a folder's";
    case Obstacle::kFileThere: return "a file of that name exists";
    case Obstacle::kFolderThere: return "a folder of that name exists";
    case Obstacle::kOtherThere: return "something other than a file has that name";
    case Obstacle::kOutOfMemory:
      // An extracted file is then removed; a packed one is left out, which its line says.
      return issue.kind == IssueKind::kCannotWrite ? "out of memory, not written" : "out of memory";
  }
  // A file cancelled while written has no reason of its own.
  if (issue.detail.empty() && !issue.not_removed.empty()) {
    // Worded apart from PartLeft, whose leading comma would have nothing before it here.
    return "partly written, and cannot be removed (" + issue.not_removed + ")";
  }
  return issue.detail + PartLeft(issue);
}

}  // namespace

std::string DescribeRefusal(NameRefusal refusal) {
  switch (refusal) {
    case NameRefusal::kNone: return "accepted";
    case NameRefusal::kEmpty: return "refused: empty name";
    case NameRefusal::kNoTerminator: return "refused: name field is not terminated";
    case NameRefusal::kAbsolute: return "refused: absolute name";
    case NameRefusal::kDrivePrefix: return "refused: name has a drive prefix";
    case NameRefusal::kParentStep: return "refused: name leaves the extraction folder";
  }
  // Reached only by a value that none of the cases names; the switch has no default, so the
  // function still needs a result for it.
  return "refused";
}

std::string DescribeLinkRefusal(LinkRefusal refusal) {
  switch (refusal) {
    case LinkRefusal::kNone: return "accepted";
    case LinkRefusal::kHoldsNul: return "refused: link target holds a NUL byte";
    case LinkRefusal::kAbsolute: return "refused: absolute link target";
    case LinkRefusal::kLeavesFolder: return "refused: link target leaves the extraction folder";
  }
  return "refused";
}

std::string DescribeIssue(const PathIssue& issue) {
  // What the number counts depends on the kind: the bytes of a stored name, the byte after which
  // zeros were filled in, the entries below a folder, or the files extracted before a stop. Each
  // case below must use it in the sense its kind gives it.
  const std::string n = std::to_string(issue.number);
  // What else a refused folder record keeps out.
  const std::string below = issue.number == 0 ? "" : ", and " + n + " more below it";
  // How the line of the record a run stopped at ends.
  const auto stopped = [&] {
    // Starts with a comma to follow a reason. A number of 1 gives ", extraction stopped with 1
    // file extracted", and 0 takes the plural.
    return ", extraction stopped with " + n + " file" + (issue.number == 1 ? "" : "s") + " extracted";
  };
  switch (issue.kind) {
    case IssueKind::kCannotLookUp:
    // Both kinds share one wording: the obstacle or the system's reason, then what became of the
    // item.
    case IssueKind::kCannotOpen: return Reason(issue) + ", left out";
    case IssueKind::kNameTooLong: return "stored name would be " + n + " bytes, more than 254, left out";
    case IssueKind::kNameHasBackslash: return "name holds a backslash, which the archive cannot store, left out";
    case IssueKind::kNameNotInCodePage: return "name cannot be stored in this system's code page (ANSI), left out";
    case IssueKind::kHasNoName: return "has no name of its own to store, left out";
    case IssueKind::kNameLooksLikeDrive:
      return "name begins with a drive prefix, which extraction refuses, left out";
    case IssueKind::kFileTooLarge: return "file is 4 GiB or larger, which the archive cannot store, left out";
    case IssueKind::kIsTheArchive: return "is the archive being written, left out";
    case IssueKind::kLinkLoop: return "symbolic link loop, left out";
    // Here detail is not a reason but the stored name of the earlier item, so it is turned into
    // the host's form of a path before it is shown.
    case IssueKind::kAlreadyPacked: return "already packed as " + HostPathFromStoredName(issue.detail) + ", left out";
    case IssueKind::kNotRegular: return "not a regular file or folder, left out";
    case IssueKind::kBrokenLink: return "broken symbolic link, left out";
    case IssueKind::kLinkNotStorable: return "symbolic link whose target an archive cannot hold, left out";
    case IssueKind::kCannotList: return "cannot list folder (" + issue.detail + "), stored empty";
    // The number is the count of real bytes: with 100, everything in the entry after byte 100 is
    // zeros. A grown file, next, is cut at its number instead of filled.
    case IssueKind::kShrank: return "file shrank while being packed, stored with zero bytes after byte " + n;
    case IssueKind::kGrew: return "file grew while being packed, only its first " + n + " bytes stored";
    case IssueKind::kReadFailed:
      // Reason is put in parentheses, as the sentence goes on after it to say what was stored.
      return "read error (" + Reason(issue) + "), stored with zero bytes after byte " + n;
    case IssueKind::kRefusedName: return DescribeRefusal(issue.refusal);
    case IssueKind::kCannotCreateFolder: return "cannot create folder: " + Reason(issue) + below;
    case IssueKind::kCannotCreateFile: return "cannot create file: " + Reason(issue);
    case IssueKind::kCannotWrite: return "cannot write file: " + Reason(issue);
    // The fixed words stand in for the system's, so Reason is passed over. PartLeft has to be
    // added by hand, or a part left on disk would go unmentioned.
    case IssueKind::kOverSizeLimit: return "cannot write file: " + std::string(kOverSizeLimitWords) + PartLeft(issue);
    // Detail holds the place of the link, not a reason, and the count of entries kept out below it
    // follows as for a folder that could not be made.
    case IssueKind::kLinkInTheWay: return "a symbolic link stands at " + issue.detail + below;
    case IssueKind::kIsTheArchiveRead: return "is the archive being read, not replaced";
    case IssueKind::kExistsKept: return "exists, kept";
    // The three link refusals borrow the words of DescribeLinkRefusal, so that an issue and a
    // direct call say the same.
    case IssueKind::kLinkAbsolute: return DescribeLinkRefusal(LinkRefusal::kAbsolute);
    case IssueKind::kLinkLeavesFolder: return DescribeLinkRefusal(LinkRefusal::kLeavesFolder);
    case IssueKind::kLinkHoldsNul: return DescribeLinkRefusal(LinkRefusal::kHoldsNul);
    case IssueKind::kCannotCreateLink: return "cannot create symbolic link: " + Reason(issue);
    case IssueKind::kCannotStamp: return "extracted, but its time or permissions not set: " + Reason(issue);
    case IssueKind::kCannotOpenFolder: return "cannot open folder: " + issue.detail;
    case IssueKind::kCutShort: return "archive ends inside this file, filled with zero bytes after byte " + n;
    // A full disk is worded through Reason, which also tells of a part that could not be removed.
    // The next kind puts detail directly before its own words.
    case IssueKind::kStoppedNoSpace: return Reason(issue) + stopped();
    case IssueKind::kStoppedFolderRefuses: return issue.detail + " in the extraction folder" + stopped();
  }
  // A kind without a case above falls back to its detail, which may be empty.
  return issue.detail;
}

// The phrases carry no "damaged" or "refused" head, since DescribeReadOutcome sets them in
// parentheses after the offset of the first bad attribute record. The limits are printed from
// their constants, so the text follows a change of either.
std::string DescribeAttributeFault(AttributeFault fault) {
  switch (fault) {
    case AttributeFault::kNone: return "sound";
    case AttributeFault::kBadByte: return "a byte that has no place in it, or it is not closed";
    case AttributeFault::kTooLong: return "longer than " + std::to_string(kMaxAttributeRecordBytes) + " bytes";
    case AttributeFault::kEmptyField: return "an empty field";
    case AttributeFault::kRepeatedKey: return "a field given twice";
    case AttributeFault::kBadNumber: return "a malformed number";
    case AttributeFault::kTimeOutOfRange: return "a time before 1601 or after 9999";
    case AttributeFault::kNanosecondsWithoutTime: return "nanoseconds without a time";
    case AttributeFault::kBadLinkKind: return "an unknown kind of link";
    case AttributeFault::kLinkOnFolder: return "a folder marked as a link";
    case AttributeFault::kBadLinkTarget:
      return "a link whose target is empty or longer than " + std::to_string(kMaxLinkTargetBytes) + " bytes";
    case AttributeFault::kNoRecordAfter: return "no folder or file record follows it";
  }
  return "damaged";
}

// Works in two stages. The first switch returns for the kinds that need no place in the archive;
// truncation, and damage or want of memory before the end record, break out of it. The second
// stage then words where the read stood, from the position, the record and the stream offset.
std::string DescribeReadOutcome(const ReadOutcome& outcome) {
  using K = ReadOutcome::Kind;
  using P = RecordParser::Position;
  switch (outcome.kind) {
    // A complete read can still carry findings. Each adds a clause, joined by "; " only if one
    // came before it: 3 stray bytes at 512 and 1 trailing byte at 900 give "damaged: 3 stray bytes
    // between records, the first at stream offset 512; 1 byte after the end of the archive, at
    // offset 900".
    case K::kComplete: {
      std::string damage;
      if (outcome.stray_bytes > 0) {
        damage = std::to_string(outcome.stray_bytes) + " stray byte" + (outcome.stray_bytes == 1 ? "" : "s") +
                 " between records, the first at stream offset " + std::to_string(outcome.first_stray_offset);
      }
      if (outcome.damaged_attributes > 0) {
        if (!damage.empty()) damage += "; ";
        damage += std::to_string(outcome.damaged_attributes) + " unusable attribute record" +
                  (outcome.damaged_attributes == 1 ? "" : "s") + ", the first at stream offset " +
                  std::to_string(outcome.first_damaged_attributes_offset) + " (" +
                  DescribeAttributeFault(outcome.first_attribute_fault) + ")";
      }
      if (outcome.bytes_after_end_record > 0) {
        if (!damage.empty()) damage += "; ";
        damage += std::to_string(outcome.bytes_after_end_record) + " byte" +
                  (outcome.bytes_after_end_record == 1 ? "" : "s") + " after the end record, at stream offset " +
                  std::to_string(outcome.stream_offset);
      }
      // These bytes have an offset of their own, trailing_offset, and the text does not call it a
      // stream offset as the clauses above do. The two must not be mixed up.
      if (outcome.trailing_bytes > 0) {
        if (!damage.empty()) damage += "; ";
        damage += std::to_string(outcome.trailing_bytes) + " byte" + (outcome.trailing_bytes == 1 ? "" : "s") +
                  " after the end of the archive, at offset " + std::to_string(outcome.trailing_offset);
      }
      return damage.empty() ? "complete" : "damaged: " + damage;
    }
    case K::kNotAnArchive:
      // The first two cases explain themselves. kNoContainer breaks out, because there the
      // container's own finding is the explanation.
      switch (outcome.instead) {
        case ReadOutcome::Instead::kNothing: return "not a qvn archive (empty)";
        case ReadOutcome::Instead::kNoRecord: return "not a qvn archive (does not begin with a record)";
        case ReadOutcome::Instead::kNoContainer: break;
      }
      return "not a qvn archive (" + ContainerReason(outcome) + ")";
    case K::kReadError: return "cannot read: " + outcome.reason;
    case K::kCancelled:
      return "cancelled after " + std::to_string(outcome.records) + " record" + (outcome.records == 1 ? "" : "s");
    case K::kDamaged:
    case K::kOutOfMemory:
      // With the end record behind, the text is head and reason alone, such as "damaged: CRC-32
      // mismatch". At other positions the place is added below.
      if (outcome.position == RecordParser::Position::kAfterEnd) return Stopped(outcome) + ContainerReason(outcome);
      break;
    case K::kTruncated: break;
  }
  std::string where;
  // The index counts from 0 and the text from 1, so index 2 is shown as "record 3".
  const std::string record = "record " + std::to_string(outcome.record_index + 1);
  // Empty for a record without a name, so that no bare pair of parentheses appears. The leading
  // space lets it follow the record's number directly.
  const std::string named =
      outcome.record_name.empty() ? "" : " (" + HostPathFromStoredName(outcome.record_name) + ")";
  switch (outcome.position) {
    case P::kAtTag: where = "before the end record"; break;
    // The name is left out here, as the read stopped within the very field that gives it.
    case P::kInNameField: where = "inside the name field of " + record; break;
    case P::kInSizeField: where = "inside the size field of " + record + named; break;
    case P::kInData: where = "inside the data of " + record + named; break;
    // Only a truncated read gets here, since the first switch has already returned for damage and
    // want of memory at this position.
    case P::kAfterEnd: where = "after the end record"; break;
    case P::kInAttributes: where = "inside an attribute record before " + record; break;
    case P::kInLinkTarget: where = "inside the link target of " + record + named; break;
  }
  where += ", at stream offset " + std::to_string(outcome.stream_offset);
  // The place is the whole message: that the archive ends there is already the reason, so
  // ContainerReason is not asked.
  if (outcome.kind == K::kTruncated) return "truncated: archive ends " + where;
  return Stopped(outcome) + ContainerReason(outcome) + " " + where;
}

// Three kinds get words of their own, and of these only the thread failure keeps the system's
// reason after them. Every other kind passes the reason on unchanged, even when it is empty.
std::string DescribeIoFailure(const IoStatus& status) {
  if (status.kind == IoErrorKind::kOverSizeLimit) return kOverSizeLimitWords;
  if (status.kind == IoErrorKind::kOutOfMemory) return "out of memory";
  if (status.kind == IoErrorKind::kNoThread) return "cannot start a thread: " + status.reason;
  return status.reason;
}

std::string DescribePackFailure(const PackReport& report) {
  std::string text;
  // A cancelled pack says so even if it also carries a failure, which is then not shown.
  if (report.cancelled) {
    text = "packing was cancelled";
  } else if (!report.failure.ok()) {
    text = DescribeIoFailure(report.failure);
  }
  // Independent of the cause above: a leftover file is told of after a cancel and after a failure
  // alike. The separator is added only when there is text before it.
  if (!report.partial_archive.empty()) {
    if (!text.empty()) text += "; ";
    text += "the partial archive " + report.partial_archive + " could not be removed (" +
            DescribeIoFailure(report.partial_removal) + ")";
  }
  return text;
}

}  // namespace qvn
