/*
 * Reads and writes the text form of a record's attributes, and judges whether a link's target
 * stays inside the extraction folder. A record is a tag byte, fields joined by separators, each a
 * capital letter key with its value, and a terminator; the parser takes the body between tag and
 * terminator, while the writer appends all of it. The functions share no state, and both
 * directions must agree on the spelling of each value, since the parser accepts just one form of a
 * number.
 */
#include "format/attribute_record.h"

#include <string>

namespace qvn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsKey(char c) { return c >= 'A' && c <= 'Z'; }

// Reads `text`, a canonical decimal count of at most `max_digits` digits.
bool ParseCount(std::string_view text, std::size_t max_digits, std::uint64_t& value) {
  if (text.empty() || text.size() > max_digits) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsAttributeRecordByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  return IsDigit(c) || IsKey(c) || c == '-' || c == kAttributeFieldSeparator || c == kAttributeTerminator;
}

AttributeFault ParseAttributeBody(std::string_view body, RecordAttributes& out) {
  // The 2 stands for the tag and the terminator, which the body leaves out but the limit counts.
  if (body.size() + 2 > kMaxAttributeRecordBytes) return AttributeFault::kTooLong;
  RecordAttributes parsed;
  bool has_nanoseconds = false;
  std::uint32_t nanoseconds = 0;
  std::string seen;  // the keys met so far
  // An empty body skips the loop and is accepted as a record without fields. The `<=` gives a
  // trailing separator one more pass, which finds an empty field and refuses it; without a
  // separator, start moves past the size and the loop ends.
  for (std::size_t start = 0; !body.empty() && start <= body.size();) {
    std::size_t end = body.find(kAttributeFieldSeparator, start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view field = body.substr(start, end - start);
    start = end + 1;
    if (field.empty()) return AttributeFault::kEmptyField;
    for (const char c : field) {
      if (!IsAttributeRecordByte(static_cast<std::uint8_t>(c)) || c == kAttributeTerminator) {
        return AttributeFault::kBadByte;
      }
    }
    const char key = field[0];
    // Reached by a field that starts with a digit or '-', which are permitted bytes but no key.
    if (!IsKey(key)) return AttributeFault::kEmptyField;
    // Applies to unknown keys too, since each key is noted before the switch looks at it.
    if (seen.find(key) != std::string::npos) return AttributeFault::kRepeatedKey;
    seen.push_back(key);
    const std::string_view value = field.substr(1);
    std::uint64_t number = 0;
    switch (key) {
      case 'T': {
        const bool negative = !value.empty() && value[0] == '-';
        // 12 digits hold every second of the stored range.
        if (!ParseCount(negative ? value.substr(1) : value, 12, number)) return AttributeFault::kBadNumber;
        // "-0" is refused so that zero has a single spelling.
        if (negative && number == 0) return AttributeFault::kBadNumber;
        const std::int64_t seconds = negative ? -static_cast<std::int64_t>(number) : static_cast<std::int64_t>(number);
        if (seconds < kEarliestStoredTime || seconds > kLatestStoredTime) return AttributeFault::kTimeOutOfRange;
        parsed.has_time = true;
        parsed.modified.seconds = seconds;
        break;
      }
      case 'N':
        if (!ParseCount(value, 9, number)) return AttributeFault::kBadNumber;
        has_nanoseconds = true;
        nanoseconds = static_cast<std::uint32_t>(number);
        break;
      case 'P':
        // Exactly three octal digits, so leading zeros are kept here: "644" gives 6*64 + 4*8 + 4 =
        // 420.
        if (value.size() != 3) return AttributeFault::kBadNumber;
        for (const char c : value) {
          if (c < '0' || c > '7') return AttributeFault::kBadNumber;
          number = number * 8 + static_cast<std::uint64_t>(c - '0');
        }
        parsed.has_permissions = true;
        parsed.permissions = static_cast<std::uint32_t>(number);
        break;
      case 'L':
        if (!value.empty() && value != "D") return AttributeFault::kBadLinkKind;
        parsed.link = true;
        parsed.link_to_folder = value == "D";
        break;
      case 'U':
        if (!value.empty()) return AttributeFault::kBadNumber;
        parsed.utf8_name = true;
        break;
      default:
        break;  // a field of a later writer: passed over
    }
  }
  // Tested after the loop because the fields may come in any order, N before T included.
  if (has_nanoseconds && !parsed.has_time) return AttributeFault::kNanosecondsWithoutTime;
  parsed.modified.nanoseconds = nanoseconds;
  // `out` is assigned on success alone; after any fault the caller's value is unchanged.
  out = parsed;
  return AttributeFault::kNone;
}

void AppendAttributeRecord(const RecordAttributes& attributes, std::string& out) {
  out.push_back(static_cast<char>(kAttributeTag));
  bool first = true;
  const auto field = [&](char key, const std::string& value) {
    if (!first) out.push_back(kAttributeFieldSeparator);
    first = false;
    out.push_back(key);
    out.append(value);
  };
  if (attributes.has_time) {
    field('T', std::to_string(attributes.modified.seconds));
    // Written inside the time branch, as the parser refuses nanoseconds without a time; zero is
    // left out, which parses back to the same value.
    if (attributes.modified.nanoseconds != 0) field('N', std::to_string(attributes.modified.nanoseconds));
  }
  if (attributes.has_permissions) {
    const std::uint32_t p = attributes.permissions & kPermissionBits;
    // One octal digit for each group of three bits, so 0644 becomes "P644".
    field('P', {static_cast<char>('0' + (p >> 6)), static_cast<char>('0' + ((p >> 3) & 7)),
                static_cast<char>('0' + (p & 7))});
  }
  if (attributes.link) field('L', attributes.link_to_folder ? "D" : "");
  if (attributes.utf8_name) field('U', "");
  out.push_back(kAttributeTerminator);
}

// Works on the text alone and looks up nothing on disk. Both slashes count as separators on every
// platform, so the verdict for a given name and target is the same everywhere.
LinkRefusal TestLinkTarget(std::string_view name, std::string_view target) {
  if (target.find('\0') != std::string_view::npos) return LinkRefusal::kHoldsNul;
  if (target.empty() || IsSeparator(target[0])) return LinkRefusal::kAbsolute;
  const bool letter = (target[0] >= 'a' && target[0] <= 'z') || (target[0] >= 'A' && target[0] <= 'Z');
  // A drive letter is refused even without a separator behind it, as in "C:x".
  if (target.size() >= 2 && letter && target[1] == ':') return LinkRefusal::kAbsolute;
  // The link stands this many folders below the extraction folder.
  std::size_t depth = 0;
  // For the name "a/b/link" depth is 2, so "../../x" is accepted and "../../../x" is refused at
  // its third "..".
  for (const char c : name) depth += IsSeparator(c) ? 1 : 0;
  // ".." may only lead the target: after a component that names something,
  // it would step back out of whatever that is, a link perhaps, which no
  // reading of the text alone can bound.
  bool named = false;
  for (std::size_t start = 0; start <= target.size();) {
    std::size_t end = start;
    while (end < target.size() && !IsSeparator(target[end])) ++end;
    const std::string_view component = target.substr(start, end - start);
    start = end + 1;
    // Doubled or trailing separators and "." neither climb nor name anything, so "./../x" is still
    // judged as a leading "..".
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // The depth test comes before the decrement, which keeps the unsigned count from wrapping
      // below zero. "x/.." is refused by `named`, whatever the depth.
      if (named || depth == 0) return LinkRefusal::kLeavesFolder;
      --depth;
    } else {
      named = true;
    }
  }
  return LinkRefusal::kNone;
}

}  // namespace qvn
