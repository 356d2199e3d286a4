// The attribute record: what an archive may keep of an item beyond its name
// and data (its modification time, its permission bits, that it is a
// symbolic link), in a form that readers which know only folder, file and
// end records pass over.
//
// Such readers skip, byte by byte, whatever stands where a tag is due and
// is none of 'd', 'e', 'f'. So the record is written in an alphabet that
// holds none of those three bytes:
//
//   'a' field (',' field)* '.'       or 'a' '.' with no field
//   field = KEY VALUE                KEY: one capital letter A-Z
//                                    VALUE: 0 or more of 0-9, A-Z, '-'
//
// and it belongs to the folder or file record that follows it at once.
// Keys this codec knows:
//
//   T  modification time, whole seconds since 1970-01-01 UTC, decimal,
//      '-' before times earlier than that
//   N  the time's nanoseconds, decimal, below 10^9; only with T
//   P  permission bits: exactly three octal digits (owner, group,
//      others), so set-user-ID, set-group-ID and sticky cannot be said
//   L  the file record that follows is a symbolic link whose target is
//      the record's data; value empty, or 'D' when the target is a folder
//   U  the stored name of the record that follows is UTF-8
//
// Any other key is passed over with its value, so that later writers can
// add fields. Numbers carry no leading zeros ('0' itself excepted) and no
// key appears twice; anything else (a byte outside the alphabet, an empty
// field, a record longer than kMaxAttributeRecordBytes) makes the whole
// record damaged, and none of it is used.
//
// Pure functions over bytes: no files, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

inline constexpr std::uint8_t kAttributeTag = 0x61;  // 'a'
inline constexpr char kAttributeFieldSeparator = ',';
inline constexpr char kAttributeTerminator = '.';
// Tag to terminator, both included.
inline constexpr std::size_t kMaxAttributeRecordBytes = 128;
// A link's target is the data of its file record: 1 to this many bytes.
inline constexpr std::size_t kMaxLinkTargetBytes = 4095;
// The times a record may carry: 1601-01-01 to 9999-12-31 (UTC), which both
// POSIX and Windows file times hold.
inline constexpr std::int64_t kEarliestStoredTime = -11644473600;
inline constexpr std::int64_t kLatestStoredTime = 253402300799;
inline constexpr std::uint32_t kPermissionBits = 0777;

struct StoredTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const StoredTime&) const = default;
};

struct RecordAttributes {
  bool has_time = false;
  StoredTime modified;
  bool has_permissions = false;
  std::uint32_t permissions = 0;  // within kPermissionBits
  bool link = false;
  bool link_to_folder = false;    // only with link
  bool utf8_name = false;
  bool operator==(const RecordAttributes&) const = default;
};

// Whether `byte` may stand inside an attribute record, after its tag.
bool IsAttributeRecordByte(std::uint8_t byte);

// Why an attribute record is damaged.
enum class AttributeFault {
  kNone,
  kBadByte,        // a byte outside the alphabet, or the record is not closed
  kTooLong,        // longer than kMaxAttributeRecordBytes
  kEmptyField,     // ",," or a field without its key
  kRepeatedKey,
  kBadNumber,      // not digits, leading zeros, or the wrong count of digits
  kTimeOutOfRange,
  kNanosecondsWithoutTime,
  kBadLinkKind,    // L with a value other than none or 'D'
  kLinkOnFolder,   // L before a folder record
  kBadLinkTarget,  // the link's file record holds 0 or more than kMaxLinkTargetBytes bytes
  kNoRecordAfter,  // no folder or file record follows it
};

// Decodes the bytes between the tag and the terminator into `out`.
// `out` is changed only when the result is kNone.
AttributeFault ParseAttributeBody(std::string_view body, RecordAttributes& out);

// Appends the attribute record for `attributes` to `out`: only what it
// holds, keys in the order T N P L U. A time outside the stored range, or
// permissions beyond kPermissionBits, must not be given.
void AppendAttributeRecord(const RecordAttributes& attributes, std::string& out);

// Why a link's target is not made.
enum class LinkRefusal {
  kNone,
  kHoldsNul,
  kAbsolute,      // begins with a separator or a drive prefix
  kLeavesFolder,  // its ".." steps climb above the extraction folder
};

// Tests the target of the link stored as `name` (a stored name that passed
// the name test): refused when it is absolute or, followed from the
// folder that holds the link, would climb out of the extraction folder.
// Backslash and slash both count as separators.
LinkRefusal TestLinkTarget(std::string_view name, std::string_view target);

}  // namespace qvn
