// What the engine's results say in words: the reason after "PATH: " for
// each PathIssue, why a stored name is refused, and how the read of an
// archive ended. The command-line tool, both windows and the tests show
// these one wordings; the engine hands over kinds, paths and numbers only.
//
// Each text is lower case, without the path it concerns and without a
// final full stop, so that a caller may put it after "PATH: " or inside a
// sentence of its own. Paths and details inside it come as they are: a
// caller that shows them runs the whole line through Printable.
#pragma once

#include <string>

#include "format/attribute_record.h"
#include "format/record_format.h"
#include "pack/packer.h"
#include "platform/file_system.h"
#include "read/read_outcome.h"
#include "report.h"

namespace qvn {

// The reason for people: "permission denied, left out",
// "refused: absolute name", "cannot create folder: a file of that name
// exists, and 3 more below it". Never fails (beyond memory).
std::string DescribeIssue(const PathIssue& issue);

// Why a stored name is refused: "refused: name leaves the extraction
// folder"; "accepted" for NameRefusal::kNone.
std::string DescribeRefusal(NameRefusal refusal);

// Why a link is not made: "refused: link target leaves the extraction folder".
std::string DescribeLinkRefusal(LinkRefusal refusal);

// Why an attribute record is not used: "a malformed number"; "sound" for
// AttributeFault::kNone.
std::string DescribeAttributeFault(AttributeFault fault);

// How the read of an archive ended: "complete", "cancelled after 2 records",
// "damaged: CRC-32 mismatch", "truncated: archive ends inside the data of
// record 3 (a/b.txt), at stream offset 120".
std::string DescribeReadOutcome(const ReadOutcome& outcome);

// Why a call to the file system failed, as the system says it ("permission
// denied"), or where the system's words would mislead, in ours: a write
// past the process's limit on a file's size is "file too large for this
// process's limit".
std::string DescribeIoFailure(const IoStatus& status);

// Why a pack wrote no archive: "packing was cancelled" or the failure,
// then "; the partial archive /b/.a.qvn.tmp could not be removed (...)"
// when its temporary file stayed behind. Empty for a pack that was written.
std::string DescribePackFailure(const PackReport& report);

}  // namespace qvn
