// What a pack or an extract run did not do as asked, entry by entry.
//
// The engine never prints. It collects one PathIssue for every path that
// was left out, refused, changed while read, or could not be created, and
// hands the list to its caller with the run's outcome. DescribeIssue gives
// the one wording of each reason that the command-line tool and the window
// both show after "PATH: ".
#pragma once

#include <cstdint>
#include <string>

#include "format/record_format.h"

namespace qvn {

enum class IssueKind {
  // Packing: the path is left out of the archive.
  kCannotLookUp,      // detail: the system's reason
  kCannotOpen,        // detail: the system's reason
  kNameTooLong,       // number: the stored name's length in bytes
  kNameHasBackslash,
  kHasNoName,         // a root folder, or a path ending in "." or ".."
  kNameLooksLikeDrive,  // an item named like "c:notes", which extraction refuses
  kFileTooLarge,      // number: the file's size
  kIsTheArchive,
  kLinkLoop,
  kNotRegular,        // a FIFO, socket or device
  kBrokenLink,
  // Packing: the path is stored, but not as it was asked for.
  kCannotList,        // the folder is stored empty; detail: the system's reason
  kShrank,            // number: the bytes actually read; the rest stored as zeros
  kGrew,              // number: the bytes stored
  kReadFailed,        // number: the bytes read; detail: the system's reason
  // Extracting.
  kRefusedName,       // refusal: why
  kCannotCreateFolder,  // detail: the system's reason
  kCannotCreateFile,    // detail: the system's reason
  kCannotWrite,         // detail: the system's reason
  kCutShort,            // the archive ended inside this file's data; number: bytes it had
};

struct PathIssue {
  std::string path;  // a host path when packing, a stored name when extracting
  IssueKind kind = IssueKind::kCannotLookUp;
  std::string detail;
  std::uint64_t number = 0;
  NameRefusal refusal = NameRefusal::kNone;
};

// The reason for people, lower case, without the path: "permission denied, left out".
std::string DescribeIssue(const PathIssue& issue);

// Why a stored name is refused: "refused: name leaves the extraction folder".
std::string DescribeRefusal(NameRefusal refusal);

}  // namespace qvn
