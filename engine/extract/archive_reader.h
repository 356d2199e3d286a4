// ReadArchive: reads an archive from its first record to its end and hands
// each record to a visitor, which decides what to do with it (create it,
// list it, only check it).
//
// The record stream comes from a ContainerReader and is decoded by a
// RecordParser in bounded pieces, so no declared size is ever allocated. A
// stream whose first byte is no tag is not an archive and nothing of it is
// visited. Stray bytes between records are passed over and counted. The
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
  // The read was cancelled inside the current file's data: no OnFileEnd follows.
  virtual void OnFileAbandoned() {}
};

struct ReadOutcome {
  enum class Kind {
    kComplete,      // the end record was read and the container is intact
    kNotAnArchive,  // empty, or the stream does not begin with a record
    kTruncated,     // the data ends before the end record
    kDamaged,       // the compressed data or a trailer is wrong
    kReadError,     // the archive file could not be read
    kCancelled,     // the caller's cancel flag stopped the read
  };
  Kind kind = Kind::kComplete;
  std::string reason;  // the container's or the system's words, when there are any
  // Where the stream stood when the read ended.
  RecordParser::Position position = RecordParser::Position::kAtTag;
  std::uint64_t stream_offset = 0;  // bytes of record stream read
  std::uint64_t record_index = 0;   // the record being read, zero-based
  std::string record_name;          // its stored name, when known
  std::uint64_t records = 0;        // complete records read, the end record included
  std::uint64_t stray_bytes = 0;
  std::uint64_t first_stray_offset = 0;
  std::uint64_t trailing_bytes = 0;   // bytes of the file after the end of the archive
  std::uint64_t trailing_offset = 0;  // file offset of the first of them

  // The archive was read to its end with nothing wrong in its structure.
  bool intact() const { return kind == Kind::kComplete && stray_bytes == 0 && trailing_bytes == 0; }
};

// Reads `file` to its end, or until `cancel` (when given) is requested;
// the flag is looked at between pieces of the stream.
ReadOutcome ReadArchive(ReadableFile& file, RecordVisitor& visitor, const CancelFlag* cancel = nullptr);

// For people: "CRC-32 mismatch", "archive ends inside the data of record 3 (a\b.txt)".
std::string DescribeReadOutcome(const ReadOutcome& outcome);

}  // namespace qvn
