// The extractor: an archive back into folders and files.
//
// Records are handled in stream order under the extraction folder: a folder
// record creates its folder (one that exists already is used), a file
// record creates a new file and streams its data into it; an existing file
// of that name is removed first (or kept, when asked), never written into.
// A name that fails the name test (absolute, a drive prefix, a ".."
// component) or is malformed creates nothing, and a refused file record is
// still read through, so the records after it stay in step. Nothing is
// created but what the records name: a file whose folder is missing is not
// written. No record is placed through a symbolic link below the
// extraction folder, and none replaces the archive being read
// (extraction_folder.h).
//
// This thread inflates and parses, creates the folders and opens each
// file's folder; a few writer threads create, write and close the files
// (file_writers.h), with the data in flight bounded. The report, the order
// of its issues and what lands on disk are the same for any number of
// writers.
//
// A selection of members restricts all of this to the records it selects
// and the folders on their way (select/selected_records.h): what lands on
// disk and the report, in its order and its words, are those of the whole
// extraction less what was not selected (a refused folder's count of the
// records below it counts the selected ones), and the report also names
// the members that matched no record.
//
// The archive is opened for reading only. The run ends at the end record,
// at the end of the data or at the first error; what was created stays,
// and a file cut short is kept at its declared size with a zero tail. A
// file whose write fails is removed. When the file system is full, or the
// extraction folder itself refuses to create anything, the run stops at
// that record, since every later one would fail the same way. The
// report says what was created, what was not and why, and whether the
// archive was whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/archive_index.h"
#include "read/archive_reader.h"
#include "job.h"
#include "platform/file_system.h"
#include "report.h"

namespace qvn {

// The observer's OnEntry gets paths relative to the extraction folder. A
// cancelled run stops between two pieces of the archive or two records;
// what it created stays.
struct ExtractOptions : JobOptions {
  // An existing file at a file record's name is kept and reported, not replaced.
  bool keep_existing = false;
  // When set (and keep_existing is not), asked before an existing file at a
  // file record's name is replaced, with the record's path relative to the
  // extraction folder: true replaces the file, false keeps it and reports
  // it as kept. Called on the writer threads, one call at a time, so it may
  // wait for a person's answer; the run waits meanwhile.
  std::function<bool(const std::string& relative)> replace_existing;
  // Apply what the archive's attribute records keep: each file's and
  // folder's modification time (a folder's once everything in it is
  // written), its permission bits less the umask (never set-user-ID,
  // set-group-ID or sticky), and symbolic links, made only with targets
  // that stay inside the extraction folder. False extracts as a reader
  // that knows no attribute records would: links as small files holding
  // their targets.
  bool attributes = true;
  // Threads that create and write the files; 0 for the default. The report
  // is the same for any number.
  unsigned writers = 0;
  // Stored names or patterns in host form (select/name_pattern.h): only the
  // records they match, and the trees of the folders they match, are
  // extracted. Empty: everything.
  std::vector<std::string> members;
  // When set, every record read, selected or not, is added to it in stream
  // order: what the archive holds, without a second read to list it.
  ArchiveIndex* index = nullptr;
};

struct ExtractReport {
  // False when the archive could not be opened; open_failure says why and
  // nothing was created.
  bool opened = false;
  IoStatus open_failure;
  ReadOutcome read;
  std::uint64_t folders = 0;  // created, or found in place
  std::uint64_t files = 0;    // written whole
  std::uint64_t links = 0;    // symbolic links made
  std::uint64_t data_bytes = 0;
  // Every record refused or not created, with its stored name in host form,
  // counted, the first few kept; the observer heard of each as it came, in
  // stream order. The records below a refused folder that fail too are
  // counted in its issue, not listed.
  IssueList issues;
  // The run stopped early because every later record would fail the same
  // way: the last issue, `stop` (kStoppedNoSpace or kStoppedFolderRefuses),
  // names the record it stopped at, whether or not it is among those kept.
  // `read` then says how far the reading had come when it stopped
  // (kCancelled, or kComplete when it had reached the end), which depends
  // on the writers' timing.
  bool stopped = false;
  PathIssue stop;
  // The members that matched no record, as given, in the order given.
  std::vector<std::string> unmatched;

  // Everything asked for was extracted, and the archive is intact.
  bool complete() const { return opened && read.intact() && issues.empty() && unmatched.empty(); }
};

// Extracts the archive at `archive_path` into `folder`. This call and the two
// below throw std::system_error when not even one writer thread can start.
ExtractReport ExtractArchiveInto(const std::string& archive_path, const std::string& folder,
                                 const ExtractOptions& options = {});

// Extracts the archive read from `archive` (standard input, say) into `folder`.
ExtractReport ExtractArchiveFrom(ReadableFile& archive, const std::string& folder,
                                 const ExtractOptions& options = {});

// Extracts the archive read from `archive` into the open folder `folder`
// (from OpenFolderWithParents, say), whatever its path names by now.
ExtractReport ExtractArchiveIntoFolder(ReadableFile& archive, std::unique_ptr<Folder> folder,
                                       const ExtractOptions& options = {});

// Extracts into the current folder. Returns 0 when the archive was read to
// its end record and found intact, -1 otherwise (-1 with nothing created
// when it cannot be opened or is no archive).
int ExtractArchive(const std::string& archive_path);

}  // namespace qvn
