// What a pack or an extract run did not do as asked, entry by entry.
//
// The engine never prints nor words anything. It collects one PathIssue for
// every path that was left out, refused, changed while read, or could not be
// created, and hands the list to its caller with the run's outcome; a read
// of an archive ends in a ReadOutcome (read/read_outcome.h). Each is what
// happened: a kind, a path, numbers, and at most the system's own reason as
// a detail. The words for people are in wording/ (report_text.h).
#pragma once

#include <cstdint>
#include <string>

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
  // Packing: the path is stored, but not as it was asked for.
  kCannotList,        // the folder is stored empty; detail: the system's reason
  kShrank,            // number: the bytes actually read; the rest stored as zeros
  kGrew,              // number: the bytes stored
  kReadFailed,        // number: the bytes read; detail: the system's reason
  // Extracting.
  kRefusedName,       // refusal: why
  kCannotCreateFolder,  // detail: the system's reason; number: records below it not extracted either
  kCannotCreateFile,    // detail: the system's reason
  kCannotWrite,         // detail: the system's reason
  kCutShort,            // the archive ended inside this file's data; number: bytes it had
  kLinkInTheWay,        // a symbolic link stands on the record's path; detail: the link's path;
                        // number, for a folder record: records below it not extracted either
  kIsTheArchiveRead,    // the record would replace the archive being read
  kExistsKept,          // a file of that name exists and is kept, as asked
  kCannotOpenFolder,    // the extraction folder; detail: the system's reason
  // Extracting, the run stopped at this record: every later one would fail
  // the same way. number: the files the run wrote whole (writers already
  // under way may have placed a few that come after it).
  kStoppedNoSpace,        // the file system is full; detail: the system's reason
  kStoppedFolderRefuses,  // the extraction folder creates nothing; detail: the system's reason
};

struct PathIssue {
  std::string path;  // a host path when packing, a stored name when extracting
  IssueKind kind = IssueKind::kCannotLookUp;
  std::string detail;
  std::uint64_t number = 0;
  NameRefusal refusal = NameRefusal::kNone;
};

}  // namespace qvn
