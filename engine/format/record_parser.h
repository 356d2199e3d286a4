// RecordParser: decodes a record stream handed to it in pieces of any size.
//
// The parser owns no input and does no I/O: the caller passes whatever bytes
// it has, and the parser hands back one event at a time, consuming from the
// front of the caller's span. A file's data is passed through as views into
// that span, never gathered, so a record that declares 4 GiB costs nothing
// until its bytes actually arrive.
//
// An attribute record ('a', format/attribute_record.h) is decoded and its
// attributes handed over with the folder or file record that follows it; a
// file record that it marks as a symbolic link is gathered whole (its data
// is the link's target, a few bytes) and handed over as one kLink event. A
// damaged attribute record, or one that no folder or file record follows,
// is reported and none of it is used; the record after it is decoded as
// if it stood alone. Other bytes that stand where a tag is due and are none
// of 'd', 'f', 'e', 'a' are reported one by one as stray and passed over,
// so the records behind them are still decoded. After the end record,
// every further byte is counted but not decoded.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/attribute_record.h"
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
    kLink,       // a whole file record marked as a link: name, refusal, attributes, link_target, link_refusal
    kAttributeDamage,  // an attribute record that is not used: attribute_fault, offset
  };
  Kind kind = Kind::kNeedInput;
  // For kFolder and kFileHead: the name bytes before the first NUL; valid
  // until the next call of Next.
  std::string_view name;
  NameRefusal refusal = NameRefusal::kNone;
  std::uint32_t size = 0;
  std::span<const std::uint8_t> data;
  std::uint8_t stray = 0;
  // For kFolder, kFileHead and kLink: the attribute record before it, when
  // one was there and sound (has_attributes); else attributes is empty.
  bool has_attributes = false;
  RecordAttributes attributes;
  // For kLink: the target bytes, valid until the next call of Next, and
  // whether it may be made (tested only when the name passed).
  std::string_view link_target;
  LinkRefusal link_refusal = LinkRefusal::kNone;
  // For kAttributeDamage, and for a kFolder or kFileHead whose attribute
  // record turned out unusable for it (a link mark on a folder, a link
  // record of the wrong size): why; attribute_offset is where it began.
  AttributeFault attribute_fault = AttributeFault::kNone;
  std::uint64_t attribute_offset = 0;
  // Stream offset of the record's tag byte (or of the stray byte); for
  // kFileData and kFileEnd, that of the file record they belong to.
  std::uint64_t offset = 0;
  // Zero-based count of records before this one (stray bytes not counted).
  std::uint64_t index = 0;
};

class RecordParser {
 public:
  // Where the stream stands between two calls.
  enum class Position { kAtTag, kInNameField, kInSizeField, kInData, kAfterEnd, kInAttributes, kInLinkTarget };

  // With `attach_attributes` false, sound attribute records are passed
  // over without a word and links come as the plain file records they are
  // to readers that know no attribute records; damaged ones are still
  // reported.
  explicit RecordParser(bool attach_attributes = true) : attach_attributes_(attach_attributes) {}

  // Returns the next event, consuming the bytes it decoded from `input`.
  RecordEvent Next(std::span<const std::uint8_t>& input);

  Position position() const { return position_; }
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }
  // Bytes that stood after the end record.
  std::uint64_t bytes_after_end() const { return bytes_after_end_; }
  // Stored name of the record being decoded, when position() is kInData,
  // kInSizeField or kInLinkTarget.
  std::string_view current_name() const { return name_view_; }

 private:
  RecordEvent MakeEvent(RecordEvent::Kind kind) const;
  void FinishNameField();
  // The attribute record being read ends before `byte` (a terminator, or a byte outside its alphabet).
  RecordEvent FinishAttributes(bool terminated);
  RecordEvent Damage(AttributeFault fault, std::uint64_t at) const;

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
  const bool attach_attributes_;
  // The attribute record being read: its offset, its body so far and
  // whether it ran past its bound (the rest is then not kept).
  std::uint64_t attribute_offset_ = 0;
  std::string attribute_body_;
  bool attribute_overlong_ = false;
  // A sound attribute record waiting for its folder or file record, and the
  // one that belongs to the record being decoded.
  bool held_ = false;
  RecordAttributes held_attributes_;
  std::uint64_t held_offset_ = 0;
  bool has_attributes_ = false;
  RecordAttributes attributes_;
  std::uint64_t attributes_offset_ = 0;
  AttributeFault record_fault_ = AttributeFault::kNone;
  std::array<std::uint8_t, kMaxLinkTargetBytes> target_{};
  std::size_t target_filled_ = 0;
};

}  // namespace qvn
