#include "extract/extractor.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/extraction_folder.h"
#include "extract/file_writers.h"
#include "index/indexing_visitor.h"
#include "select/records_of_members.h"

namespace qvn {
namespace {

// Files up to this size are handed to a writer whole, with their ending,
// in one step; larger ones stream to their writer piece by piece.
constexpr std::size_t kHandedOverWholeUpTo = 1u << 20;

// Writer threads when the caller names no number.
constexpr unsigned kDefaultWriters = 4;

// The parsing thread's side: names are tested, folders created and every
// file's folder opened here, in stream order; files go to the writers.
// Issues reach the report in stream order whatever the writers' timing: an
// issue waits behind every file record before it that is not yet done. A
// record whose name, or a folder above it, is that of a file still being
// written waits for that file first, so the later of two records of one
// name wins and a folder is never looked for before the file of that name
// is made.
class ExtractingVisitor final : public RecordVisitor {
 public:
  ExtractingVisitor(ExtractionFolder& folder, FileWriters& writers, JobObserver* observer, ExtractReport& report,
                    bool attributes, ReplaceRules rules)
      : folder_(folder),
        writers_(writers),
        observer_(observer),
        report_(report),
        attributes_(attributes),
        rules_(std::move(rules)) {}

  bool WantsAttributes() const override { return attributes_; }

  // A file or link record that could not be placed: counted in the held
  // folder's issue when it lies below it, its own issue otherwise.
  void NoteNotPlaced(const std::string& relative, const std::string& comparable, Refusal refusal) {
    if (BelowHeld(comparable)) {
      ++held_->number;
    } else {
      Note(PathIssue{relative, refusal.kind, std::move(refusal.detail), 0, NameRefusal::kNone, refusal.obstacle});
    }
  }

  // What every record does first: its names, the held refusal and the
  // folders it has left settled. False when it is refused, or the run stopped.
  bool Begin(const RecordEvent& record, std::string& relative, std::string& comparable) {
    if (writers_.halt().set()) return false;
    relative = HostPathFromStoredName(record.name);
    comparable = ComparableName(relative);
    if (!BelowHeld(comparable)) ReleaseHeld();
    StampFoldersLeft(comparable);
    return !Refused(record, relative);
  }

  void OnFolder(const RecordEvent& record) override {
    std::string relative, comparable;
    if (!Begin(record, relative, comparable)) return;
    if (observer_) observer_->OnEntry(relative, true);
    AwaitFilesOnTheWay(comparable);
    if (auto refusal = folder_.CreateFolder(relative)) {
      if (const std::optional<IssueKind> stop = StoppingKind(*refusal)) {
        writers_.halt().Set(*stop, refusal->detail, writers_.next_sequence());
        Note(PathIssue{relative, *stop, std::move(refusal->detail), 0, NameRefusal::kNone});
      } else if (BelowHeld(comparable)) {
        ++held_->number;
      } else {
        held_ = PathIssue{relative, refusal->kind, std::move(refusal->detail), 0, NameRefusal::kNone,
                          refusal->obstacle};
        held_name_ = comparable;
      }
    } else {
      ++report_.folders;
      if (record.has_attributes) KeepFolderStamp(relative, comparable, StampOf(record.attributes));
    }
  }

  void OnFileHead(const RecordEvent& record) override {
    std::string relative, comparable;
    if (!Begin(record, relative, comparable)) return;
    if (observer_) observer_->OnEntry(relative, false);
    AwaitFilesOnTheWay(comparable);
    std::shared_ptr<Folder> parent;
    std::string name;
    if (auto refusal = folder_.FolderOfFile(relative, parent, name)) {
      NoteNotPlaced(relative, comparable, std::move(*refusal));
      return;
    }
    const bool in_extraction_folder = folder_.IsExtractionFolder(parent.get());
    pending_ = std::make_unique<FileJob>(std::move(parent), std::move(name), relative, record.size,
                                         in_extraction_folder);
    if (record.has_attributes) pending_->SetStamp(StampOf(record.attributes));
    pending_name_ = comparable;
    pending_data_.clear();
    pending_bytes_ = 0;
  }

  void OnFileData(std::span<const std::uint8_t> data) override {
    if (observer_) observer_->OnData(data.size());
    if (streaming_) {
      writers_.Feed(*streaming_, data);
    } else if (pending_ && pending_bytes_ + data.size() <= kHandedOverWholeUpTo) {
      writers_.Gather(data, pending_data_);
      pending_bytes_ += data.size();
    } else if (pending_) {
      streaming_ = HandOver(FileEnding::kNotYet);
      writers_.Feed(*streaming_, data);
    }
  }

  // A link is made on this thread, in stream order, as a folder is: the
  // records after it find it there, and refuse to be placed through it.
  void OnLink(const RecordEvent& record) override {
    std::string relative, comparable;
    if (!Begin(record, relative, comparable)) return;
    if (record.link_refusal != LinkRefusal::kNone) {
      const IssueKind kind = record.link_refusal == LinkRefusal::kAbsolute       ? IssueKind::kLinkAbsolute
                             : record.link_refusal == LinkRefusal::kLeavesFolder ? IssueKind::kLinkLeavesFolder
                                                                                 : IssueKind::kLinkHoldsNul;
      Note(PathIssue{relative, kind, {}, 0, NameRefusal::kNone});
      return;
    }
    if (observer_) observer_->OnEntry(relative, false);
    AwaitFilesOnTheWay(comparable);
    std::shared_ptr<Folder> parent;
    std::string name;
    std::optional<Refusal> refusal = folder_.FolderOfFile(relative, parent, name);
    if (!refusal) {
      refusal = CreateExtractedLink(*parent, name, relative, HostLinkTargetFromStored(record.link_target),
                                    record.attributes.link_to_folder, rules_);
    }
    if (refusal) {
      NoteNotPlaced(relative, comparable, std::move(*refusal));
      return;
    }
    ++report_.links;
    if (IoStatus status = parent->StampLink(name, StampOf(record.attributes)); !status.ok()) {
      Note(PathIssue{relative, IssueKind::kCannotStamp, status.reason, 0, NameRefusal::kNone});
    }
  }

  void OnFileEnd() override { EndFile(FileEnding::kEnded); }
  void OnFileCut() override { EndFile(FileEnding::kCut); }
  void OnFileAbandoned() override { EndFile(FileEnding::kAbandoned); }

  // A file or folder failed in a way every later record would: the read stops.
  bool Stopped() const override { return writers_.halt().set(); }

  // Waits for every file handed over; the report is then whole.
  void Finish() {
    ReleaseHeld();
    StampFoldersLeft({});
    while (!waiting_.empty()) {
      if (waiting_.front().task) writers_.Wait(*waiting_.front().task);
      Drain();
    }
    StampLeftFolders();
    if (report_.stopped) {
      // Told last, with the whole run's count: nothing after it is reported.
      report_.stop.number = report_.files;
      if (observer_) observer_->OnIssue(report_.stop);
      report_.issues.Add(report_.stop);
    }
  }

 private:
  // An issue, or a file whose issues are not all known yet, in stream order.
  struct Waiting {
    std::shared_ptr<FileTask> task;
    std::string name;  // the task's comparable name
    PathIssue issue;
  };

  void EndFile(FileEnding ending) {
    if (streaming_) {
      writers_.Finish(*streaming_, ending);
      streaming_.reset();
    } else if (pending_) {
      HandOver(ending);
    }
  }

  std::shared_ptr<FileTask> HandOver(FileEnding ending) {
    std::shared_ptr<FileTask> task = writers_.Start(std::move(pending_), std::move(pending_data_), ending);
    pending_data_ = {};
    in_progress_[pending_name_] = task;
    waiting_.push_back(Waiting{task, pending_name_, {}});
    Drain();
    return task;
  }

  static ItemStamp StampOf(const RecordAttributes& attributes) {
    ItemStamp stamp;
    stamp.has_time = attributes.has_time;
    stamp.seconds = attributes.modified.seconds;
    stamp.nanoseconds = attributes.modified.nanoseconds;
    stamp.has_permissions = attributes.has_permissions;
    stamp.permissions = attributes.permissions & kPermissionBits;
    return stamp;
  }

  // A folder whose time and permissions are set once the stream leaves it.
  struct FolderStamp {
    std::string relative;
    std::string comparable;
    ItemStamp stamp;
    std::uint64_t left_at = 0;  // the first job started once the stream left it
  };

  // Keeps the stamp of the folder just made at `relative`. The folders
  // kept are the chain of those the stream is inside, so they are at most
  // as many as a name has components.
  void KeepFolderStamp(const std::string& relative, const std::string& comparable, const ItemStamp& stamp) {
    if (!stamp.has_time && !stamp.has_permissions) return;
    folder_stamps_.push_back(FolderStamp{relative, comparable, stamp});
  }

  // Hands on, innermost first, the kept folders that `comparable` is not
  // inside (all of them for an empty name): the stream has left them. Each
  // is stamped once the files started inside it are written, since their
  // creation changes its time (StampLeftFolders); the parsing goes on
  // meanwhile, so the writers keep working on several folders.
  void StampFoldersLeft(const std::string& comparable) {
    while (!folder_stamps_.empty()) {
      FolderStamp& top = folder_stamps_.back();
      const bool inside = !comparable.empty() && comparable.size() > top.comparable.size() &&
                          comparable[top.comparable.size()] == '/' &&
                          comparable.compare(0, top.comparable.size(), top.comparable) == 0;
      if (inside) break;
      top.left_at = writers_.next_sequence();
      left_folders_.push_back(std::move(top));
      folder_stamps_.pop_back();
    }
    StampLeftFolders();
    // Bounded: past so many, the oldest waits for its files.
    while (left_folders_.size() > kLeftFoldersHeld) {
      for (const Waiting& waiting : waiting_) {
        if (waiting.task) {
          writers_.Wait(*waiting.task);
          break;
        }
      }
      Drain();
    }
  }

  // Stamps the folders left whose files are all written: every job started
  // before the stream left them is drained. Oldest first.
  void StampLeftFolders() {
    std::uint64_t first_not_drained = UINT64_MAX;
    for (const Waiting& waiting : waiting_) {
      if (waiting.task) {
        first_not_drained = waiting.task->job().sequence;
        break;
      }
    }
    while (!left_folders_.empty() && left_folders_.front().left_at <= first_not_drained) {
      const FolderStamp& left = left_folders_.front();
      std::shared_ptr<Folder> made;
      std::optional<Refusal> refusal = folder_.OpenMadeFolder(left.relative, made);
      if (refusal) {
        Note(PathIssue{left.relative, IssueKind::kCannotStamp, std::move(refusal->detail), 0, NameRefusal::kNone,
                       refusal->obstacle});
      } else if (IoStatus status = made->StampSelf(left.stamp); !status.ok()) {
        Note(PathIssue{left.relative, IssueKind::kCannotStamp, status.reason, 0, NameRefusal::kNone});
      }
      left_folders_.pop_front();
    }
  }

  // Waits for the files being written under `comparable` or any folder above it.
  void AwaitFilesOnTheWay(const std::string& comparable) {
    if (in_progress_.empty()) return;
    for (std::size_t end = comparable.find('/');; end = comparable.find('/', end + 1)) {
      const std::string_view on_the_way = std::string_view(comparable).substr(0, end);
      if (auto it = in_progress_.find(on_the_way); it != in_progress_.end()) writers_.Wait(*it->second);
      if (end == std::string::npos) break;
    }
    Drain();
  }

  // Moves into the report what is known, up to the first file not done.
  void Drain() {
    while (!waiting_.empty()) {
      Waiting& front = waiting_.front();
      if (!front.task) {
        Emit(std::move(front.issue));
      } else if (writers_.Done(*front.task)) {
        FileJob& job = front.task->job();
        for (PathIssue& issue : job.TakeIssues()) Emit(std::move(issue));
        if (job.whole()) {
          ++report_.files;
          report_.data_bytes += job.written();
        }
        if (auto it = in_progress_.find(front.name); it != in_progress_.end() && it->second == front.task) {
          in_progress_.erase(it);
        }
      } else {
        break;
      }
      waiting_.pop_front();
    }
    StampLeftFolders();
  }

  void Note(PathIssue issue) {
    if (waiting_.empty()) {
      Emit(std::move(issue));
    } else {
      waiting_.push_back(Waiting{nullptr, {}, std::move(issue)});
    }
  }

  // Whether `comparable` names something below the held folder.
  bool BelowHeld(const std::string& comparable) const {
    return held_ && comparable.size() > held_name_.size() && comparable[held_name_.size()] == '/' &&
           comparable.compare(0, held_name_.size(), held_name_) == 0;
  }

  // Reports the held folder's refusal, with the count of records below it.
  void ReleaseHeld() {
    if (!held_) return;
    Note(std::move(*held_));
    held_.reset();
  }

  // Tells the observer of `issue` and adds it to the report, unless the run
  // stopped at an earlier record: past the stop nothing is reported. The
  // stop itself waits for Finish, which knows how many files were written.
  void Emit(PathIssue issue) {
    if (report_.stopped) return;
    if (issue.kind == IssueKind::kStoppedNoSpace || issue.kind == IssueKind::kStoppedFolderRefuses) {
      report_.stop = std::move(issue);
      report_.stopped = true;
      return;
    }
    if (observer_) observer_->OnIssue(issue);
    report_.issues.Add(std::move(issue));
  }

  bool Refused(const RecordEvent& record, const std::string& relative) {
    if (record.refusal == NameRefusal::kNone) return false;
    Note(PathIssue{relative, IssueKind::kRefusedName, {}, 0, record.refusal});
    return true;
  }

  ExtractionFolder& folder_;
  FileWriters& writers_;
  JobObserver* observer_;
  ExtractReport& report_;
  // The current file record, until it is handed over whole or starts streaming.
  std::unique_ptr<FileJob> pending_;
  std::string pending_name_;
  std::vector<DataBlocks::Piece> pending_data_;  // its data gathered so far
  std::size_t pending_bytes_ = 0;
  std::shared_ptr<FileTask> streaming_;
  std::deque<Waiting> waiting_;
  // A refused folder record's issue, held back while the records below it
  // that fail too are counted in its number instead of reported one each;
  // reported at the first record that is not below it. Its comparable name.
  std::optional<PathIssue> held_;
  std::string held_name_;
  // Hashes a name as a std::string or a view of one, so lookups need no copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // By comparable name: the last file handed over under it that is not yet drained.
  std::unordered_map<std::string, std::shared_ptr<FileTask>, NameHash, std::equal_to<>> in_progress_;
  const bool attributes_;
  const ReplaceRules rules_;  // for links, which are made on this thread
  std::vector<FolderStamp> folder_stamps_;  // outermost first
  std::deque<FolderStamp> left_folders_;    // left by the stream, not yet stamped; oldest first
  static constexpr std::size_t kLeftFoldersHeld = 4096;
};

}  // namespace

ExtractReport ExtractArchiveFrom(ReadableFile& archive, const std::string& folder, const ExtractOptions& options) {
  std::unique_ptr<Folder> root;
  PathInfo root_info;
  if (IoStatus status = FileSystemOf(options).OpenFolder(folder, root, root_info); !status.ok()) {
    ExtractReport report;
    report.opened = true;
    PathIssue issue{folder, IssueKind::kCannotOpenFolder, status.reason, 0, NameRefusal::kNone};
    if (options.observer) options.observer->OnIssue(issue);
    report.issues.Add(std::move(issue));
    return report;
  }
  return ExtractArchiveIntoFolder(archive, std::move(root), options);
}

ExtractReport ExtractArchiveIntoFolder(ReadableFile& archive, std::unique_ptr<Folder> root,
                                       const ExtractOptions& options) {
  ExtractReport report;
  report.opened = true;
  ExtractionFolder placement(std::move(root));
  ReplaceRules rules{archive.Identity(), options.keep_existing, {}};
  // The writers ask one at a time; the lock outlives them.
  std::mutex asking;
  if (options.replace_existing) {
    rules.replace = [&asking, &ask = options.replace_existing](const std::string& relative) {
      const std::lock_guard lock(asking);
      return ask(relative);
    };
  }
  FileWriters writers(options.writers != 0 ? options.writers : kDefaultWriters, rules);
  ExtractingVisitor visitor(placement, writers, options.observer, report, options.attributes, rules);
  // Every record is indexed before the selection looks at it.
  RecordsOfMembers selected(options.members, visitor, true);
  if (options.index == nullptr) {
    report.read = ReadArchive(archive, selected.visitor(), options);
  } else {
    IndexingVisitor indexing(*options.index, &selected.visitor());
    report.read = ReadArchive(archive, indexing, options);
  }
  report.unmatched = selected.Unmatched();
  visitor.Finish();
  return report;
}

ExtractReport ExtractArchiveInto(const std::string& archive_path, const std::string& folder,
                                 const ExtractOptions& options) {
  std::unique_ptr<ReadableFile> archive;
  PathInfo info;
  if (IoStatus status = FileSystemOf(options).OpenForReading(archive_path, archive, info); !status.ok()) {
    ExtractReport report;
    report.open_failure = status;
    return report;
  }
  return ExtractArchiveFrom(*archive, folder, options);
}

int ExtractArchive(const std::string& archive_path) {
  const ExtractReport report = ExtractArchiveInto(archive_path, ".");
  return report.opened && report.read.intact() ? 0 : -1;
}

}  // namespace qvn
