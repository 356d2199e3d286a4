/*
 * Decodes the stream as a state machine: Next loops over position_, takes bytes from the front of
 * the input and returns as soon as there is an event to hand out. Partly read fields stay in
 * members, so a record may be split between calls at any byte. A sound attribute record is
 * gathered first, held by FinishAttributes, and moved to the current record at the next folder or
 * file tag. MakeEvent copies the current record's state into the event, so record_index_ is raised
 * only after the event is made.
 */
#include "format/record_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qvn {

RecordEvent RecordParser::MakeEvent(RecordEvent::Kind kind) const {
  RecordEvent event;
  event.kind = kind;
  event.offset = record_offset_;
  event.index = record_index_;
  event.name = name_view_;
  event.refusal = refusal_;
  event.size = size_;
  if (kind == RecordEvent::Kind::kFolder || kind == RecordEvent::Kind::kFileHead ||
      kind == RecordEvent::Kind::kLink) {
    event.has_attributes = has_attributes_;
    if (has_attributes_) event.attributes = attributes_;
    event.attribute_fault = record_fault_;
    event.attribute_offset = attributes_offset_;
  }
  return event;
}

// The index is that of the next folder, file or end record, since a damaged attribute record is
// not counted.
RecordEvent RecordParser::Damage(AttributeFault fault, std::uint64_t at) const {
  RecordEvent event;
  event.kind = RecordEvent::Kind::kAttributeDamage;
  event.offset = at;
  event.index = record_index_;
  event.attribute_fault = fault;
  event.attribute_offset = at;
  return event;
}

// Sets the position back to the tag first, so that decoding goes on there whatever the outcome.
// kNeedInput here means only that there is nothing to report; Next tests for it and keeps looping.
RecordEvent RecordParser::FinishAttributes(bool terminated) {
  position_ = Position::kAtTag;
  AttributeFault fault = AttributeFault::kBadByte;
  RecordAttributes attributes;
  if (attribute_overlong_) {
    fault = AttributeFault::kTooLong;
  } else if (terminated) {
    fault = ParseAttributeBody(attribute_body_, attributes);
  }
  if (fault != AttributeFault::kNone) return Damage(fault, attribute_offset_);
  if (attach_attributes_) {
    held_ = true;
    held_attributes_ = attributes;
    held_offset_ = attribute_offset_;
  }
  return MakeEvent(RecordEvent::Kind::kNeedInput);
}

// The view points into field_, which the next record overwrites. Bytes after the first NUL are
// dropped: a field of "a", NUL, "b", NUL names "a".
void RecordParser::FinishNameField() {
  const auto* bytes = reinterpret_cast<const char*>(field_.data());
  const void* nul = std::memchr(bytes, 0, field_length_);
  if (field_length_ == 0) {
    name_view_ = {};
    refusal_ = NameRefusal::kEmpty;
  } else if (nul == nullptr) {
    name_view_ = std::string_view(bytes, field_length_);
    refusal_ = NameRefusal::kNoTerminator;
  } else {
    name_view_ = std::string_view(bytes, static_cast<const char*>(nul) - bytes);
    refusal_ = TestStoredName(name_view_);
  }
}

RecordEvent RecordParser::Next(std::span<const std::uint8_t>& input) {
  auto take = [&](std::size_t n) {
    input = input.subspan(n);
    offset_ += n;
  };
  for (;;) {
    switch (position_) {
      case Position::kAfterEnd:
        bytes_after_end_ += input.size();
        take(input.size());
        return MakeEvent(RecordEvent::Kind::kNeedInput);

      case Position::kAtTag: {
        if (input.empty()) return MakeEvent(RecordEvent::Kind::kNeedInput);
        const std::uint8_t tag = input.front();
        // The byte is not taken yet: with held_ cleared, the next call reads it again as an
        // ordinary tag. A second attribute record in a row also lands here, which reports the
        // first.
        if (held_ && tag != kFolderTag && tag != kFileTag) {
          // Attributes belong to the record right after them, and this is none.
          held_ = false;
          return Damage(AttributeFault::kNoRecordAfter, held_offset_);
        }
        if (tag == kAttributeTag) {
          attribute_offset_ = offset_;
          attribute_body_.clear();
          attribute_overlong_ = false;
          position_ = Position::kInAttributes;
          take(1);
          break;
        }
        record_offset_ = offset_;
        take(1);
        if (tag == kEndTag) {
          position_ = Position::kAfterEnd;
          RecordEvent event = MakeEvent(RecordEvent::Kind::kEnd);
          event.name = {};
          ++record_index_;
          return event;
        }
        if (tag != kFolderTag && tag != kFileTag) {
          RecordEvent event = MakeEvent(RecordEvent::Kind::kStrayByte);
          event.offset = offset_ - 1;
          event.stray = tag;
          event.name = {};
          return event;
        }
        is_file_ = tag == kFileTag;
        position_ = Position::kInNameField;
        need_length_byte_ = true;
        name_view_ = {};
        refusal_ = NameRefusal::kNone;
        size_ = 0;
        // Clearing held_ here keeps the attributes from reaching a second record.
        has_attributes_ = std::exchange(held_, false);
        attributes_ = has_attributes_ ? held_attributes_ : RecordAttributes{};
        attributes_offset_ = has_attributes_ ? held_offset_ : 0;
        record_fault_ = AttributeFault::kNone;
        break;
      }

      case Position::kInAttributes: {
        while (!input.empty()) {
          const std::uint8_t byte = input.front();
          // The byte stays in the input and is read again as a tag, so a record that begins there
          // is not lost.
          if (!IsAttributeRecordByte(byte)) return FinishAttributes(false);
          take(1);
          if (byte == static_cast<std::uint8_t>(kAttributeTerminator)) {
            RecordEvent event = FinishAttributes(true);
            // A sound record leaves the position at the tag, so the test after the loop does not
            // return and decoding goes on with the next byte.
            if (event.kind != RecordEvent::Kind::kNeedInput) return event;
            break;
          }
          // The 2 stands for tag and terminator, so the body keeps at most 126 bytes. Further
          // bytes are still taken, so an overlong record is reported once, as a whole.
          if (attribute_body_.size() + 2 < kMaxAttributeRecordBytes) {
            attribute_body_.push_back(static_cast<char>(byte));
          } else {
            attribute_overlong_ = true;
          }
        }
        if (position_ == Position::kInAttributes) return MakeEvent(RecordEvent::Kind::kNeedInput);
        break;
      }

      case Position::kInLinkTarget: {
        // size_ was tested against kMaxLinkTargetBytes before this position was entered, so the
        // copy stays within target_.
        const std::size_t n = std::min<std::size_t>(input.size(), size_ - target_filled_);
        std::memcpy(target_.data() + target_filled_, input.data(), n);
        target_filled_ += n;
        take(n);
        if (target_filled_ < size_) return MakeEvent(RecordEvent::Kind::kNeedInput);
        position_ = Position::kAtTag;
        RecordEvent event = MakeEvent(RecordEvent::Kind::kLink);
        event.link_target = std::string_view(reinterpret_cast<const char*>(target_.data()), size_);
        // A refused name leaves link_refusal at kNone, so that value alone does not permit the
        // link.
        if (refusal_ == NameRefusal::kNone) event.link_refusal = TestLinkTarget(name_view_, event.link_target);
        ++record_index_;
        return event;
      }

      case Position::kInNameField: {
        if (input.empty()) return MakeEvent(RecordEvent::Kind::kNeedInput);
        if (need_length_byte_) {
          field_length_ = input.front();
          field_filled_ = 0;
          need_length_byte_ = false;
          take(1);
        }
        const std::size_t n = std::min(input.size(), field_length_ - field_filled_);
        std::memcpy(field_.data() + field_filled_, input.data(), n);
        field_filled_ += n;
        take(n);
        if (field_filled_ < field_length_) return MakeEvent(RecordEvent::Kind::kNeedInput);
        FinishNameField();
        if (!is_file_) {
          // The time and permissions go with the link mark; the folder itself is still reported.
          if (has_attributes_ && attributes_.link) {
            has_attributes_ = false;
            attributes_ = {};
            record_fault_ = AttributeFault::kLinkOnFolder;
          }
          position_ = Position::kAtTag;
          RecordEvent event = MakeEvent(RecordEvent::Kind::kFolder);
          ++record_index_;
          return event;
        }
        position_ = Position::kInSizeField;
        size_filled_ = 0;
        break;
      }

      case Position::kInSizeField: {
        while (size_filled_ < kSizeFieldBytes && !input.empty()) {
          // size_ was zeroed at the tag; bytes 00 01 00 00 add up to 256, wherever the calls split
          // them.
          size_ |= static_cast<std::uint32_t>(input.front()) << (8 * size_filled_);
          ++size_filled_;
          take(1);
        }
        if (size_filled_ < kSizeFieldBytes) return MakeEvent(RecordEvent::Kind::kNeedInput);
        if (has_attributes_ && attributes_.link) {
          // An empty target or one of 4096 bytes fails this, and the record goes on as a plain
          // file so that its data is still consumed in step.
          if (size_ >= 1 && size_ <= kMaxLinkTargetBytes) {
            position_ = Position::kInLinkTarget;
            target_filled_ = 0;
            break;
          }
          has_attributes_ = false;
          attributes_ = {};
          record_fault_ = AttributeFault::kBadLinkTarget;
        }
        position_ = Position::kInData;
        data_left_ = size_;
        return MakeEvent(RecordEvent::Kind::kFileHead);
      }

      case Position::kInData: {
        // Tested before the empty input, so the end is reported without waiting for more bytes; an
        // empty file gives kFileHead and then kFileEnd.
        if (data_left_ == 0) {
          position_ = Position::kAtTag;
          RecordEvent event = MakeEvent(RecordEvent::Kind::kFileEnd);
          ++record_index_;
          return event;
        }
        if (input.empty()) return MakeEvent(RecordEvent::Kind::kNeedInput);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), data_left_));
        RecordEvent event = MakeEvent(RecordEvent::Kind::kFileData);
        event.data = input.first(n);
        data_left_ -= n;
        take(n);
        return event;
      }
    }
  }
}

}  // namespace qvn
