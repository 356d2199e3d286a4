#include "pack/record_writer.h"

#include <cassert>

#include "format/record_format.h"

namespace qvn {
namespace {
constexpr std::size_t kBatchBytes = 256 * 1024;
}

RecordWriter::RecordWriter(ContainerWriter& container) : container_(container) { batch_.reserve(kBatchBytes); }

IoStatus RecordWriter::FlushBatch() {
  if (batch_.empty()) return IoStatus::Ok();
  IoStatus status = container_.Write(
      {reinterpret_cast<const std::uint8_t*>(batch_.data()), batch_.size()});
  batch_.clear();
  return status;
}

IoStatus RecordWriter::WriteFolder(std::string_view name) {
  assert(data_owed_ == 0 && CheckStoredName(name) == StoredNameFault::kNone);
  AppendFolderRecord(name, batch_);
  return batch_.size() >= kBatchBytes ? FlushBatch() : IoStatus::Ok();
}

IoStatus RecordWriter::WriteFileHead(std::string_view name, std::uint32_t size) {
  assert(data_owed_ == 0 && CheckStoredName(name) == StoredNameFault::kNone);
  AppendFileRecordHead(name, size, batch_);
  data_owed_ = size;
  return batch_.size() >= kBatchBytes ? FlushBatch() : IoStatus::Ok();
}

IoStatus RecordWriter::WriteFileData(std::span<const std::uint8_t> data) {
  assert(data.size() <= data_owed_);
  data_owed_ -= data.size();
  if (batch_.size() + data.size() <= kBatchBytes) {
    batch_.append(reinterpret_cast<const char*>(data.data()), data.size());
    return IoStatus::Ok();
  }
  if (IoStatus status = FlushBatch(); !status.ok()) return status;
  return container_.Write(data);
}

IoStatus RecordWriter::WriteEndAndFinish() {
  assert(data_owed_ == 0);
  batch_.push_back(static_cast<char>(kEndTag));
  if (IoStatus status = FlushBatch(); !status.ok()) return status;
  return container_.Finish();
}

}  // namespace qvn
