// MemoryFileSystem: a FileSystem held in memory, for tests that need a fixed
// listing order or a failure on cue: a folder that cannot be listed, a file
// that cannot be opened, changes size while read, or fails mid-read, and an
// output file that fails after so many bytes (a full disk). Calls may come
// from several threads at once (the packer reads ahead).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qvn::test {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Adds a folder or a file; parents must exist. Children list in the order added.
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, std::string content);
  // A FIFO, device or the like.
  void AddSpecial(const std::string& path);
  // A symbolic link at `path` to the absolute path `target`. Calls that
  // follow links follow it when it is the last component of their path.
  void AddLink(const std::string& path, const std::string& target);
  // A second name `path` for the file `existing`.
  void AddHardLink(const std::string& path, const std::string& existing);
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  // Every path, sorted.
  std::vector<std::string> Paths() const;

  // Faults, each keyed by path.
  std::set<std::string> unlistable;
  std::set<std::string> unopenable;
  // Called once a file is opened for reading, to change what reads deliver.
  std::function<void(const std::string& path, std::string& content)> on_open;
  // Reads of this file fail once this many bytes have been delivered.
  std::map<std::string, std::size_t> read_fails_after;
  // A write that would take any one file written past this many bytes fails
  // as write_failure says ("no space"): a limit on each file's size, not on
  // the disk's total.
  std::size_t per_file_write_limit = SIZE_MAX;
  IoStatus write_failure = IoStatus::Error(IoErrorKind::kNoSpace, "no space left on device");
  // Folders in which nothing new can be made: a read-only folder.
  std::set<std::string> uncreatable;
  // Files and folders the Folder calls may still create; after that their
  // creations fail for want of space (a file system out of inodes).
  std::size_t creations_left = SIZE_MAX;
  // Called after each write to a file, outside the lock, with its size: a
  // slow disk, say. Set before any file is created.
  std::function<void(std::size_t bytes)> on_write;
  // Called once a folder is made, by a FileSystem or a Folder call, with its
  // path, under the lock (which the calls here take again freely): another
  // process acting in between, say.
  std::function<void(const std::string& path)> on_folder_made;
  // Puts a symbolic link to `target` where `path` stands, in its place in its folder.
  void ReplaceWithLink(const std::string& path, const std::string& target);
  bool fail_rename = false;
  // Sizes to report instead of the content's, as for a file too big to hold here.
  std::map<std::string, std::uint64_t> reported_size;

  IoStatus LookUp(const std::string& path, PathInfo& info) override;
  IoStatus ListFolder(const std::string& path, std::vector<std::string>& names) override;
  IoStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file, PathInfo& info) override;
  IoStatus OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) override;
  IoStatus CreateFolder(const std::string& path) override;
  // A special at `path` is a device: the archive goes into its content.
  IoStatus OpenArchiveDestination(const std::string& path, ArchiveDestination& destination) override;
  IoStatus CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                 std::unique_ptr<WritableFile>& file) override;
  // No process is ever killed here: nothing to remove.
  void RemoveStaleTemporaries(const std::string&) override {}
  IoStatus Rename(const std::string& from, const std::string& to) override;
  IoStatus RemoveFile(const std::string& path) override;
  IoStatus CurrentFolder(std::string& path) override;

  // The calls of a Folder that do not follow links, by path.
  IoStatus LookUpNotFollowing(const std::string& path, PathInfo& info);
  IoStatus OpenFolderNotFollowing(const std::string& path, std::unique_ptr<Folder>& folder);
  IoStatus CreateNewFile(const std::string& path, std::unique_ptr<WritableFile>& file);
  IoStatus CreateFolderOnly(const std::string& path);
  IoStatus RemoveFileOnly(const std::string& path);

  struct Node {
    EntryKind kind = EntryKind::kFile;
    std::string content;
    std::vector<std::string> children;
    std::uint64_t id = 0;
    std::string link_target;  // EntryKind::kLink only
  };

 private:
  Node* Find(const std::string& path);
  const Node* Find(const std::string& path) const;
  // The node at `path`, a link there followed; `resolved` is its path. Null when none.
  const Node* Follow(const std::string& path, std::string& resolved) const;
  IoStatus Describe(const Node& node, const std::string& path, PathInfo& info) const;
  IoStatus AddNode(const std::string& path, Node node);
  // Why a Folder call may not create `path`, when it may not; Ok when
  // something stands there already (AddNode tells that).
  IoStatus CreationRefusal(const std::string& path);

  // Held by every call and by writes to a file, so readers ahead of the
  // packer never see a file's content change under them.
  std::shared_ptr<std::recursive_mutex> mutex_ = std::make_shared<std::recursive_mutex>();
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::uint64_t next_id_ = 1;
  unsigned temp_counter_ = 0;
};

// The root folder that MemoryFileSystem starts with, as a host path.
std::string MemoryRoot();

// `relative`, written with '/', as a host path below MemoryRoot().
std::string MemoryPath(std::string relative);

}  // namespace qvn::test
