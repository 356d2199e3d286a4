/*
 * Builds each record's head in head_ and sends it on through WriteHead, while file data goes to
 * the container directly. The calls share data_owed_: WriteFileHead sets it, WriteFileData and
 * CommitData lower it, and the asserts require zero before another record or the end.
 */
#include "pack/record_writer.h"

#include <cassert>

#include "format/record_format.h"

namespace qvn {

RecordWriter::RecordWriter(ContainerWriter& container) : container_(container) {}

IoStatus RecordWriter::WriteHead() {
  IoStatus status = container_.Write({reinterpret_cast<const std::uint8_t*>(head_.data()), head_.size()});
  // Cleared even when the write failed, because the next head is appended to this string.
  head_.clear();
  return status;
}

IoStatus RecordWriter::WriteAttributes(const RecordAttributes& attributes) {
  assert(data_owed_ == 0);
  AppendAttributeRecord(attributes, head_);
  return WriteHead();
}

IoStatus RecordWriter::WriteFolder(std::string_view name) {
  assert(data_owed_ == 0 && CheckStoredName(name) == StoredNameFault::kNone);
  AppendFolderRecord(name, head_);
  return WriteHead();
}

IoStatus RecordWriter::WriteFileHead(std::string_view name, std::uint32_t size) {
  assert(data_owed_ == 0 && CheckStoredName(name) == StoredNameFault::kNone);
  AppendFileRecordHead(name, size, head_);
  // With size 10, a 4-byte WriteFileData leaves 6 owed; with size 0 the next record may follow at
  // once.
  data_owed_ = size;
  return WriteHead();
}

IoStatus RecordWriter::WriteFileData(std::span<const std::uint8_t> data) {
  assert(data.size() <= data_owed_);
  data_owed_ -= data.size();
  return container_.Write(data);
}

std::span<std::uint8_t> RecordWriter::BorrowData() { return container_.Borrow(); }

IoStatus RecordWriter::CommitData(std::size_t count) {
  assert(count <= data_owed_);
  data_owed_ -= count;
  return container_.Commit(count);
}

IoStatus RecordWriter::WriteEndAndFinish() {
  assert(data_owed_ == 0);
  head_.push_back(static_cast<char>(kEndTag));
  // A failed end tag returns here, before Finish is called.
  if (IoStatus status = WriteHead(); !status.ok()) return status;
  return container_.Finish();
}

}  // namespace qvn
