// How the read of an archive ended: the result of ReadArchive
// (read/archive_reader.h), kept by every job that reads one.
#pragma once

#include <cstdint>
#include <string>

#include "container/container_damage.h"
#include "format/record_parser.h"

namespace qvn {

struct ReadOutcome {
  enum class Kind {
    kComplete,      // the end record was read and the container is intact
    kNotAnArchive,  // empty, or the stream does not begin with a record
    kTruncated,     // the data ends before the end record
    kDamaged,       // the compressed data or a trailer is wrong
    kReadError,     // the archive file could not be read
    kOutOfMemory,   // the decompressor got no memory
    kCancelled,     // the caller's cancel flag stopped the read
  };
  Kind kind = Kind::kComplete;
  // kNotAnArchive: what the file holds instead of a record stream.
  enum class Instead {
    kNothing,       // no byte of record stream at all
    kNoRecord,      // the stream does not begin with a record tag
    kNoContainer,   // the container failed before the first byte: see damage and reason
  };
  Instead instead = Instead::kNoContainer;
  // kDamaged (and kNotAnArchive): what the container found wrong.
  ContainerDamage damage = ContainerDamage::kNone;
  // kReadError: the system's reason; kDamaged: the decompression library's
  // own message, when it gave one.
  std::string reason;
  // Where the stream stood when the read ended.
  RecordParser::Position position = RecordParser::Position::kAtTag;
  std::uint64_t stream_offset = 0;  // bytes of record stream read
  std::uint64_t record_index = 0;   // the record being read, zero-based
  std::string record_name;          // its stored name, when known
  std::uint64_t records = 0;        // complete records read, the end record included
  std::uint64_t stray_bytes = 0;
  std::uint64_t first_stray_offset = 0;
  // Attribute records that are damaged or stand before no folder or file
  // record: none of them is used. The first one's offset and fault.
  std::uint64_t damaged_attributes = 0;
  std::uint64_t first_damaged_attributes_offset = 0;
  AttributeFault first_attribute_fault = AttributeFault::kNone;
  std::uint64_t trailing_bytes = 0;   // bytes of the file after the end of the archive
  std::uint64_t trailing_offset = 0;  // file offset of the first of them
  // Bytes of record stream after the end record, inside the gzip member
  // (from stream_offset on).
  std::uint64_t bytes_after_end_record = 0;

  // The archive was read to its end with nothing wrong in its structure.
  bool intact() const {
    return kind == Kind::kComplete && stray_bytes == 0 && damaged_attributes == 0 && trailing_bytes == 0 &&
           bytes_after_end_record == 0;
  }
};

}  // namespace qvn
