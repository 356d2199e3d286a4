#include "pack/packer.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "container/container_writer.h"
#include "format/record_format.h"
#include "pack/exclusions.h"
#include "select/name_pattern.h"
#include "pack/read_ahead.h"
#include "pack/record_writer.h"
#include "pack/walked_folders.h"

namespace qvn {
namespace {

// What the engine found in a file's way, where reading it failed for want of memory.
Obstacle ObstacleOf(const IoStatus& status) {
  return status.kind == IoErrorKind::kOutOfMemory ? Obstacle::kOutOfMemory : Obstacle::kNone;
}

// How far the walk may run ahead of the writing: steps not yet carried out,
// and files among them (each one queued with the read-ahead).
constexpr std::size_t kStepsAhead = 4096;
constexpr std::size_t kFilesAhead = 512;

// What a file that ended early is padded with.
constexpr std::uint8_t kZeros[64 * 1024] = {};

// `path` without trailing separators, unless that would leave nothing but a root.
std::string WithoutTrailingSeparators(const std::string& path) {
  std::size_t end = path.size();
  const std::size_t root = HostRootLength(path);
  while (end > root && IsHostSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// Reader threads for `options`: one beside a single compressing thread, and
// more as compressing threads are added, since with many of them opening
// and reading small files is what the compressors wait for. Past three,
// measured on 15 processors, more readers only crowd the processors the
// packer's own thread needs.
unsigned ReadersFor(const PackOptions& options) {
  if (options.readers != 0) return options.readers;
  const unsigned compressors = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  return std::clamp(compressors / 4, 1u, 3u);
}

// One run of the packer: the state that the walk and the writing share
// while one archive is written.
//
// The walk runs ahead of the writing. What it meets becomes a step (an item
// begins, an issue, a folder record, a file), and each file is queued with
// the read-ahead as soon as it is met; the oldest step is carried out
// whenever the walk is more than kStepsAhead steps or kFilesAhead files
// ahead, and all of them at the end. So the records, the observer's calls
// and the report come out in walk order, exactly as if each entry were
// written when met, while the readers open and read the next files.
class PackRun {
 public:
  PackRun(const PackOptions& options, ContainerWriter& container, PackReport& report)
      : options_(options),
        fs_(FileSystemOf(options)),
        observer_(options.observer),
        exclusions_(options.exclusions),
        records_(container),
        report_(report) {}

  // Files with these identities are the archive itself and are never
  // packed; the first one met is reported as `archive_path`.
  void ExcludeArchive(const FileIdentity& identity, const std::string& archive_path) {
    if (identity.known) archive_identities_.push_back(identity);
    archive_path_ = archive_path;
  }

  // Packs every item, then writes the end record and the trailer. Returns
  // false when the archive could not be written (report_.failure says why)
  // or the run was cancelled (report_.cancelled).
  bool PackAll(const std::vector<std::string>& items) {
    FileReadAhead read_ahead(fs_, ReadersFor(options_), [this](const PathInfo& info) { return WantsData(info); });
    read_ahead_ = &read_ahead;
    Check(read_ahead.status());
    for (std::size_t i = 0; i < items.size() && !Stopped(); ++i) {
      Step step;
      step.kind = Step::Kind::kItem;
      step.item = static_cast<std::uint32_t>(i);
      Emit(std::move(step));
      PackItem(WithoutTrailingSeparators(items[i]));
    }
    while (!steps_.empty()) CarryOutOldest();
    if (!Stopped()) {
      // Nothing has reached the container yet: its header goes out with the first block.
      if (options_.refuse_empty && report_.folders == 0 && report_.files == 0 && report_.links == 0) {
        report_.nothing_packed = true;
      } else {
        Check(records_.WriteEndAndFinish());
      }
    }
    read_ahead_ = nullptr;
    return !failed_ && !report_.cancelled && !report_.nothing_packed;
  }

 private:
  struct Step {
    enum class Kind { kItem, kIssue, kFolder, kFile, kLink };
    Kind kind = Kind::kIssue;
    std::uint32_t item = 0;  // kItem
    PathIssue issue;         // kIssue
    std::string path;        // kFolder, kFile
    std::string stored;      // kFolder, kFile
    bool item_root = false;  // kFolder, kFile: the record of a dropped item itself
    std::shared_ptr<FileReadAhead::File> file;  // kFile
    PathInfo info;                              // kFolder, kLink: what the walk found
    std::string target;                         // kLink: the stored target
    bool to_folder = false;                     // kLink: the target is a folder
    bool utf8_name = false;                     // kFolder, kFile, kLink: `stored` is UTF-8
  };

  // Where an entry stands: `name` inside `folder`, or the path `name` when
  // `folder` is null (a dropped item).
  struct Place {
    const std::shared_ptr<Folder>& folder;
    const std::string& name;
  };

  // Adds an issue to the report now.
  void Note(const std::string& path, IssueKind kind, std::string detail = {}, std::uint64_t number = 0,
            Obstacle obstacle = Obstacle::kNone) {
    PathIssue issue{path, kind, std::move(detail), number, NameRefusal::kNone, obstacle};
    if (observer_) observer_->OnIssue(issue);
    report_.issues.Add(std::move(issue));
  }

  // Adds an issue the walk met, in its turn.
  void NoteInTurn(const std::string& path, IssueKind kind, std::string detail = {}, std::uint64_t number = 0) {
    Step step;
    step.issue = PathIssue{path, kind, std::move(detail), number, NameRefusal::kNone};
    Emit(std::move(step));
  }

  // The step of a folder, file or link record for the entry at `place`.
  static Step EntryStep(Step::Kind kind, const Place& place, std::string path, std::string stored, bool utf8) {
    Step step;
    step.kind = kind;
    step.path = std::move(path);
    step.stored = std::move(stored);
    step.item_root = !place.folder;
    step.utf8_name = utf8;
    return step;
  }

  // Whether the run must stop here: the archive failed, or the caller cancelled.
  bool Stopped() {
    if (!failed_ && !report_.cancelled && CancelRequested(options_)) report_.cancelled = true;
    return failed_ || report_.cancelled;
  }

  // Records a failure of the archive's own output; the run then stops.
  bool Check(const IoStatus& status) {
    if (!status.ok() && !failed_) {
      failed_ = true;
      report_.failure = status;
    }
    return !failed_;
  }

  // Whether `identity` is that of the archive being written or replaced.
  bool IsTheArchive(const FileIdentity& identity) const {
    return std::any_of(archive_identities_.begin(), archive_identities_.end(),
                       [&](const FileIdentity& archive) { return archive.SameAs(identity); });
  }

  // Whether an open file's data goes into the archive; asked on the readers' threads.
  bool WantsData(const PathInfo& info) const {
    return !IsTheArchive(info.identity) && info.size <= kMaxStoredFileSize;
  }

  // Queues `step`, then carries out the oldest steps while the walk is too far ahead.
  void Emit(Step&& step) {
    if (step.kind == Step::Kind::kFile) ++files_ahead_;
    steps_.push_back(std::move(step));
    while (steps_.size() > kStepsAhead || files_ahead_ > kFilesAhead) CarryOutOldest();
  }

  // Carries out the oldest step; once the run has stopped, drops it.
  void CarryOutOldest() {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.kind == Step::Kind::kFile) --files_ahead_;
    if (Stopped()) return;
    switch (step.kind) {
      case Step::Kind::kItem:
        if (observer_) observer_->OnPackItem(step.item);
        return;
      case Step::Kind::kIssue:
        if (observer_) observer_->OnIssue(step.issue);
        report_.issues.Add(std::move(step.issue));
        return;
      case Step::Kind::kFolder:
        if (observer_) observer_->OnEntry(step.path, true);
        if (!WriteAttributesOf(step.info, step.utf8_name)) return;
        if (Check(records_.WriteFolder(step.stored))) {
          ++report_.folders;
          NoteItemName(step);
        }
        return;
      case Step::Kind::kFile:
        WriteFile(step);
        return;
      case Step::Kind::kLink:
        WriteLink(step);
        return;
    }
  }

  // The attribute record of an item found as `info`, when they are kept.
  bool WriteAttributesOf(const PathInfo& info, bool utf8_name, bool link = false, bool to_folder = false) {
    if (!options_.attributes) return true;
    RecordAttributes attributes;
    // A time the format cannot hold is left out; the item is still stored.
    if (info.modified_seconds >= kEarliestStoredTime && info.modified_seconds <= kLatestStoredTime) {
      attributes.has_time = true;
      attributes.modified = {info.modified_seconds, info.modified_nanoseconds};
    }
    attributes.has_permissions = !link;
    attributes.permissions = info.permissions & kPermissionBits;
    attributes.link = link;
    attributes.link_to_folder = to_folder;
    attributes.utf8_name = utf8_name;
    return Check(records_.WriteAttributes(attributes));
  }

  // Writes a link's attribute record and the file record holding its target.
  void WriteLink(const Step& step) {
    if (observer_) observer_->OnEntry(step.path, false);
    if (!WriteAttributesOf(step.info, step.utf8_name, true, step.to_folder)) return;
    if (!Check(records_.WriteFileHead(step.stored, static_cast<std::uint32_t>(step.target.size())))) return;
    if (!Check(records_.WriteFileData({reinterpret_cast<const std::uint8_t*>(step.target.data()), step.target.size()}))) {
      return;
    }
    ++report_.links;
    NoteItemName(step);
  }

  // Whether `stored` fits a name field; notes the path when it does not.
  bool Storable(const std::string& path, const std::string& stored) {
    if (stored.size() > kMaxStoredNameLength) {
      NoteInTurn(path, IssueKind::kNameTooLong, {}, stored.size());
      return false;
    }
    return true;
  }

  // Notes the name of an item whose own record has just been written, and
  // reports it the first time it is written again.
  void NoteItemName(const Step& step) {
    if (!step.item_root) return;
    // Where the host's names ignore case, "A.txt" and "a.txt" come out as one file.
    std::string key = step.stored;
    if (HostPatternRules().ignore_case) {
      for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    auto [name, first] = item_names_.try_emplace(std::move(key), false);
    if (first || name->second) return;
    name->second = true;
    report_.repeated_names.push_back(HostBaseName(step.path));
  }

  // The stored name of `path`, a host path below the item's parent, as
  // UTF-8 with backslashes: for a name the code page cannot hold. Host
  // text is UTF-8 on every host.
  std::string Utf8StoredName(const std::string& path) const {
    std::string stored = path.substr(item_root_);
    std::replace_if(stored.begin(), stored.end(), IsHostSeparator, '\\');
    return stored;
  }

  // Whether the exclusions leave out the entry at `path`; counts it when they do.
  bool Excluded(const std::string& path) {
    if (!exclusions_.Excludes(std::string_view(path).substr(item_root_))) return false;
    ++report_.excluded;
    return true;
  }

  // Packs the dropped item at `path` under its base name, or notes why it
  // cannot be. Each item is packed whole, even one packed before.
  void PackItem(const std::string& path) {
    walked_.Clear();
    std::string base;
    if (BaseName(path, base) != 0) base = path;
    item_root_ = path.size() - base.size();
    if (Excluded(path)) return;
    PathInfo info;
    if (IoStatus status = options_.attributes ? fs_.LookUpNotFollowing(path, info) : fs_.LookUp(path, info);
        !status.ok()) {
      NoteInTurn(path, IssueKind::kCannotLookUp, status.reason);
      return;
    }
    if (base.empty() || base == "." || base == "..") {
      NoteInTurn(path, IssueKind::kHasNoName);
      return;
    }
    if (!IsStorableHostName(base)) {
      NoteInTurn(path, IssueKind::kNameHasBackslash);
      return;
    }
    std::optional<std::string> stored = StoredNameFromHostPath(base);
    const bool utf8 = !stored && options_.attributes;
    if (utf8) stored = Utf8StoredName(path);
    if (!stored) {
      NoteInTurn(path, IssueKind::kNameNotInCodePage);
      return;
    }
    // Every stored name of this item begins with its base name: one the
    // extractor would refuse ("c:notes" on POSIX) would make the item unusable.
    if (TestStoredName(*stored) != NameRefusal::kNone) {
      NoteInTurn(path, IssueKind::kNameLooksLikeDrive);
      return;
    }
    if (!Storable(path, *stored)) return;
    const std::shared_ptr<Folder> no_folder;
    PackEntry(Place{no_folder, path}, path, *stored, info, utf8);
  }

  // Packs one looked-up file or folder under `stored`.
  // `utf8`: `stored` is UTF-8, not the code page's bytes (attribute records only).
  // Taken by value: a file's step keeps both strings, moved, not copied.
  void PackEntry(const Place& place, std::string path, std::string stored, const PathInfo& info, bool utf8 = false) {
    if (info.kind == EntryKind::kLink && options_.attributes) {
      QueueLink(place, path, stored, info, utf8);
      return;
    }
    switch (info.kind) {
      case EntryKind::kFolder:
        PackFolder(place, path, stored, utf8);
        return;
      case EntryKind::kFile:
        QueueFile(place, std::move(path), std::move(stored), utf8);
        return;
      case EntryKind::kBrokenLink:
        NoteInTurn(path, IssueKind::kBrokenLink);
        return;
      case EntryKind::kOther:
      case EntryKind::kLink:  // only from a look-up that does not follow links
        NoteInTurn(path, IssueKind::kNotRegular);
        return;
    }
  }

  // Looks up what stands at `place`, following links.
  IoStatus LookUp(const Place& place, PathInfo& info) {
    return place.folder ? place.folder->LookUp(place.name, info) : fs_.LookUp(place.name, info);
  }

  // Opens the folder at `place`, and walks it: its record, then everything
  // inside it. A folder that cannot be opened is looked up again, so that
  // it keeps its record when it is one that cannot be listed.
  void PackFolder(const Place& place, const std::string& path, const std::string& stored, bool utf8) {
    std::unique_ptr<Folder> opened_folder;
    PathInfo info;
    IoStatus opened = place.folder ? place.folder->OpenFolder(place.name, opened_folder, info)
                                   : fs_.OpenFolder(place.name, opened_folder, info);
    if (!opened.ok()) {
      if (IoStatus status = LookUp(place, info); !status.ok()) {
        NoteInTurn(path, IssueKind::kCannotLookUp, status.reason);
        return;
      }
      if (info.kind != EntryKind::kFolder) {
        PackEntry(place, path, stored, info, utf8);
        return;
      }
    }
    const bool on_walk_path = std::any_of(walk_path_.begin(), walk_path_.end(),
                                          [&](const FileIdentity& id) { return id.SameAs(info.identity); });
    if (on_walk_path) {
      NoteInTurn(path, IssueKind::kLinkLoop);
      return;
    }
    if (std::string first_stored; !walked_.Enter(info.identity, stored, first_stored)) {
      NoteInTurn(path, IssueKind::kAlreadyPacked, first_stored);
      return;
    }
    Step step = EntryStep(Step::Kind::kFolder, place, path, stored, utf8);
    step.info = info;
    Emit(std::move(step));
    std::vector<FolderEntry> entries;
    if (IoStatus status = opened.ok() ? opened_folder->List(entries) : opened; !status.ok()) {
      NoteInTurn(path, IssueKind::kCannotList, status.reason);
      return;
    }
    const std::shared_ptr<Folder> folder = std::move(opened_folder);
    walk_path_.push_back(info.identity);
    PackFolderEntries(folder, entries, path, stored, utf8);
    walk_path_.pop_back();
  }

  // Walks `entries`, listed in `folder` at `path`, stored under `stored`.
  void PackFolderEntries(const std::shared_ptr<Folder>& folder, const std::vector<FolderEntry>& entries,
                         const std::string& path, const std::string& stored, bool utf8) {
    for (const FolderEntry& entry : entries) {
      if (Stopped()) return;
      std::string child = JoinHostPath(path, entry.name);
      if (Excluded(child)) continue;
      if (!IsStorableHostName(entry.name)) {
        NoteInTurn(child, IssueKind::kNameHasBackslash);
        continue;
      }
      // Below a folder stored in UTF-8 every name is; a name the code page
      // cannot hold is stored so, when attribute records can say it.
      const std::optional<std::string> name = utf8 ? std::optional<std::string>() : StoredNameFromHostPath(entry.name);
      const bool child_utf8 = !name && (utf8 || options_.attributes);
      if (!name && !child_utf8) {
        NoteInTurn(child, IssueKind::kNameNotInCodePage);
        continue;
      }
      std::string child_stored = child_utf8 ? Utf8StoredName(child) : stored + '\\' + *name;
      if (!Storable(child, child_stored)) continue;
      // The listing's word is enough, except for a link (or a system that
      // says nothing), which only a look-up resolves.
      PathInfo info;
      if (entry.kind == ListedKind::kUnknown) {
        if (IoStatus status = options_.attributes ? folder->LookUpNotFollowing(entry.name, info)
                                                  : folder->LookUp(entry.name, info);
            !status.ok()) {
          NoteInTurn(child, IssueKind::kCannotLookUp, status.reason);
          continue;
        }
      } else {
        info.kind = EntryKindOf(entry.kind);
      }
      PackEntry(Place{folder, entry.name}, std::move(child), std::move(child_stored), info, child_utf8);
    }
  }

  // What a listing's kind (not kUnknown) means to PackEntry.
  static EntryKind EntryKindOf(ListedKind kind) {
    switch (kind) {
      case ListedKind::kFile: return EntryKind::kFile;
      case ListedKind::kFolder: return EntryKind::kFolder;
      case ListedKind::kOther:
      case ListedKind::kUnknown: break;
    }
    return EntryKind::kOther;
  }

  // Reads the link at `place` and queues its step: the link itself, its
  // target as it stands, whether that is a folder.
  void QueueLink(const Place& place, const std::string& path, const std::string& stored, const PathInfo& info,
                 bool utf8) {
    std::string target;
    if (IoStatus status = place.folder ? place.folder->ReadLink(place.name, target) : fs_.ReadLink(place.name, target);
        !status.ok()) {
      NoteInTurn(path, IssueKind::kCannotLookUp, status.reason);
      return;
    }
    const std::optional<std::string> stored_target = StoredLinkTargetFromHost(target);
    if (!stored_target || stored_target->empty() || stored_target->size() > kMaxLinkTargetBytes ||
        stored_target->find('\0') != std::string::npos) {
      NoteInTurn(path, IssueKind::kLinkNotStorable);
      return;
    }
    Step step = EntryStep(Step::Kind::kLink, place, path, stored, utf8);
    step.info = info;
    step.target = *stored_target;
    PathInfo followed;
    step.to_folder = LookUp(place, followed).ok() && followed.kind == EntryKind::kFolder;
    Emit(std::move(step));
  }

  // Queues the file at `place` with the read-ahead, and its step.
  void QueueFile(const Place& place, std::string path, std::string stored, bool utf8) {
    Step step = EntryStep(Step::Kind::kFile, place, std::move(path), std::move(stored), utf8);
    step.file = read_ahead_->Queue(place.folder, place.name);
    Emit(std::move(step));
  }

  // Writes the file record of a queued file: its head once the file is
  // open, then exactly the size the open file declared.
  void WriteFile(const Step& step) {
    ReadAheadResult read = read_ahead_->Wait(*step.file);
    if (!read.open_status.ok()) {
      Note(step.path, IssueKind::kCannotOpen, read.open_status.reason, 0, ObstacleOf(read.open_status));
      return;
    }
    if (IsTheArchive(read.info.identity)) {
      if (!archive_reported_) Note(archive_path_.empty() ? step.path : archive_path_, IssueKind::kIsTheArchive);
      archive_reported_ = true;
      return;
    }
    if (read.info.size > kMaxStoredFileSize) {
      Note(step.path, IssueKind::kFileTooLarge, {}, read.info.size);
      return;
    }
    if (observer_) observer_->OnEntry(step.path, false);
    const auto size = static_cast<std::uint32_t>(read.info.size);
    if (!WriteAttributesOf(read.info, step.utf8_name)) return;
    if (!Check(records_.WriteFileHead(step.stored, size))) return;
    ++report_.files;
    NoteItemName(step);

    std::uint64_t owed = size;
    if (read.file) {
      if (!ReadInto(*read.file, owed, read.end)) return;
    } else {
      const bool written = Check(records_.WriteFileData(read.piece.data()));
      owed -= read.piece.size;
      if (observer_ && read.piece.size > 0) observer_->OnData(read.piece.size);
      read_ahead_->GiveBack(std::move(read.piece));
      if (!written) return;
    }
    if (!read.end.status.ok()) {
      Note(step.path, IssueKind::kReadFailed, read.end.status.reason, size - owed, ObstacleOf(read.end.status));
    } else if (read.end.grew) {
      Note(step.path, IssueKind::kGrew, {}, size);
    } else if (owed > 0) {
      Note(step.path, IssueKind::kShrank, {}, size - owed);
    }
    report_.data_bytes += size - owed;
    PadWithZeros(owed);
  }

  // Reads the open `file` straight into the archive's blocks until `owed`
  // bytes are stored or it ends, then proves its end: each read asks for
  // one byte more than is owed, and getting it means the file grew. Sets
  // `end`; false when the run stopped.
  bool ReadInto(ReadableFile& file, std::uint64_t& owed, ReadEnd& end) {
    for (;;) {
      if (Stopped()) return false;
      const std::span<std::uint8_t> room = records_.BorrowData();
      if (room.empty()) return Check(records_.CommitData(0));  // the container failed
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), owed + 1));
      std::size_t got = 0;
      end.status = file.Read(room.first(want), got);
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got, owed));
      if (!Check(records_.CommitData(take))) return false;
      if (observer_ && take > 0) observer_->OnData(take);
      owed -= take;
      end.grew = end.status.ok() && got > take;
      if (!end.status.ok() || end.grew || got < want) return true;
    }
  }

  // Fills the rest of a file record whose file ended early.
  void PadWithZeros(std::uint64_t owed) {
    while (owed > 0 && !Stopped()) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, owed));
      if (!Check(records_.WriteFileData({kZeros, n}))) return;
      owed -= n;
    }
  }

  const PackOptions& options_;
  FileSystem& fs_;
  JobObserver* observer_;
  Exclusions exclusions_;
  RecordWriter records_;
  PackReport& report_;
  FileReadAhead* read_ahead_ = nullptr;  // while PackAll runs
  std::deque<Step> steps_;               // met by the walk, not yet carried out, oldest first
  std::size_t files_ahead_ = 0;          // kFile steps among them
  std::vector<FileIdentity> archive_identities_;
  std::string archive_path_;
  bool archive_reported_ = false;
  std::vector<FileIdentity> walk_path_;  // the folders being walked, outermost first
  std::size_t item_root_ = 0;            // bytes of the walked item's path before its base name
  // The stored names of the items written so far (folded where case is
  // ignored); true once reported as repeated.
  std::unordered_map<std::string, bool> item_names_;
  WalkedFolders walked_;                 // every folder of the item being packed
  bool failed_ = false;
};

// Removes the temporary archive unless it was renamed into place, also when
// an exception (out of memory) leaves PackItems early.
class TemporaryArchive {
 public:
  TemporaryArchive(FileSystem& fs, std::string path, std::unique_ptr<WritableFile> file)
      : fs_(fs), path_(std::move(path)), file_(std::move(file)) {}
  ~TemporaryArchive() { Discard(); }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;

  WritableFile& file() { return *file_; }
  const std::string& path() const { return path_; }

  // Closes and removes the file unless it was committed; once only.
  IoStatus Discard() {
    if (committed_) return IoStatus::Ok();
    committed_ = true;
    file_.reset();
    return fs_.RemoveFile(path_);
  }
  // Gives the file the access of what stands at `final_path`, flushes and
  // closes it, then puts it there.
  IoStatus Commit(const std::string& final_path) {
    IoStatus status = file_->TakeAccessOf(final_path);
    if (status.ok()) status = file_->Flush();
    if (status.ok()) status = file_->Close();
    if (status.ok()) status = fs_.Rename(path_, final_path);
    committed_ = status.ok();
    return status;
  }

 private:
  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<WritableFile> file_;
  bool committed_ = false;
};

// Packs into the device or pipe `stream` found at `archive_path`.
PackReport PackItemsIntoStream(const std::vector<std::string>& items, const std::string& archive_path,
                               WritableFile& stream, const PackOptions& options) {
  PackReport report = PackItemsToFile(items, stream, options);
  if (IoStatus closed = stream.Close(); report.written && !closed.ok()) {
    report.written = false;
    report.failure = closed;
  }
  if (!report.written) report.failure_path = archive_path;
  return report;
}

// Packs into a temporary file beside `file_path` (the file that
// `archive_path` names, links followed) and renames it over that file.
PackReport PackItemsReplacing(const std::vector<std::string>& items, const std::string& archive_path,
                              const std::string& file_path, const PackOptions& options) {
  FileSystem& fs = FileSystemOf(options);
  PackReport report;
  report.failure_path = archive_path;
  fs.RemoveStaleTemporaries(file_path);
  std::string temp_path;
  std::unique_ptr<WritableFile> out;
  if (IoStatus status = fs.CreateTemporaryBeside(file_path, temp_path, out); !status.ok()) {
    report.failure = status;
    return report;
  }
  TemporaryArchive temporary(fs, temp_path, std::move(out));

  bool packed = false;
  {
    // The compressor, and the run that writes into it, end before the file is committed.
    std::unique_ptr<ContainerWriter> container = MakeGzipContainerWriter(temporary.file(), options.threads, options.level);
    PackRun run(options, *container, report);
    run.ExcludeArchive(temporary.file().Identity(), archive_path);
    // The archive being replaced is as much the archive as the new one.
    if (PathInfo existing; fs.LookUp(file_path, existing).ok() && existing.kind == EntryKind::kFile) {
      run.ExcludeArchive(existing.identity, archive_path);
    }
    packed = run.PackAll(items);
  }
  if (packed) {
    if (IoStatus status = temporary.Commit(file_path); !status.ok()) report.failure = status;
  }
  if (!packed || !report.failure.ok()) {
    // A temporary file that stays behind is the user's to remove: name it.
    if (IoStatus removal = temporary.Discard(); !removal.ok()) {
      report.partial_archive = temporary.path();
      report.partial_removal = std::move(removal);
    }
    return report;
  }
  report.failure_path.clear();
  report.written = true;
  return report;
}

}  // namespace

int BaseName(std::string_view path, std::string& out) {
  if (std::none_of(path.begin(), path.end(), IsHostSeparator)) return -1;
  out = HostBaseName(path);
  return 0;
}

PackReport PackItemsToFile(const std::vector<std::string>& items, WritableFile& out, const PackOptions& options) {
  PackReport report;
  std::unique_ptr<ContainerWriter> container = MakeGzipContainerWriter(out, options.threads, options.level);
  PackRun run(options, *container, report);
  run.ExcludeArchive(out.Identity(), {});
  report.written = run.PackAll(items);
  return report;
}

PackReport PackItems(const std::vector<std::string>& items, const std::string& archive_path,
                     const PackOptions& options) {
  ArchiveDestination destination;
  if (IoStatus status = FileSystemOf(options).OpenArchiveDestination(archive_path, destination); !status.ok()) {
    PackReport report;
    report.failure = status;
    report.failure_path = archive_path;
    return report;
  }
  if (destination.stream) return PackItemsIntoStream(items, archive_path, *destination.stream, options);
  return PackItemsReplacing(items, archive_path, destination.file_path, options);
}

}  // namespace qvn
