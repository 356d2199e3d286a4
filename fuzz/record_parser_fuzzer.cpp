// Decodes arbitrary bytes with RecordParser, handed over in pieces, and
// with a small reference decoder that sees the whole stream at once, and
// aborts when the two disagree about any record, byte or final state.
//
// The first byte of an input chooses how the rest is cut into pieces (from
// one byte at a time to all at once, empty pieces included), so that every
// field of a record is met split at every point. Both decoders are written
// down as event lines; a file's data pieces are joined into one line, since
// where they are cut depends on the pieces given. Attribute records are
// framed by the reference on its own; the fields inside a closed one are
// decoded by the same ParseAttributeBody, whose cases its unit tests hold.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/record_parser.h"

namespace {

using qvn::NameRefusal;
using qvn::RecordEvent;
using qvn::RecordParser;

using Trace = std::vector<std::string>;

// `bytes` in lower-case hexadecimal, two digits a byte.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Through unsigned char first, because a plain char may be signed: byte 0xaf could otherwise
    // be negative and index outside kDigits. Here it gives 10 and 15, written "af".
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// An event line: its kind, record offset and record index.
std::string Line(const char* kind, std::uint64_t offset, std::uint64_t index) {
  return std::string(kind) + " @" + std::to_string(offset) + " #" + std::to_string(index);
}

// An event line with the record's name bytes and refusal.
std::string NamedLine(const char* kind, std::uint64_t offset, std::uint64_t index, std::string_view name,
                      NameRefusal refusal) {
  return Line(kind, offset, index) + " name=" + Hex(name) +
         " refusal=" + std::to_string(static_cast<int>(refusal));
}

// Both separators count, whatever the host.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The name test, written out again from its description.
NameRefusal ReferenceRefusal(std::string_view name) {
  // The first test that matches decides, so "/.." is kAbsolute and not kParentStep. Testing for an
  // empty name first is also what makes name[0] valid below.
  if (name.empty()) return NameRefusal::kEmpty;
  if (IsSeparator(name[0])) return NameRefusal::kAbsolute;
  const bool letter = (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z');
  if (name.size() >= 2 && letter && name[1] == ':') return NameRefusal::kDrivePrefix;
  std::string component;
  // Runs one step past the last character, so that the final component is tested as if a separator
  // followed it: "a/.." is refused, while "a..b" is not, since only a component equal to ".."
  // counts.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      if (component == "..") return NameRefusal::kParentStep;
      component.clear();
    } else {
      component += name[i];
    }
  }
  return NameRefusal::kNone;
}

// What a record's event says of the attribute record before it.
std::string AttributeText(bool has, const qvn::RecordAttributes& a, qvn::AttributeFault fault) {
  std::string text = " fault=" + std::to_string(static_cast<int>(fault));
  // The fault is written even without attributes, since a record whose attributes were dropped
  // carries nothing else to show why.
  if (!has) return text;
  text += " t=" + std::to_string(a.has_time) + ":" + std::to_string(a.modified.seconds) + "." +
          std::to_string(a.modified.nanoseconds) + " p=" + std::to_string(a.has_permissions) + ":" +
          std::to_string(a.permissions) + " l=" + std::to_string(a.link) + std::to_string(a.link_to_folder) +
          " u=" + std::to_string(a.utf8_name);
  return text;
}

// Carries no index: attribute records do not take one, and are told apart by their offset.
std::string DamageLine(std::uint64_t offset, qvn::AttributeFault fault) {
  return "attribute-damage @" + std::to_string(offset) + " fault=" + std::to_string(static_cast<int>(fault));
}

// Lower-case letters are left out, so a following 'd', 'f', 'e' or 'a' tag ends an unclosed body.
// The closing '.' is included, which is why the scan in DecodeWhole tests for it separately.
bool IsAttributeByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-' || c == ',' || c == '.';
}

// The reference decoder: the whole stream in one pass.
Trace DecodeWhole(std::string_view s) {
  Trace trace;
  std::size_t at = 0;
  // Advanced by folders, files, links and the end record; stray bytes show the current value
  // without using it up.
  std::uint64_t index = 0;
  bool held = false;  // a sound attribute record waits for its record
  qvn::RecordAttributes held_attributes;
  std::size_t held_offset = 0;
  // Must give the same text as the last line of DecodeInPieces. The offset is the whole stream's
  // size even after an end record, where the bytes from `at` on are counted as after-end.
  const auto finish = [&](const char* position, std::string_view pending_name) {
    trace.push_back(
        std::string("end-of-input position=") + position + " offset=" + std::to_string(s.size()) +
        " after-end=" + std::to_string(position == std::string_view("after-end") ? s.size() - at : 0) +
        " pending=" + Hex(pending_name));
    return trace;
  };
  while (at < s.size()) {
    const std::size_t record = at;
    const char tag = s[at];
    // Reports the waiting record and goes round again without moving `at`, so the same tag is then
    // read on its own account. With two attribute records in a row, the first becomes damage and
    // the second is still decoded.
    if (held && tag != 'd' && tag != 'f') {
      trace.push_back(DamageLine(held_offset, qvn::AttributeFault::kNoRecordAfter));
      held = false;
      continue;
    }
    ++at;
    if (tag == 'a') {
      std::size_t end = at;
      while (end < s.size() && IsAttributeByte(s[end]) && s[end] != '.') ++end;
      // Input that stops inside the body is an unfinished record, not a damaged one, so no damage
      // line is written.
      if (end == s.size()) return finish("attributes", {});
      const bool closed = s[end] == '.';
      const std::string_view body = s.substr(at, end - at);
      // A closing '.' is consumed, but any other byte that stopped the scan is left to be read as
      // the next tag. In "a12e" the body is "12", and the 'e' at offset 3 becomes the end record.
      at = closed ? end + 1 : end;
      qvn::RecordAttributes attributes;
      qvn::AttributeFault fault = qvn::AttributeFault::kBadByte;
      // The 2 stands for the 'a' tag and the closing '.', which the body leaves out. Length is
      // tested before closure, so an overlong body is kTooLong whether or not a '.' follows.
      if (body.size() + 2 > qvn::kMaxAttributeRecordBytes) {
        fault = qvn::AttributeFault::kTooLong;
      } else if (closed) {
        fault = qvn::ParseAttributeBody(body, attributes);
      }
      if (fault != qvn::AttributeFault::kNone) {
        trace.push_back(DamageLine(record, fault));
      } else {
        held = true;
        held_attributes = attributes;
        held_offset = record;
      }
      continue;
    }
    if (tag == 'e') {
      trace.push_back(Line("end", record, index++));
      return finish("after-end", {});
    }
    if (tag != 'd' && tag != 'f') {
      trace.push_back(Line("stray", record, index) + " byte=" + Hex(s.substr(record, 1)));
      continue;
    }
    // Taking the attributes also clears `held`, so they apply to this record alone.
    bool has = std::exchange(held, false);
    qvn::RecordAttributes attributes = has ? held_attributes : qvn::RecordAttributes{};
    const std::size_t attributes_offset = has ? held_offset : 0;
    qvn::AttributeFault record_fault = qvn::AttributeFault::kNone;
    // Removes the attributes but not `attributes_offset`, so the event line still says where the
    // dropped record stood.
    const auto drop = [&](qvn::AttributeFault fault) {
      has = false;
      attributes = {};
      record_fault = fault;
    };
    // A name cut short by the end of input is not reported as pending; only a complete name field
    // is, from the size field on.
    if (at == s.size()) return finish("name", {});
    const std::size_t length = static_cast<unsigned char>(s[at++]);
    if (s.size() - at < length) return finish("name", {});
    const std::string_view field = s.substr(at, length);
    at += length;
    // The name ends at the first NUL and the rest of the field is ignored: a field of bytes 61 00
    // 62 gives the name "a". Without a NUL, substr takes the whole field, which is then refused as
    // kNoTerminator.
    const std::size_t nul = field.find('\0');
    const std::string_view name = field.substr(0, nul);
    // Length 0 is tested first because an empty field has no NUL either and would otherwise be
    // kNoTerminator. A field holding only a NUL also ends as kEmpty, through ReferenceRefusal.
    const NameRefusal refusal = length == 0                     ? NameRefusal::kEmpty
                                : nul == std::string_view::npos ? NameRefusal::kNoTerminator
                                                                : ReferenceRefusal(name);
    if (tag == 'd') {
      if (has && attributes.link) drop(qvn::AttributeFault::kLinkOnFolder);
      trace.push_back(NamedLine("folder", record, index++, name, refusal) +
                      AttributeText(has, attributes, record_fault) + " at=" + std::to_string(attributes_offset));
      continue;
    }
    if (s.size() - at < 4) return finish("size", name);
    // Least significant byte first: 2c 01 00 00 is 44 + 256 = 300. Each byte is widened to 32
    // unsigned bits before the shift, so that a high top byte does not shift into the sign of an
    // int.
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
      size |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    at += 4;
    // For a link the size field holds the length of the target. A length of 0 or above the limit
    // turns the record into a plain file without attributes, and that many bytes are then read as
    // its data.
    if (has && attributes.link) {
      if (size >= 1 && size <= qvn::kMaxLinkTargetBytes) {
        if (s.size() - at < size) return finish("link", name);
        const std::string_view target = s.substr(at, size);
        at += size;
        // The target is judged only when the name itself was accepted; otherwise the verdict stays
        // kNone and the refusal tells the story.
        const qvn::LinkRefusal link_refusal =
            refusal == NameRefusal::kNone ? qvn::TestLinkTarget(name, target) : qvn::LinkRefusal::kNone;
        trace.push_back(NamedLine("link", record, index++, name, refusal) +
                        AttributeText(has, attributes, record_fault) + " at=" + std::to_string(attributes_offset) +
                        " target=" + Hex(target) + " verdict=" + std::to_string(static_cast<int>(link_refusal)));
        continue;
      }
      drop(qvn::AttributeFault::kBadLinkTarget);
    }
    trace.push_back(NamedLine("file", record, index, name, refusal) + " size=" + std::to_string(size) +
                    AttributeText(has, attributes, record_fault) + " at=" + std::to_string(attributes_offset));
    // With size 5 and 3 bytes left, the line holds those 3 bytes and the stream ends in "data"
    // with no file-end line. A file of size 0 gets no data line, only its head and file-end.
    const std::size_t available = std::min<std::size_t>(size, s.size() - at);
    if (available > 0) trace.push_back(Line("data", record, index) + " " + Hex(s.substr(at, available)));
    at += available;
    if (available < size) return finish("data", name);
    trace.push_back(Line("file-end", record, index++));
  }
  return finish("tag", {});
}

// The word the reference uses for where the stream stands.
const char* PositionName(RecordParser::Position position) {
  switch (position) {
    case RecordParser::Position::kAtTag:
      return "tag";
    case RecordParser::Position::kInNameField:
      return "name";
    case RecordParser::Position::kInSizeField:
      return "size";
    case RecordParser::Position::kInData:
      return "data";
    case RecordParser::Position::kAfterEnd:
      return "after-end";
    case RecordParser::Position::kInAttributes:
      return "attributes";
    case RecordParser::Position::kInLinkTarget:
      return "link";
  }
  // Matches no word the reference uses, so a position outside the enumeration shows up as a
  // disagreement.
  return "?";
}

// Says what went wrong and aborts, which libFuzzer takes for a crash.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "record_parser_fuzzer: %s\n", what.c_str());
  std::abort();
}

// Piece lengths for cutting a stream, drawn from `choice`.
class PieceLengths {
 public:
  explicit PieceLengths(std::uint8_t choice) : state_(choice), limit_(kLimits[choice % 6]) {}
  std::size_t Next() {
    // Depends on the choice byte alone, so an input is cut the same way on every run. Unsigned
    // arithmetic wraps without harm, and the upper half is used because the low bits of such a
    // generator repeat quickly. The + 1 makes both 0 and the limit possible: choice 1 has limit 2,
    // and its first length is 16838 % 3 = 2.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<std::size_t>((state_ >> 16) % (limit_ + 1));
  }

 private:
  static constexpr std::size_t kLimits[6] = {1, 2, 5, 17, 300, 1u << 20};
  std::uint32_t state_;
  std::size_t limit_;
};

// RecordParser over the stream cut into pieces.
Trace DecodeInPieces(std::string_view s, std::uint8_t choice) {
  Trace trace;
  RecordParser parser;
  PieceLengths lengths(choice);
  std::string data;  // the current file's data, joined
  std::string data_line;
  const auto flush_data = [&] {
    if (!data.empty()) trace.push_back(data_line + " " + Hex(data));
    data.clear();
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  std::size_t at = 0;
  bool last_call = false;
  while (!last_call) {
    const std::size_t length = std::min(lengths.Next(), s.size() - at);
    // Looked at before `at` moves, so once all bytes are handed over the parser gets one more call
    // with an empty piece. An empty stream gets that call too.
    last_call = at == s.size();
    std::span<const std::uint8_t> piece(bytes + at, length);
    // Next takes `piece` by reference and consumes from it, so the original bounds are kept for
    // the check on data pieces.
    const std::span<const std::uint8_t> given = piece;
    at += length;
    for (;;) {
      const RecordEvent event = parser.Next(piece);
      if (event.kind == RecordEvent::Kind::kNeedInput) {
        // Leftover bytes would be lost here, since the next piece starts after the whole of this
        // one.
        if (!piece.empty()) Fail("asked for input with input left");
        break;
      }
      // Joined data is written out before any other event's line, which keeps it between its
      // file's head and file-end as in the reference.
      if (event.kind != RecordEvent::Kind::kFileData) flush_data();
      switch (event.kind) {
        case RecordEvent::Kind::kNeedInput:
          break;
        case RecordEvent::Kind::kFolder:
          trace.push_back(NamedLine("folder", event.offset, event.index, event.name, event.refusal) +
                          AttributeText(event.has_attributes, event.attributes, event.attribute_fault) +
                          " at=" + std::to_string(event.attribute_offset));
          break;
        case RecordEvent::Kind::kFileHead:
          trace.push_back(NamedLine("file", event.offset, event.index, event.name, event.refusal) +
                          " size=" + std::to_string(event.size) +
                          AttributeText(event.has_attributes, event.attributes, event.attribute_fault) +
                          " at=" + std::to_string(event.attribute_offset));
          break;
        case RecordEvent::Kind::kLink:
          trace.push_back(NamedLine("link", event.offset, event.index, event.name, event.refusal) +
                          AttributeText(event.has_attributes, event.attributes, event.attribute_fault) +
                          " at=" + std::to_string(event.attribute_offset) + " target=" + Hex(event.link_target) +
                          " verdict=" + std::to_string(static_cast<int>(event.link_refusal)));
          break;
        case RecordEvent::Kind::kAttributeDamage:
          trace.push_back(DamageLine(event.offset, event.attribute_fault));
          break;
        case RecordEvent::Kind::kFileData: {
          if (event.data.empty()) Fail("an empty data piece");
          // File data has to be a view into the piece just given, so a pointer to memory elsewhere
          // fails even if the bytes there are right.
          if (event.data.data() < given.data() ||
              event.data.data() + event.data.size() > given.data() + given.size()) {
            Fail("a data piece outside the input given");
          }
          const std::string line = Line("data", event.offset, event.index);
          // Pieces are joined only while offset and index stay the same. A change in the middle of
          // a file starts a second line, and so appears as a disagreement instead of being hidden
          // by the joining.
          if (!data.empty() && line != data_line) flush_data();
          data_line = line;
          data.append(reinterpret_cast<const char*>(event.data.data()), event.data.size());
          break;
        }
        case RecordEvent::Kind::kFileEnd:
          trace.push_back(Line("file-end", event.offset, event.index));
          break;
        case RecordEvent::Kind::kEnd:
          trace.push_back(Line("end", event.offset, event.index));
          break;
        case RecordEvent::Kind::kStrayByte:
          trace.push_back(Line("stray", event.offset, event.index) +
                          " byte=" + Hex(std::string_view(reinterpret_cast<const char*>(&event.stray), 1)));
          break;
      }
    }
  }
  // Input may end inside a file, with no later event to write out what was collected.
  flush_data();
  const RecordParser::Position position = parser.position();
  // These are the three positions where the reference passes a name to finish: the name field is
  // complete but its record is not.
  const bool pending = position == RecordParser::Position::kInSizeField ||
                       position == RecordParser::Position::kInData ||
                       position == RecordParser::Position::kInLinkTarget;
  trace.push_back(std::string("end-of-input position=") + PositionName(position) + " offset=" +
                  std::to_string(parser.offset()) + " after-end=" + std::to_string(parser.bytes_after_end()) +
                  " pending=" + Hex(pending ? parser.current_name() : std::string_view()));
  return trace;
}

}  // namespace

// Called by libFuzzer once for each input. The first byte only steers the cutting; the rest goes
// to both decoders, and anything but equal traces ends in Fail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const Trace expected = DecodeWhole(stream);
  const Trace got = DecodeInPieces(stream, data[0]);
  if (got == expected) return 0;
  std::string message = "the parser and the reference disagree\n";
  // Goes to the end of the longer trace, so a trace that merely stops early is shown against
  // "(nothing)". Only the first difference is printed, as later lines often differ just because of
  // it.
  for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    const std::string& g = i < got.size() ? got[i] : "(nothing)";
    const std::string& e = i < expected.size() ? expected[i] : "(nothing)";
    if (g != e) {
      message += "  line " + std::to_string(i) + "\n    parser:    " + g.substr(0, 300) +
                 "\n    reference: " + e.substr(0, 300) + "\n";
      break;
    }
  }
  Fail(message);
}
