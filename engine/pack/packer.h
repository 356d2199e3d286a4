// The packer: dropped files and folders into one .qvn archive.
//
// Items are packed in list order. A dropped file is stored under its base
// name; a dropped folder under its base name, followed depth first by its
// whole tree in the order the folder listing delivers it, every stored name
// relative to the folder that holds the dropped item. "." and ".." are
// skipped, nothing else. The walk goes from open folder to open folder, so
// a tree may be deeper than the longest path the system takes in one call:
// only the 254 bytes of a stored name bound it. Links are followed; a
// folder already on the walk's way down is a loop and is left out.
//
// Asked to keep attributes, the packer writes before each folder and file
// record its attribute record (format/attribute_record.h): the time of the
// last change and the permission bits, as the open folder or file reports
// them; and a symbolic link, a dropped one too, is stored as that link
// (never followed, so no loop can arise), with its own time.
//
// Reader threads open and read the next files ahead of the writing
// (pack/read_ahead.h), within a bound on the data in flight; the records
// and the report come out in walk order all the same. The head of a file
// record is written only once the file is open, so every size field
// matches the data behind it: a file that shrinks while read is padded
// with zero bytes, one that grows is stored at the size it had when
// opened, and both are reported. Whatever the format cannot hold (a stored name over 254 bytes,
// a file of 4 GiB or more, a backslash inside a POSIX name) is left out and
// reported, a folder with its whole subtree. Entries that the exclusions
// match are left out quietly, and an excluded folder is not walked.
//
// The archive is written under a temporary name beside its final path and
// renamed into place only once it is complete and flushed; a failed or
// cancelled run removes the temporary file and leaves any older archive
// untouched. The final path is the file the given path names: a symbolic
// link there stays, and the file it leads to is replaced. A character
// device or a named pipe there (/dev/null, a FIFO) is written straight
// into, with no temporary file; a folder or anything else is refused.
// Temporary files left by a killed run are removed by the next run for the
// same archive (FileSystem::RemoveStaleTemporaries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job.h"
#include "platform/file_system.h"
#include "report.h"

namespace qvn {

// The observer's OnPackItem is told the index of each item just before it
// is packed.
struct PackOptions : JobOptions {
  unsigned threads = 0;  // compressing threads; 0: one per processor
  unsigned readers = 0;  // threads opening and reading files ahead; 0: chosen from `threads`
  int level = 6;         // compression level 0..9: 0 stores, 1 is fastest, 9 smallest
  // Entries left out without a word, folders unwalked (pack/exclusions.h).
  std::vector<std::string> exclusions;
  // When no item gives a record: false writes the archive of the end record
  // alone; true writes nothing and leaves any file at the path as it was.
  bool refuse_empty = false;
  // Store each item's modification time and permission bits, and symbolic
  // links as links, in attribute records.
  bool attributes = false;
};

struct PackReport {
  // The archive is complete: at its final path, or all written to the stream.
  bool written = false;
  // The caller's cancel flag stopped the run: nothing is at the final path
  // that was not there before.
  bool cancelled = false;
  // When not written nor cancelled: what stopped the run, and the path it concerns.
  IoStatus failure;
  std::string failure_path;
  // A failed or cancelled run whose temporary file could not be removed:
  // its path, the user's to remove, and why; empty and ok otherwise.
  std::string partial_archive;
  IoStatus partial_removal;
  std::uint64_t folders = 0;
  std::uint64_t files = 0;
  std::uint64_t links = 0;  // stored as links (only when attributes are kept)
  std::uint64_t data_bytes = 0;
  // Entries the exclusions left out, folders counted once.
  std::uint64_t excluded = 0;
  // With refuse_empty: no item gave a record, so nothing was written.
  bool nothing_packed = false;
  // Every path left out or stored otherwise than asked, counted, the first
  // few kept in the order met; the observer heard of each as it came.
  IssueList issues;
  // The names, in host form, under which more than one item was stored,
  // each once, in the order met (where the host ignores case, names that
  // differ only in ASCII case are one). Extraction keeps the last of each.
  std::vector<std::string> repeated_names;
};

// Packs `items` (full paths, in this order) into a new archive at
// `archive_path`, replacing the file there (links followed) only once the
// new one is whole, or writing into the device or pipe there. Fails, with
// nothing written, when `archive_path` is a folder or another non-file.
PackReport PackItems(const std::vector<std::string>& items, const std::string& archive_path,
                     const PackOptions& options = {});

// Packs `items` into the archive stream `out` (standard output, say). A
// failure leaves whatever was written so far in `out`.
PackReport PackItemsToFile(const std::vector<std::string>& items, WritableFile& out,
                           const PackOptions& options = {});

// Copies the text after the last host separator of `path` to `out` and
// returns 0; returns -1, leaving `out` as it was, when `path` holds none.
int BaseName(std::string_view path, std::string& out);

}  // namespace qvn
