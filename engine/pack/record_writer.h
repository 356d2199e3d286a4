// RecordWriter: writes records into a ContainerWriter, keeping the stream
// consistent: a file's data must follow its head, exactly as many bytes as
// the head declared, before the next record begins.
//
// Everything goes straight into the container's block being filled: record
// heads and data already in memory are copied there, and a file's data can
// be read into the block itself (BorrowData, CommitData).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "container/container_writer.h"
#include "format/attribute_record.h"

namespace qvn {

class RecordWriter {
 public:
  explicit RecordWriter(ContainerWriter& container);

  // The attribute record of the folder or file record written next.
  IoStatus WriteAttributes(const RecordAttributes& attributes);
  // `name` must pass CheckStoredName. Each call fails only when the container does.
  IoStatus WriteFolder(std::string_view name);
  IoStatus WriteFileHead(std::string_view name, std::uint32_t size);
  // Part of the current file's data; at most what its head has still to come.
  IoStatus WriteFileData(std::span<const std::uint8_t> data);
  // Room to read the current file's next data into: ContainerWriter::Borrow,
  // with its rules. May be larger than the data still to come.
  std::span<std::uint8_t> BorrowData();
  // Takes `count` bytes of the room BorrowData gave as the file's next data;
  // at most what its head has still to come.
  IoStatus CommitData(std::size_t count);
  // The end record, then the container's trailer.
  IoStatus WriteEndAndFinish();

 private:
  IoStatus WriteHead();

  ContainerWriter& container_;
  std::string head_;  // the record head being written, kept to reuse its memory
  std::uint64_t data_owed_ = 0;
};

}  // namespace qvn
