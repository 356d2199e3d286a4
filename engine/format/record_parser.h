// RecordParser: decodes a record stream handed to it in pieces of any size.
//
// The parser owns no input and does no I/O: the caller passes whatever bytes
// it has, and the parser hands back one event at a time, consuming from the
// front of the caller's span. A file's data is passed through as views into
// that span, never gathered, so a record that declares 4 GiB costs nothing
// until its bytes actually arrive.
//
// Bytes that stand where a tag is due and are none of 'd', 'f', 'e' are
// reported one by one as stray and passed over, so the records behind them
// are still decoded. After the end record, every further byte is counted but
// not decoded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/record_format.h"

namespace qvn {

struct RecordEvent {
  enum class Kind {
    kNeedInput,  // the input span is used up; call again with more bytes
    kFolder,     // a whole folder record: name, refusal
    kFileHead,   // a file record's tag, name field and size field: name, refusal, size
    kFileData,   // a piece of the current file's data: data
    kFileEnd,    // the current file's data is complete
    kEnd,        // the end record
    kStrayByte,  // a byte where a tag was due that is no tag: stray
  };
  Kind kind = Kind::kNeedInput;
  // For kFolder and kFileHead: the name bytes before the first NUL; valid
  // until the next call of Next.
  std::string_view name;
  NameRefusal refusal = NameRefusal::kNone;
  std::uint32_t size = 0;
  std::span<const std::uint8_t> data;
  std::uint8_t stray = 0;
  // Stream offset of the record's tag byte (or of the stray byte); for
  // kFileData and kFileEnd, that of the file record they belong to.
  std::uint64_t offset = 0;
  // Zero-based count of records before this one (stray bytes not counted).
  std::uint64_t index = 0;
};

class RecordParser {
 public:
  // Where the stream stands between two calls.
  enum class Position { kAtTag, kInNameField, kInSizeField, kInData, kAfterEnd };

  // Returns the next event, consuming the bytes it decoded from `input`.
  RecordEvent Next(std::span<const std::uint8_t>& input);

  Position position() const { return position_; }
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }
  // Bytes that stood after the end record.
  std::uint64_t bytes_after_end() const { return bytes_after_end_; }
  // Stored name of the record being decoded, when position() is kInData or kInSizeField.
  std::string_view current_name() const { return name_view_; }

 private:
  RecordEvent MakeEvent(RecordEvent::Kind kind) const;
  void FinishNameField();

  Position position_ = Position::kAtTag;
  std::uint64_t offset_ = 0;
  std::uint64_t record_offset_ = 0;
  std::uint64_t record_index_ = 0;
  std::uint64_t bytes_after_end_ = 0;
  bool is_file_ = false;
  bool need_length_byte_ = false;
  std::size_t field_length_ = 0;
  std::size_t field_filled_ = 0;
  std::array<std::uint8_t, 255> field_{};
  std::string_view name_view_;
  NameRefusal refusal_ = NameRefusal::kNone;
  std::size_t size_filled_ = 0;
  std::uint32_t size_ = 0;
  std::uint64_t data_left_ = 0;
};

}  // namespace qvn
