// What a contents view says about an archive's records, in either window:
// the counts line, what the filter and the selection hold, a row's kind,
// and how a read that did not reach the end ended.
#pragma once

#include <cstdint>
#include <string>

#include "format/record_format.h"
#include "read/read_outcome.h"

namespace qvn {

// "3 files and 1 folder", "2 files", "1 folder", "nothing".
std::string FilesAndFolders(std::uint64_t files, std::uint64_t folders);

// The counts line: "12 files and 3 folders, 4.5 MiB in all".
std::string DescribeContentsCounts(std::uint64_t files, std::uint64_t folders, std::uint64_t bytes);
// After the counts while a filter narrows the rows: "; 7 match".
std::string DescribeFilterMatches(std::uint64_t matches);
// After the counts while rows are selected: "; 2 selected (1.5 KiB)"; "" for none.
std::string DescribeSelected(std::uint64_t rows, std::uint64_t bytes);

// A row's kind: "Folder", "File", "File, cut short", with any refusal.
std::string DescribeRecordKind(bool is_folder, bool cut, NameRefusal refusal);

// Where a read that did not reach the end record ended, `shown` records
// having been read, for the line under the contents; "" when the archive
// is intact. A cancelled read says so, and no more.
std::string DescribeWhereItEnds(const ReadOutcome& read, std::uint64_t shown);

// The question before a drag of `rows` rows holding `bytes` bytes is
// extracted for the file manager.
std::string AskExtractForDrag(std::uint64_t rows, std::uint64_t bytes);
// The hint once a drag's items are extracted but the button was let go first.
std::string DescribeDragReady(std::uint64_t items);
// The box when no application could open the file extracted at `path`.
std::string DescribeNotOpened(const std::string& path);

}  // namespace qvn
