#include "format/record_parser.h"

#include <algorithm>
#include <cstring>

namespace qvn {

RecordEvent RecordParser::MakeEvent(RecordEvent::Kind kind) const {
  RecordEvent event;
  event.kind = kind;
  event.offset = record_offset_;
  event.index = record_index_;
  event.name = name_view_;
  event.refusal = refusal_;
  event.size = size_;
  return event;
}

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
        break;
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
          size_ |= static_cast<std::uint32_t>(input.front()) << (8 * size_filled_);
          ++size_filled_;
          take(1);
        }
        if (size_filled_ < kSizeFieldBytes) return MakeEvent(RecordEvent::Kind::kNeedInput);
        position_ = Position::kInData;
        data_left_ = size_;
        return MakeEvent(RecordEvent::Kind::kFileHead);
      }

      case Position::kInData: {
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
