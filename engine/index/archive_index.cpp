/*
 * Builds a folder tree from records added in archive order. AddFolder and AddFile have PlaceOf
 * split the name and walk it through FolderIn, which finds or makes each folder; Add appends new
 * entries and raises the totals of the folders above them. Entries name each other by position in
 * entries_, so ids survive its growth while references into it may not. KeepTimeOf and
 * MarkLastFileCut act on the latest entry and the latest file, so they must run before the next
 * record is added.
 */
#include "index/archive_index.h"

#include <functional>

#include "platform/file_system.h"

namespace qvn {
namespace {

constexpr std::uint32_t kNoRecord = UINT32_MAX;

}  // namespace

ArchiveIndex::ArchiveIndex() {
  entries_.push_back(Entry{0, 0, kNoEntry, 0, kNoRecord, 0, static_cast<std::uint8_t>(Kind::kImpliedFolder), 0});
  folders_.emplace_back();
}

// Different folders can share a key, so a lookup must still compare parent and name, as FolderIn
// does.
std::uint64_t ArchiveIndex::KeyOf(Id parent, std::string_view name) {
  return std::hash<std::string_view>{}(name) * 0x9E3779B97F4A7C15ull ^ parent;
}

std::string ArchiveIndex::Path(Id id) const {
  std::vector<Id> way;
  std::size_t length = 0;
  // Climbs from the entry to the root, so the names come last first and are joined in reverse
  // below.
  for (Id at = id; at != kRoot && at != kNoEntry; at = Parent(at)) {
    way.push_back(at);
    length += entries_[at].name_length + 1;
  }
  std::string path;
  path.reserve(length);
  for (auto it = way.rbegin(); it != way.rend(); ++it) {
    if (!path.empty()) path += HostSeparator();
    path += Name(*it);
  }
  return path;
}

ArchiveIndex::Id ArchiveIndex::Add(Id parent, std::string_view name, Kind kind, std::uint32_t size,
                                   std::uint64_t offset, NameRefusal refusal) {
  const Id id = static_cast<Id>(entries_.size());
  Entry entry{names_.size(), offset, parent, size, kind == Kind::kImpliedFolder ? kNoRecord : static_cast<std::uint32_t>(records_),
              static_cast<std::uint16_t>(name.size()), static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(refusal)};
  names_.append(name);
  if (kind != Kind::kFile) {
    // For folders this field holds the position in folders_ in place of a size.
    entry.size_or_folder = static_cast<std::uint32_t>(folders_.size());
    folders_.emplace_back();
    folder_by_key_.emplace(KeyOf(parent, name), id);
  }
  entries_.push_back(entry);
  folders_[FolderOf(parent)].children.push_back(id);
  // Runs up to and including the root, whose parent is kNoEntry. A 10-byte file in a/b adds one
  // entry and 10 bytes to b, a and the root.
  for (Id at = parent; at != kNoEntry; at = Parent(at)) {
    FolderData& folder = folders_[FolderOf(at)];
    ++folder.entries_below;
    if (kind == Kind::kFile) folder.bytes_below += size;
  }
  return id;
}

ArchiveIndex::Id ArchiveIndex::FolderIn(Id parent, std::string_view name) {
  const auto [first, end] = folder_by_key_.equal_range(KeyOf(parent, name));
  for (auto it = first; it != end; ++it) {
    if (Parent(it->second) == parent && Name(it->second) == name) return it->second;
  }
  return Add(parent, name, Kind::kImpliedFolder, 0, 0, NameRefusal::kNone);
}

ArchiveIndex::Id ArchiveIndex::PlaceOf(std::string_view name, std::string_view& last) {
  // With '/' as separator, "a/b/c" splits at 4 into folder "a/b" and last part "c"; "a/" has no
  // last part and gives kNoEntry.
  std::size_t split = name.size();
  while (split > 0 && !IsHostSeparator(name[split - 1])) --split;
  last = name.substr(split);
  if (last.empty()) return kNoEntry;
  if (split == 0) return kRoot;
  const std::string_view folder_name = name.substr(0, split - 1);
  // Runs of records from one folder skip the walk.
  if (folder_name == last_folder_name_) return last_folder_;
  Id at = kRoot;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < folder_name.size() && !IsHostSeparator(folder_name[end])) ++end;
    if (end == start) return kNoEntry;  // an empty component: "a//b", "/a"
    at = FolderIn(at, folder_name.substr(start, end - start));
    if (end == folder_name.size()) break;
    start = end + 1;
  }
  last_folder_name_.assign(folder_name);
  last_folder_ = at;
  return at;
}

void ArchiveIndex::AddFolder(std::string_view name, std::uint64_t offset, NameRefusal refusal) {
  std::string_view last;
  const Id parent = refusal == NameRefusal::kNone ? PlaceOf(name, last) : kNoEntry;
  // A refused or unplaceable name is kept whole, directly under the root.
  if (parent == kNoEntry) {
    last_entry_ = Add(kRoot, name, Kind::kFolder, 0, offset, refusal);
  } else {
    const Id id = FolderIn(parent, last);
    last_entry_ = id;
    // Taken only after FolderIn, which may grow entries_ and move its contents.
    Entry& entry = entries_[id];
    if (entry.kind == static_cast<std::uint8_t>(Kind::kImpliedFolder)) {
      // The folder's own record, after records below it: the entry becomes its.
      entry.kind = static_cast<std::uint8_t>(Kind::kFolder);
      entry.offset = offset;
      entry.record = static_cast<std::uint32_t>(records_);
    }
    // A second record of one folder adds nothing: the entry keeps the first.
  }
  ++records_;
}

void ArchiveIndex::AddFile(std::string_view name, std::uint32_t size, std::uint64_t offset, NameRefusal refusal) {
  std::string_view last;
  const Id parent = refusal == NameRefusal::kNone ? PlaceOf(name, last) : kNoEntry;
  // Files are not looked up first, so two records of one name give two entries.
  last_file_ = parent == kNoEntry ? Add(kRoot, name, Kind::kFile, size, offset, refusal)
                                  : Add(parent, last, Kind::kFile, size, offset, refusal);
  last_entry_ = last_file_;
  ++records_;
  ++files_;
  bytes_ += size;
}

void ArchiveIndex::KeepTimeOf(const RecordEvent& record) {
  if (last_entry_ == kNoEntry || !record.has_attributes || !record.attributes.has_time) return;
  const std::int64_t seconds = record.attributes.modified.seconds;
  // Grown only when a time arrives, so modified_ can be shorter than entries_; entries passed over
  // get kNoTime.
  if (modified_.size() < entries_.size()) modified_.resize(entries_.size(), kNoTime);
  modified_[last_entry_] = seconds;
}

void ArchiveIndex::MarkLastFileCut() {
  // The bit shares the kind field, so a cut file's kind no longer equals kFile until the bit is
  // masked off.
  if (last_file_ != kNoEntry) entries_[last_file_].kind |= kCutBit;
}

std::size_t ArchiveIndex::MemoryUsed() const {
  std::size_t bytes = names_.capacity() + entries_.capacity() * sizeof(Entry) + folders_.capacity() * sizeof(FolderData);
  for (const FolderData& folder : folders_) bytes += folder.children.capacity() * sizeof(Id);
  // A node of the multimap: its key, its value, a next pointer and the cached hash; plus the bucket array.
  bytes += folder_by_key_.size() * 32 + folder_by_key_.bucket_count() * sizeof(void*);
  bytes += modified_.capacity() * sizeof(std::int64_t);
  return bytes;
}

}  // namespace qvn
