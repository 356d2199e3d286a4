// RecordWriter: writes records into a ContainerWriter, keeping the stream
// consistent: a file's data must follow its head, exactly as many bytes as
// the head declared, before the next record begins.
//
// Record heads and small pieces of data are gathered into one batch before
// they reach the compressor, so an archive of many tiny files does not cost
// one deflate call per record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "container/container_writer.h"

namespace qvn {

class RecordWriter {
 public:
  explicit RecordWriter(ContainerWriter& container);

  // `name` must pass CheckStoredName. Each call fails only when the container does.
  IoStatus WriteFolder(std::string_view name);
  IoStatus WriteFileHead(std::string_view name, std::uint32_t size);
  // Part of the current file's data; at most what its head has still to come.
  IoStatus WriteFileData(std::span<const std::uint8_t> data);
  // The end record, then the container's trailer.
  IoStatus WriteEndAndFinish();

 private:
  IoStatus FlushBatch();

  ContainerWriter& container_;
  std::string batch_;
  std::uint64_t data_owed_ = 0;
};

}  // namespace qvn
