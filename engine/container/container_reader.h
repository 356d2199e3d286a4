// ContainerReader: gives back the record stream that an archive holds.
//
// A file that begins with the gzip magic bytes is inflated member after
// member, each member's decompressed bytes continuing the same stream; any
// other file is delivered byte for byte, as a record stream stored without
// compression. Each member's trailer is checked as soon as its deflate data
// ends. Once the end record is found, FinishArchive reads on to the trailer
// of the member that holds it, so that damage behind the last record is not
// missed, and counts what the file holds after the archive: those bytes are
// not part of it, whatever they look like (another gzip member included).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "container/container_damage.h"
#include "platform/file_system.h"

namespace qvn {

struct ContainerStatus {
  enum class Kind {
    kOk,
    kTruncated,  // the file ends inside a gzip member
    kDamaged,    // the gzip header, the deflate data or a trailer is wrong
    kReadError,  // the file itself could not be read
    kOutOfMemory,  // the decompressor got no memory
  };
  Kind kind = Kind::kOk;
  // kReadError: the system's reason; kDamaged: what was found, and the
  // decompression library's own message when it gave one.
  std::string reason;
  ContainerDamage damage = ContainerDamage::kNone;

  bool ok() const { return kind == Kind::kOk; }
};

// What stands after the end of the archive.
struct TrailingBytes {
  std::uint64_t offset = 0;  // file offset of the first byte of the file after the archive
  std::uint64_t count = 0;   // bytes of the file after the archive
  // Decompressed bytes of the member that holds the end record, after it:
  // no record may follow the end record. (In a plain stream those bytes are
  // the file's and are counted above.)
  std::uint64_t after_end_record = 0;
};

class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  // Delivers the next decompressed bytes into `buffer` and sets `count`.
  // A count of 0 with an ok status is the clean end of the data; after any
  // other status the reader delivers nothing more.
  virtual ContainerStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
  // Called once the end record is found `stream_end` bytes into the record
  // stream: reads what is left of the current gzip member, discarding it,
  // checks its trailer, then reads the rest of the file and counts it into
  // `trailing` (in a plain stream, everything after `stream_end`). Fails
  // like Read; after it the reader delivers nothing more.
  virtual ContainerStatus FinishArchive(std::uint64_t stream_end, TrailingBytes& trailing) = 0;
};

// Reads from `file`, which must outlive the reader, inflating with up to
// `threads` threads (0: as many as help; 1: the caller's alone). A member
// made of blocks that stand alone, as our writer makes them, is inflated a
// block a thread (container/split_inflater.h); the bytes and the failures
// are the same whatever the number. A cut member gives out everything that
// can be inflated before it reports the cut, however the file's reads came.
std::unique_ptr<ContainerReader> MakeContainerReader(ReadableFile& file, unsigned threads = 0);

}  // namespace qvn
