// The .qvn record stream: constants and the encoding of record heads.
//
// Once decompressed, an archive is a flat run of records, back to back:
//
//   'd'  name-field                    a folder
//   'f'  name-field  size-field  data  a file
//   'e'                                the end; nothing follows
//
// A name field is one length byte L, then L bytes: the stored name and a
// closing NUL, so L is the name's length plus one. A size field is an
// unsigned 32-bit little-endian count of the data bytes that follow it.
// Stored names are relative, backslash-separated bytes in whatever 8-bit
// code page the packing machine used; the stream marks none.
//
// This header and its .cpp are pure functions over bytes: no files, no
// zlib. The packer, the extractor and the CLI's test command share them, so
// the limits below are checked in exactly one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvn {

inline constexpr std::uint8_t kFolderTag = 0x64;  // 'd'
inline constexpr std::uint8_t kFileTag = 0x66;    // 'f'
inline constexpr std::uint8_t kEndTag = 0x65;     // 'e'

inline constexpr char kStoredSeparator = '\\';

// A name field's length byte counts the name and its NUL, and is one byte.
inline constexpr std::size_t kMaxStoredNameLength = 254;
// The size field is 32 bits: a file must be smaller than 4 GiB.
inline constexpr std::uint64_t kMaxStoredFileSize = 0xFFFFFFFFull;

inline constexpr std::size_t kSizeFieldBytes = 4;
// The largest record head: tag, length byte, name with NUL, size field.
inline constexpr std::size_t kMaxRecordHeadBytes = 1 + 1 + kMaxStoredNameLength + 1 + kSizeFieldBytes;

// Why a name cannot be written into a record.
enum class StoredNameFault {
  kNone,
  kEmpty,
  kTooLong,     // 255 bytes or more
  kHoldsNul,
};

// Returns whether `name` fits a name field as it stands.
StoredNameFault CheckStoredName(std::string_view name);

// Appends a folder record for `name` to `out`. `name` must pass CheckStoredName.
void AppendFolderRecord(std::string_view name, std::string& out);

// Appends the head of a file record (tag, name field, size field) to `out`;
// exactly `size` data bytes must follow it. `name` must pass CheckStoredName
// and `size` must not exceed kMaxStoredFileSize.
void AppendFileRecordHead(std::string_view name, std::uint64_t size, std::string& out);

// Why a stored name read from an archive is not extracted.
enum class NameRefusal {
  kNone,
  kEmpty,           // a zero length byte, or a NUL as the first byte
  kNoTerminator,    // the field's bytes hold no NUL
  kAbsolute,        // begins with a backslash or a slash
  kDrivePrefix,     // begins with a letter and a colon
  kParentStep,      // a component is exactly ".."
};

// The name test applied before anything is created for a record: refuses a
// name that is absolute, carries a drive prefix, or climbs out with "..".
// Backslash and slash both count as separators, whatever the host.
NameRefusal TestStoredName(std::string_view name);

}  // namespace qvn
