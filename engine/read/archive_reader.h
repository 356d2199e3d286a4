// ReadArchive: reads an archive from its first record to its end and hands
// each record to a visitor, which decides what to do with it (create it,
// list it, only check it).
//
// The record stream comes from a ContainerReader and is decoded by a
// RecordParser in bounded pieces, so no declared size is ever allocated. A
// stream whose first byte is no tag is not an archive and nothing of it is
// visited. Stray bytes between records are passed over and counted, and so
// are attribute records that are damaged or stand before no record. The
// read ends at the end record, at the end of the data, or at the first
// error; after the end record the rest of the gzip member is read to its
// trailer, so damage there is still found, and whatever the file holds
// after the archive is counted as damage.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/record_parser.h"
#include "job.h"
#include "platform/file_system.h"
#include "read/read_outcome.h"

namespace qvn {

class RecordVisitor {
 public:
  virtual ~RecordVisitor() = default;
  virtual void OnFolder(const RecordEvent& record) = 0;
  virtual void OnFileHead(const RecordEvent& record) = 0;
  virtual void OnFileData(std::span<const std::uint8_t> data) = 0;
  virtual void OnFileEnd() = 0;
  // The data ended inside the current file's data: no OnFileEnd follows.
  virtual void OnFileCut() = 0;
  // A whole file record that its attribute record marks as a symbolic
  // link: name, attributes, link_target and link_refusal. Only when
  // WantsAttributes; passed over by default.
  virtual void OnLink(const RecordEvent& record) { (void)record; }
  // Whether attribute records are to be read: false hands every record
  // over as a reader that knows none would see it (a link as the small
  // file holding its target). Asked once, before the read begins.
  virtual bool WantsAttributes() const { return true; }
  // The read was cancelled inside the current file's data: no OnFileEnd follows.
  virtual void OnFileAbandoned() {}
  // Whether the visitor can take no more: the read then ends between two
  // pieces of the stream, as a cancelled one does.
  virtual bool Stopped() const { return false; }
};

// Reads `file` to its end, or until the job's cancel flag is requested or
// the visitor stops, which are looked at between pieces of the stream (the
// cancel flag after each record too). The job's observer is
// told of every read of `file` (OnArchiveRead); its file system is unused.
ReadOutcome ReadArchive(ReadableFile& file, RecordVisitor& visitor, const JobOptions& job = {});

}  // namespace qvn
