// ContainerReader: gives back the record stream that an archive holds.
//
// A file that begins with the gzip magic bytes is inflated member after
// member, each member's decompressed bytes continuing the same stream; any
// other file is delivered byte for byte, as a record stream stored without
// compression. Each member's trailer is checked as soon as its deflate data
// ends, and FinishMember lets a reader that has what it needs still read on
// to the trailer, so that damage behind the last record is not missed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace qvn {

struct ContainerStatus {
  enum class Kind {
    kOk,
    kTruncated,  // the file ends inside a gzip member
    kDamaged,    // the gzip header, the deflate data or a trailer is wrong
    kReadError,  // the file itself could not be read
  };
  Kind kind = Kind::kOk;
  std::string reason;  // for people: "CRC-32 mismatch"

  bool ok() const { return kind == Kind::kOk; }
};

class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  // Delivers the next decompressed bytes into `buffer` and sets `count`.
  // A count of 0 with an ok status is the clean end of the data; after any
  // other status the reader delivers nothing more.
  virtual ContainerStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
  // Reads what is left of the current gzip member, discarding it, and checks
  // its trailer. Ok at once for a plain record stream.
  virtual ContainerStatus FinishMember() = 0;
};

// Reads from `file`, which must outlive the reader.
std::unique_ptr<ContainerReader> MakeContainerReader(ReadableFile& file);

}  // namespace qvn
