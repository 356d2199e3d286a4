#include "pack/packer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "container/container_writer.h"
#include "format/record_format.h"
#include "pack/record_writer.h"

namespace qvn {
namespace {

constexpr std::size_t kReadChunk = 1024 * 1024;

// `path` without trailing separators, unless that would leave nothing but a root.
std::string WithoutTrailingSeparators(const std::string& path) {
  std::size_t end = path.size();
  const std::size_t root = HostRootLength(path);
  while (end > root && IsHostSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// One run of the packer: the state that PackItems, PackFolder and
// PackFileData share while one archive is written.
class PackRun {
 public:
  PackRun(const PackOptions& options, ContainerWriter& container, PackReport& report)
      : options_(options),
        fs_(FileSystemOf(options)),
        observer_(options.observer),
        records_(container),
        report_(report),
        buffer_(kReadChunk) {}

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
    for (std::size_t i = 0; i < items.size() && !Stopped(); ++i) {
      if (observer_) observer_->OnPackItem(static_cast<std::uint32_t>(i));
      PackItem(WithoutTrailingSeparators(items[i]));
    }
    if (!Stopped()) Check(records_.WriteEndAndFinish());
    return !failed_ && !report_.cancelled;
  }

 private:
  void Note(const std::string& path, IssueKind kind, std::string detail = {}, std::uint64_t number = 0) {
    report_.issues.push_back(PathIssue{path, kind, std::move(detail), number, NameRefusal::kNone});
    if (observer_) observer_->OnIssue(report_.issues.back());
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

  // Whether `stored` fits a name field; notes the path when it does not.
  bool Storable(const std::string& path, const std::string& stored) {
    if (stored.size() > kMaxStoredNameLength) {
      Note(path, IssueKind::kNameTooLong, {}, stored.size());
      return false;
    }
    return true;
  }

  void PackItem(const std::string& path) {
    PathInfo info;
    if (IoStatus status = fs_.LookUp(path, info); !status.ok()) {
      Note(path, IssueKind::kCannotLookUp, status.reason);
      return;
    }
    std::string base;
    if (BaseName(path, base) != 0) base = path;
    if (base.empty() || base == "." || base == "..") {
      Note(path, IssueKind::kHasNoName);
      return;
    }
    if (!IsStorableHostName(base)) {
      Note(path, IssueKind::kNameHasBackslash);
      return;
    }
    const std::optional<std::string> stored = StoredNameFromHostPath(base);
    if (!stored) {
      Note(path, IssueKind::kNameNotInCodePage);
      return;
    }
    // Every stored name of this item begins with its base name: one the
    // extractor would refuse ("c:notes" on POSIX) would make the item unusable.
    if (TestStoredName(*stored) != NameRefusal::kNone) {
      Note(path, IssueKind::kNameLooksLikeDrive);
      return;
    }
    if (!Storable(path, *stored)) return;
    PackEntry(Place{nullptr, path}, path, *stored, info);
  }

  // Where an entry stands: `name` inside `folder`, or the path `name` when
  // `folder` is null (a dropped item).
  struct Place {
    Folder* folder;
    const std::string& name;
  };

  // Packs one looked-up file or folder under `stored`.
  void PackEntry(const Place& place, const std::string& path, const std::string& stored, const PathInfo& info) {
    switch (info.kind) {
      case EntryKind::kFolder:
        PackFolder(place, path, stored);
        return;
      case EntryKind::kFile:
        PackFileData(place, path, stored);
        return;
      case EntryKind::kBrokenLink:
        Note(path, IssueKind::kBrokenLink);
        return;
      case EntryKind::kOther:
      case EntryKind::kLink:  // only from a look-up that does not follow links
        Note(path, IssueKind::kNotRegular);
        return;
    }
  }

  // Looks up what stands at `place`, following links.
  IoStatus LookUp(const Place& place, PathInfo& info) {
    return place.folder ? place.folder->LookUp(place.name, info) : fs_.LookUp(place.name, info);
  }

  // Opens the folder at `place`, writes its record and the records of
  // everything inside it. A folder that cannot be opened is looked up
  // again, so that it keeps its record when it is one that cannot be listed.
  void PackFolder(const Place& place, const std::string& path, const std::string& stored) {
    std::unique_ptr<Folder> folder;
    PathInfo info;
    IoStatus opened = place.folder ? place.folder->OpenFolder(place.name, folder, info)
                                   : fs_.OpenFolder(place.name, folder, info);
    if (!opened.ok()) {
      if (IoStatus status = LookUp(place, info); !status.ok()) {
        Note(path, IssueKind::kCannotLookUp, status.reason);
        return;
      }
      if (info.kind != EntryKind::kFolder) {
        PackEntry(place, path, stored, info);
        return;
      }
    }
    const bool on_walk_path = std::any_of(walk_path_.begin(), walk_path_.end(),
                                          [&](const FileIdentity& id) { return id.SameAs(info.identity); });
    if (on_walk_path) {
      Note(path, IssueKind::kLinkLoop);
      return;
    }
    if (observer_) observer_->OnEntry(path, true);
    if (!Check(records_.WriteFolder(stored))) return;
    ++report_.folders;
    std::vector<FolderEntry> entries;
    if (IoStatus status = opened.ok() ? folder->List(entries) : opened; !status.ok()) {
      Note(path, IssueKind::kCannotList, status.reason);
      return;
    }
    walk_path_.push_back(info.identity);
    PackFolderEntries(*folder, entries, path, stored);
    walk_path_.pop_back();
  }

  // Writes the records of `entries`, listed in `folder` at `path`, stored
  // under `stored`.
  void PackFolderEntries(Folder& folder, const std::vector<FolderEntry>& entries, const std::string& path,
                         const std::string& stored) {
    for (const FolderEntry& entry : entries) {
      if (Stopped()) return;
      const std::string child = JoinHostPath(path, entry.name);
      if (!IsStorableHostName(entry.name)) {
        Note(child, IssueKind::kNameHasBackslash);
        continue;
      }
      const std::optional<std::string> name = StoredNameFromHostPath(entry.name);
      if (!name) {
        Note(child, IssueKind::kNameNotInCodePage);
        continue;
      }
      const std::string child_stored = stored + '\\' + *name;
      if (!Storable(child, child_stored)) continue;
      const Place place{&folder, entry.name};
      switch (entry.kind) {
        case ListedKind::kFile:
          PackFileData(place, child, child_stored);
          break;
        case ListedKind::kFolder:
          PackFolder(place, child, child_stored);
          break;
        case ListedKind::kOther:
          Note(child, IssueKind::kNotRegular);
          break;
        case ListedKind::kUnknown: {
          PathInfo info;
          if (IoStatus status = folder.LookUp(entry.name, info); !status.ok()) {
            Note(child, IssueKind::kCannotLookUp, status.reason);
            break;
          }
          PackEntry(place, child, child_stored, info);
          break;
        }
      }
    }
  }

  // Writes the file record of the file at `place`: its head once the file
  // is open, then exactly the size it declares.
  void PackFileData(const Place& place, const std::string& path, const std::string& stored) {
    std::unique_ptr<ReadableFile> file;
    PathInfo info;
    IoStatus opened = place.folder ? place.folder->OpenForReading(place.name, file, info)
                                   : fs_.OpenForReading(place.name, file, info);
    if (!opened.ok()) {
      Note(path, IssueKind::kCannotOpen, opened.reason);
      return;
    }
    for (const FileIdentity& archive : archive_identities_) {
      if (archive.SameAs(info.identity)) {
        if (!archive_reported_) Note(archive_path_.empty() ? path : archive_path_, IssueKind::kIsTheArchive);
        archive_reported_ = true;
        return;
      }
    }
    if (info.size > kMaxStoredFileSize) {
      Note(path, IssueKind::kFileTooLarge, {}, info.size);
      return;
    }
    if (observer_) observer_->OnEntry(path, false);
    const auto size = static_cast<std::uint32_t>(info.size);
    if (!Check(records_.WriteFileHead(stored, size))) return;
    ++report_.files;

    // Ask for one byte more than is owed: getting it means the file grew.
    std::uint64_t owed = size;
    for (;;) {
      if (Stopped()) return;
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), owed + 1));
      std::size_t got = 0;
      const IoStatus read = file->Read({buffer_.data(), want}, got);
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got, owed));
      if (!Check(records_.WriteFileData({buffer_.data(), take}))) return;
      if (observer_ && take > 0) observer_->OnData(take);
      owed -= take;
      if (!read.ok()) {
        Note(path, IssueKind::kReadFailed, read.reason, size - owed);
        break;
      }
      if (got > take) {
        Note(path, IssueKind::kGrew, {}, size);
        break;
      }
      if (got < want) {
        if (owed > 0) Note(path, IssueKind::kShrank, {}, size - owed);
        break;
      }
    }
    report_.data_bytes += size - owed;
    PadWithZeros(owed);
  }

  // Fills the rest of a file record whose file ended early.
  void PadWithZeros(std::uint64_t owed) {
    if (owed == 0) return;
    std::fill(buffer_.begin(), buffer_.end(), 0);
    while (owed > 0 && !Stopped()) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), owed));
      if (!Check(records_.WriteFileData({buffer_.data(), n}))) return;
      owed -= n;
    }
  }

  const PackOptions& options_;
  FileSystem& fs_;
  JobObserver* observer_;
  RecordWriter records_;
  PackReport& report_;
  std::vector<std::uint8_t> buffer_;
  std::vector<FileIdentity> archive_identities_;
  std::string archive_path_;
  bool archive_reported_ = false;
  std::vector<FileIdentity> walk_path_;  // the folders being walked, outermost first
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
  // Flushes and closes the file, then puts it at `final_path`.
  IoStatus Commit(const std::string& final_path) {
    IoStatus status = file_->Flush();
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

}  // namespace

int BaseName(std::string_view path, std::string& out) {
  if (std::none_of(path.begin(), path.end(), IsHostSeparator)) return -1;
  out = HostBaseName(path);
  return 0;
}

PackReport PackItemsToFile(const std::vector<std::string>& items, WritableFile& out, const PackOptions& options) {
  PackReport report;
  std::unique_ptr<ContainerWriter> container = MakeGzipContainerWriter(out, options.threads);
  PackRun run(options, *container, report);
  run.ExcludeArchive(out.Identity(), {});
  report.written = run.PackAll(items);
  return report;
}

PackReport PackItems(const std::vector<std::string>& items, const std::string& archive_path,
                     const PackOptions& options) {
  FileSystem& fs = FileSystemOf(options);
  PackReport report;
  report.failure_path = archive_path;
  std::string temp_path;
  std::unique_ptr<WritableFile> out;
  if (IoStatus status = fs.CreateTemporaryBeside(archive_path, temp_path, out); !status.ok()) {
    report.failure = status;
    return report;
  }
  TemporaryArchive temporary(fs, temp_path, std::move(out));

  bool packed = false;
  {
    // The compressor, and the run that writes into it, end before the file is committed.
    std::unique_ptr<ContainerWriter> container = MakeGzipContainerWriter(temporary.file(), options.threads);
    PackRun run(options, *container, report);
    run.ExcludeArchive(temporary.file().Identity(), archive_path);
    // The archive being replaced is as much the archive as the new one.
    if (PathInfo existing; fs.LookUp(archive_path, existing).ok() && existing.kind == EntryKind::kFile) {
      run.ExcludeArchive(existing.identity, archive_path);
    }
    packed = run.PackAll(items);
  }
  if (packed) {
    if (IoStatus status = temporary.Commit(archive_path); !status.ok()) report.failure = status;
  }
  if (!packed || !report.failure.ok()) {
    // A temporary file that stays behind is the user's to remove: name it.
    if (IoStatus removal = temporary.Discard(); !removal.ok()) {
      const std::string left = "the partial archive " + temporary.path() + " could not be removed (" +
                               removal.reason + ")";
      if (report.failure.ok()) {
        report.failure = IoStatus::Error(removal.kind, left);
      } else {
        report.failure.reason += "; " + left;
      }
    }
    return report;
  }
  report.failure_path.clear();
  report.written = true;
  return report;
}

}  // namespace qvn
