// ArchiveIndex: what an archive holds, compact enough for a million records,
// for the contents views of both windows.
//
// Every record becomes an entry, placed in a tree of folders by its name in
// host form: the archive's top is the root entry, each folder entry lists
// its children in stream order, and a record whose folders have no records
// of their own (an archive written elsewhere) still lands under them, as
// folders the index makes itself (kImpliedFolder). A name that cannot stand
// in the tree as it is (refused by the name test, or holding an empty
// component) is an entry at the top under its whole name, so that every
// entry's Path is exactly the record's name.
//
// The names live in one buffer, one component each; an entry is 32 bytes;
// folders also keep their children and the count and total size of what
// lies below them, added up as records arrive. Entries are only ever
// added, in stream order, so a view can show the first of them while the
// rest are still read. Facts that later records may carry (modification
// times, say) belong in arrays beside the entries, indexed by Id.
//
// Nothing here is thread-safe: a reader on another thread needs the
// writer's lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/record_format.h"
#include "format/record_parser.h"

namespace qvn {

class ArchiveIndex {
 public:
  using Id = std::uint32_t;
  static constexpr Id kRoot = 0;
  static constexpr Id kNoEntry = UINT32_MAX;

  enum class Kind : std::uint8_t {
    kFile,
    kFolder,         // a folder record
    kImpliedFolder,  // a folder named only on the way to other records
  };

  // An index holding only the root.
  ArchiveIndex();

  // Adds a folder or file record, in stream order. `name` is the stored name
  // in host form (HostPathFromStoredName); `offset` the record's offset in
  // the record stream. A folder record whose folder the index had made
  // already makes that entry its own.
  void AddFolder(std::string_view name, std::uint64_t offset, NameRefusal refusal);
  void AddFile(std::string_view name, std::uint32_t size, std::uint64_t offset, NameRefusal refusal);
  // The archive ends inside the data of the file added last.
  void MarkLastFileCut();
  // `record` is the one added last: the entry it made or claimed keeps its
  // modification time (seconds since 1970 UTC) when it carries one. A
  // symbolic link an archive keeps is added as a file whose size is its
  // target's length.
  void KeepTimeOf(const RecordEvent& record);

  // Entries, the root among them; Ids run from 0 to entries() - 1 in the
  // order entries were made.
  std::size_t entries() const { return entries_.size(); }
  std::uint64_t records() const { return records_; }  // folder and file records added
  std::uint64_t files() const { return files_; }
  std::uint64_t file_bytes() const { return bytes_; }  // declared sizes of all files

  Kind KindOf(Id id) const { return static_cast<Kind>(entries_[id].kind & kKindBits); }
  bool IsFolder(Id id) const { return KindOf(id) != Kind::kFile; }
  // The entry's last component (its whole name for an entry at the top
  // that could not be placed); "" for the root.
  std::string_view Name(Id id) const { return {names_.data() + entries_[id].name_offset, entries_[id].name_length}; }
  // The record's whole name in host form; "" for the root.
  std::string Path(Id id) const;
  Id Parent(Id id) const { return entries_[id].parent; }
  std::uint32_t Size(Id id) const { return IsFolder(id) ? 0 : entries_[id].size_or_folder; }
  std::uint64_t Offset(Id id) const { return entries_[id].offset; }
  // Zero-based place of the record in the stream; kNoEntry for the root and implied folders.
  std::uint32_t Record(Id id) const { return entries_[id].record; }
  NameRefusal Refusal(Id id) const { return static_cast<NameRefusal>(entries_[id].refusal); }
  bool Cut(Id id) const { return (entries_[id].kind & kCutBit) != 0; }
  // Whether any record carried a modification time (a view then shows a
  // Modified column), and the entry's, when its record carried one.
  bool has_dates() const { return !modified_.empty(); }
  bool Modified(Id id, std::int64_t& seconds) const {
    if (id >= modified_.size() || modified_[id] == kNoTime) return false;
    seconds = modified_[id];
    return true;
  }

  // A folder's entries (the root's: the top of the archive), in stream order.
  std::span<const Id> Children(Id folder) const { return folders_[FolderOf(folder)].children; }
  // Entries below a folder, at any depth, and the declared bytes of its files.
  std::uint64_t EntriesBelow(Id folder) const { return folders_[FolderOf(folder)].entries_below; }
  std::uint64_t BytesBelow(Id folder) const { return folders_[FolderOf(folder)].bytes_below; }

  // Bytes the index holds on the heap, about.
  std::size_t MemoryUsed() const;

 private:
  struct Entry {
    std::uint64_t name_offset;
    std::uint64_t offset;
    Id parent;
    std::uint32_t size_or_folder;  // a file's size; a folder's index into folders_
    std::uint32_t record;
    std::uint16_t name_length;
    std::uint8_t kind;  // a Kind, with kCutBit
    std::uint8_t refusal;
  };
  static constexpr std::uint8_t kKindBits = 0x0f, kCutBit = 0x80;
  static_assert(sizeof(Entry) == 32);

  struct FolderData {
    std::vector<Id> children;
    std::uint64_t entries_below = 0;
    std::uint64_t bytes_below = 0;
  };

  std::uint32_t FolderOf(Id id) const { return entries_[id].size_or_folder; }
  // The folder entry that holds the record named `name`, made on the way
  // as needed; sets `last` to the name's last component. kNoEntry when the
  // name cannot stand in the tree.
  Id PlaceOf(std::string_view name, std::string_view& last);
  // The child folder `name` of `parent`, made (implied) when missing.
  Id FolderIn(Id parent, std::string_view name);
  Id Add(Id parent, std::string_view name, Kind kind, std::uint32_t size, std::uint64_t offset, NameRefusal refusal);
  static std::uint64_t KeyOf(Id parent, std::string_view name);

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<FolderData> folders_;
  // Folder entries by (parent, name), hashed; several under one key when hashes collide.
  std::unordered_multimap<std::uint64_t, Id> folder_by_key_;
  std::uint64_t records_ = 0, files_ = 0, bytes_ = 0;
  Id last_file_ = kNoEntry;
  Id last_entry_ = kNoEntry;  // the entry the last record made or claimed
  // Modification times by Id, kNoTime where none; empty until a record carries one.
  static constexpr std::int64_t kNoTime = INT64_MIN;
  std::vector<std::int64_t> modified_;
  // The folder part of the last record's name and where it led: runs of
  // records in one folder find it without a look-up.
  std::string last_folder_name_;
  Id last_folder_ = kRoot;
};

}  // namespace qvn
