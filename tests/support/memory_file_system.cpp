/*
 * Keeps a whole file tree in memory and serves it through the file system interface, with switches
 * and hooks that make chosen operations fail or report what they do. Nodes are found in one map by
 * their full path, and a folder's node also lists its children's names, so adding or removing an
 * entry has to change both places. Readers get a copy of the content. Writers share the node and
 * the mutex with the tree, so what they write shows at once.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/path_folder.h"

namespace qvn::test {
namespace {

// The cut drops the last separator too, except where that would cut into the root: "/a/b" gives
// "/a", but "/a" gives "/", since the root's length is the lower bound. A path without a separator
// gives an empty string, which finds no node.
std::string ParentOf(const std::string& path) {
  std::size_t i = path.size();
  while (i > 0 && !IsHostSeparator(path[i - 1])) --i;
  if (i == 0) return {};
  const std::size_t root = HostRootLength(path);
  return path.substr(0, std::max(i - 1, root));
}

std::string NameOf(const std::string& path) {
  std::size_t i = path.size();
  while (i > 0 && !IsHostSeparator(path[i - 1])) --i;
  return path.substr(i);
}

// Reads from its own copy of the content, so later changes to the node don't reach an open reader.
// Reading past `fails_after_` bytes is an error.
class MemoryReadable final : public ReadableFile {
 public:
  MemoryReadable(std::string content, std::size_t fails_after, std::uint64_t id)
      : content_(std::move(content)), fails_after_(fails_after), id_(id) {}
  FileIdentity Identity() const override { return {1, id_, true}; }
  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    const std::size_t end = std::min(content_.size(), position_ + buffer.size());
    // With 10 bytes of content, `fails_after_` at 4 and a buffer of 8, the first read gives 4
    // bytes and an error, and the next gives none and the error again. With SIZE_MAX there is no
    // failure, and a count of 0 with Ok means the end.
    count = std::min(end, std::max(position_, fails_after_)) - position_;
    std::memcpy(buffer.data(), content_.data() + position_, count);
    position_ += count;
    if (position_ < end) return IoStatus::Error(IoErrorKind::kOther, "input/output error");
    return IoStatus::Ok();
  }

 private:
  std::string content_;
  std::size_t fails_after_;
  std::uint64_t id_;
  std::size_t position_ = 0;
};

// Shares ownership of the node, so a file that is renamed or removed while open can still be
// written. Limit, failure and hook are copies taken at creation: changing the file system's
// settings later doesn't affect a file already open.
class MemoryWritable final : public WritableFile {
 public:
  MemoryWritable(std::shared_ptr<MemoryFileSystem::Node> node, std::size_t fails_after, IoStatus failure,
                 std::shared_ptr<std::recursive_mutex> mutex, std::function<void(std::size_t)> on_write)
      : node_(std::move(node)),
        fails_after_(fails_after),
        failure_(std::move(failure)),
        mutex_(std::move(mutex)),
        on_write_(std::move(on_write)) {}
  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    {
      std::lock_guard<std::recursive_mutex> lock(*mutex_);
      if (closed_) return IoStatus::Error(IoErrorKind::kOther, "closed");
      // The limit is on the file's size after the write, and a write that would pass it is refused
      // whole: at a limit of 10 with 8 bytes present, 2 more fit but 3 add nothing.
      if (node_->content.size() + bytes.size() > fails_after_) return failure_;
      node_->content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // Called after the block has released the mutex, so a hook that waits here doesn't itself keep
    // other threads out of the file system.
    if (on_write_) on_write_(bytes.size());
    return IoStatus::Ok();
  }
  IoStatus Resize(std::uint64_t size) override {
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    // Growing pads with NULs and shrinking cuts the tail. Write appends, so the next bytes land
    // after the new end.
    node_->content.resize(size, '\0');
    return IoStatus::Ok();
  }
  IoStatus Flush() override { return IoStatus::Ok(); }
  IoStatus Close() override {
    closed_ = true;
    return IoStatus::Ok();
  }
  // The same form as a reader's identity and the one Describe gives, so two handles on one node
  // compare by its id, under whichever name it was opened.
  FileIdentity Identity() const override { return {1, node_->id, true}; }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;
  std::size_t fails_after_;
  IoStatus failure_;
  std::shared_ptr<std::recursive_mutex> mutex_;
  std::function<void(std::size_t)> on_write_;
  bool closed_ = false;
};

// A folder of a MemoryFileSystem, reached through its path.
class MemoryFolder final : public PathFolder {
 public:
  // Holds a reference and a path, not a node: `fs` must outlive the folder, and each call acts on
  // what stands at the path by then.
  MemoryFolder(MemoryFileSystem& fs, std::string path) : PathFolder(fs, std::move(path)), fs_(fs) {}

  IoStatus List(std::vector<FolderEntry>& entries) override {
    std::vector<std::string> names;
    if (IoStatus status = fs_.ListFolder(path(), names); !status.ok()) return status;
    entries.clear();
    for (const std::string& name : names) {
      // ListFolder adds these two as a host listing does; they have no nodes of their own.
      if (name == "." || name == "..") continue;
      PathInfo info;
      // LookUp follows links, so a link to a file is listed as a file. Broken links and special
      // entries end up as kOther.
      fs_.LookUp(PathOf(name), info);
      const ListedKind kind = info.kind == EntryKind::kFile     ? ListedKind::kFile
                              : info.kind == EntryKind::kFolder ? ListedKind::kFolder
                                                                : ListedKind::kOther;
      entries.push_back({name, kind});
    }
    return IoStatus::Ok();
  }
  IoStatus OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) override {
    return fs_.OpenFolderNotFollowing(PathOf(name), folder);
  }
  IoStatus LookUpNotFollowing(const std::string& name, PathInfo& info) override {
    return fs_.LookUpNotFollowing(PathOf(name), info);
  }
  // CreateFolderOnly, unlike CreateFolder, obeys `uncreatable` and `creations_left`.
  IoStatus CreateFolder(const std::string& name) override { return fs_.CreateFolderOnly(PathOf(name)); }
  IoStatus CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) override {
    return fs_.CreateNewFile(PathOf(name), file);
  }
  IoStatus RemoveFile(const std::string& name) override { return fs_.RemoveFileOnly(PathOf(name)); }

 private:
  MemoryFileSystem& fs_;
};

}  // namespace

std::string MemoryRoot() { return IsHostSeparator('\\') ? "C:\\" : "/"; }

// Lets a test write one spelling for both hosts: "a/b.txt" becomes "C:\a\b.txt" or "/a/b.txt". The
// root already ends in a separator, so `relative` should not start with one.
std::string MemoryPath(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', HostSeparator());
  return MemoryRoot() + relative;
}

MemoryFileSystem::MemoryFileSystem() {
  auto root = std::make_shared<Node>();
  root->kind = EntryKind::kFolder;
  root->id = next_id_++;
  // Entered directly, because AddNode demands a parent that is already there.
  nodes_[MemoryRoot()] = root;
}

// Matches the exact string: nothing is normalised and no link is followed, neither at the end of
// the path nor inside it.
MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& path) {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second.get();
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// The checks come before any change, so a refused call leaves the tree and the id counter as they
// were. The parent has to be a folder itself; a link to one is refused.
IoStatus MemoryFileSystem::AddNode(const std::string& path, Node node) {
  Node* parent = Find(ParentOf(path));
  if (parent == nullptr) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  if (parent->kind != EntryKind::kFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a directory");
  if (Find(path) != nullptr) return IoStatus::Error(IoErrorKind::kAlreadyExists, "file exists");
  node.id = next_id_++;
  parent->children.push_back(NameOf(path));
  nodes_[path] = std::make_shared<Node>(std::move(node));
  return IoStatus::Ok();
}

// The status of AddNode is dropped here and in the three adders below, so parents have to be added
// before their children.
void MemoryFileSystem::AddFolder(const std::string& path) {
  Node node;
  node.kind = EntryKind::kFolder;
  AddNode(path, std::move(node));
}

void MemoryFileSystem::AddFile(const std::string& path, std::string content) {
  Node node;
  node.content = std::move(content);
  AddNode(path, std::move(node));
}

void MemoryFileSystem::AddSpecial(const std::string& path) {
  Node node;
  node.kind = EntryKind::kOther;
  AddNode(path, std::move(node));
}

void MemoryFileSystem::AddLink(const std::string& path, const std::string& target) {
  Node node;
  node.kind = EntryKind::kLink;
  // The target is used as a key when followed, so it must be a full path. It need not exist: that
  // makes a broken link.
  node.link_target = target;
  AddNode(path, std::move(node));
}

// Both names point to one node, so they share content and id, and a write through one shows in the
// other. The parent folder and `existing` must already be there.
void MemoryFileSystem::AddHardLink(const std::string& path, const std::string& existing) {
  Find(ParentOf(path))->children.push_back(NameOf(path));
  nodes_[path] = nodes_.at(existing);
}

bool MemoryFileSystem::Exists(const std::string& path) const { return Find(path) != nullptr; }

std::string MemoryFileSystem::Content(const std::string& path) const {
  const Node* node = Find(path);
  return node ? node->content : std::string();
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : nodes_) paths.push_back(path);
  return paths;
}

// Follows a single step: if the target is a link too, that link's node is returned. The result is
// null both for a missing path and for a link whose target is missing.
const MemoryFileSystem::Node* MemoryFileSystem::Follow(const std::string& path, std::string& resolved) const {
  resolved = path;
  const Node* node = Find(path);
  if (node != nullptr && node->kind == EntryKind::kLink) {
    resolved = node->link_target;
    node = Find(resolved);
  }
  return node;
}

IoStatus MemoryFileSystem::Describe(const Node& node, const std::string& path, PathInfo& info) const {
  info = PathInfo{};
  info.kind = node.kind;
  info.size = node.content.size();
  // Looked up by the path the caller asked for, not the link's target, so a test can make a file
  // claim a size its content doesn't have.
  if (auto it = reported_size.find(path); it != reported_size.end()) info.size = it->second;
  info.identity = {1, node.id, true};
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::LookUp(const std::string& path, PathInfo& info) {
  // The mutex is recursive because methods call each other while holding it, as OpenForReading
  // does with this one.
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  std::string resolved;
  const Node* node = Follow(path, resolved);
  // Follow found nothing although the path has a node, so it is a link to nowhere. That counts as
  // a successful lookup, with its own kind.
  if (node == nullptr && Find(path) != nullptr) {
    info = PathInfo{};
    info.kind = EntryKind::kBrokenLink;
    return IoStatus::Ok();
  }
  if (node == nullptr) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  return Describe(*node, path, info);
}

IoStatus MemoryFileSystem::LookUpNotFollowing(const std::string& path, PathInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  const Node* node = Find(path);
  if (node == nullptr) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  return Describe(*node, path, info);
}

IoStatus MemoryFileSystem::OpenFolderNotFollowing(const std::string& path, std::unique_ptr<Folder>& folder) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  const Node* node = Find(path);
  if (node == nullptr) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  // Tested before the folder check, so that a caller can tell a link from other entries that
  // aren't folders.
  if (node->kind == EntryKind::kLink) return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link");
  if (node->kind != EntryKind::kFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a directory");
  folder = std::make_unique<MemoryFolder>(*this, path);
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::ListFolder(const std::string& path, std::vector<std::string>& names) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  const Node* node = Find(path);
  if (node == nullptr) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  if (unlistable.count(path)) return IoStatus::Error(IoErrorKind::kAccessDenied, "permission denied");
  names = {".", ".."};
  names.insert(names.end(), node->children.begin(), node->children.end());
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file,
                                          PathInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (IoStatus status = LookUp(path, info); !status.ok()) return status;
  if (unopenable.count(path)) return IoStatus::Error(IoErrorKind::kAccessDenied, "permission denied");
  // Also stops broken links and links to links, which LookUp reports as Ok, so `node` below is a
  // file and not null.
  if (info.kind != EntryKind::kFile) return IoStatus::Error(IoErrorKind::kOther, "not a regular file");
  std::string resolved;
  const Node* node = Follow(path, resolved);
  std::string content = node->content;
  // `info` was filled before this hook runs, so changes the hook makes to the tree are not
  // reflected in it.
  if (on_open) on_open(path, content);
  auto fails = read_fails_after.find(path);
  file = std::make_unique<MemoryReadable>(std::move(content), fails == read_fails_after.end() ? SIZE_MAX : fails->second,
                                          node->id);
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (IoStatus status = LookUp(path, info); !status.ok()) return status;
  if (info.kind != EntryKind::kFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a directory");
  std::string resolved;
  Follow(path, resolved);
  // Children are keyed under the real folder: with "/link" pointing to "/real", a file is found as
  // "/real/x", not "/link/x".
  folder = std::make_unique<MemoryFolder>(*this, resolved);
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::CreateFolder(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (const Node* node = Find(path)) {
    // An existing folder is reported as an error of its own kind, so the caller can choose to
    // accept it.
    return node->kind == EntryKind::kFolder ? IoStatus::Error(IoErrorKind::kAlreadyExists, "folder exists")
                                            : IoStatus::Error(IoErrorKind::kNotAFolder, "a file of that name exists");
  }
  Node node;
  node.kind = EntryKind::kFolder;
  IoStatus status = AddNode(path, std::move(node));
  // Runs with the node in place and the lock held, so on this thread the hook can already change
  // the new folder, for instance with ReplaceWithLink.
  if (status.ok() && on_folder_made) on_folder_made(path);
  return status;
}

// Swaps the map entry and leaves the parent's list alone, so `path` must already exist. The new id
// changes the identity seen there. Entries below a replaced folder keep their old keys.
void MemoryFileSystem::ReplaceWithLink(const std::string& path, const std::string& target) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  Node node;
  node.kind = EntryKind::kLink;
  node.link_target = target;
  node.id = next_id_++;
  nodes_[path] = std::make_shared<Node>(std::move(node));
}

IoStatus MemoryFileSystem::CreationRefusal(const std::string& path) {
  // An existing path passes, so that AddNode reports it as already existing and no creation is
  // used up.
  if (Find(path) != nullptr) return IoStatus::Ok();
  if (uncreatable.contains(HostParentFolder(path))) {
    return IoStatus::Error(IoErrorKind::kAccessDenied, "read-only file system");
  }
  if (creations_left == 0) return IoStatus::Error(IoErrorKind::kNoSpace, "no space left on device");
  // SIZE_MAX means no limit. From 2, two creations pass and the third gets kNoSpace.
  if (creations_left != SIZE_MAX) --creations_left;
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::CreateNewFile(const std::string& path, std::unique_ptr<WritableFile>& file) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (IoStatus refusal = CreationRefusal(path); !refusal.ok()) return refusal;
  if (IoStatus status = AddNode(path, Node{}); !status.ok()) return status;
  file = std::make_unique<MemoryWritable>(nodes_[path], per_file_write_limit, write_failure, mutex_, on_write);
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::CreateFolderOnly(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (IoStatus refusal = CreationRefusal(path); !refusal.ok()) return refusal;
  Node node;
  node.kind = EntryKind::kFolder;
  IoStatus status = AddNode(path, std::move(node));
  if (status.ok() && on_folder_made) on_folder_made(path);
  return status;
}

IoStatus MemoryFileSystem::RemoveFileOnly(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (const Node* node = Find(path); node != nullptr && node->kind == EntryKind::kFolder) {
    return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
  }
  return RemoveFile(path);
}

IoStatus MemoryFileSystem::OpenArchiveDestination(const std::string& path, ArchiveDestination& destination) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  const Node* node = Find(path);
  if (node != nullptr && node->kind == EntryKind::kFolder) {
    return IoStatus::Error(IoErrorKind::kIsAFolder, "is a directory");
  }
  // A special entry is written straight through a stream. Files, links and missing paths give just
  // the path back, with a link left unresolved.
  if (node != nullptr && node->kind == EntryKind::kOther) {
    destination.stream = std::make_unique<MemoryWritable>(nodes_[path], per_file_write_limit, write_failure, mutex_, on_write);
  } else {
    destination.file_path = path;
  }
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                                 std::unique_ptr<WritableFile>& file) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  // The counter moves on even if AddNode fails, so a retry gets another name: at 3, "/out.qvn"
  // gives "/out.qvn.tmp3". Being in the same folder, it needs the final path's parent to exist.
  temp_path = final_path + ".tmp" + std::to_string(temp_counter_++);
  if (IoStatus status = AddNode(temp_path, Node{}); !status.ok()) return status;
  file = std::make_unique<MemoryWritable>(nodes_[temp_path], per_file_write_limit, write_failure, mutex_, on_write);
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (fail_rename) return IoStatus::Error(IoErrorKind::kAccessDenied, "permission denied");
  auto it = nodes_.find(from);
  if (it == nodes_.end()) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  // This copy keeps the node alive, since RemoveFile erases the map's entry and makes `it`
  // invalid.
  auto node = it->second;
  RemoveFile(from);
  // Takes the old name out of the parent's list too; otherwise it would be listed twice after the
  // push below. The parent of `to` must exist.
  if (Find(to) != nullptr) RemoveFile(to);
  Node* parent = Find(ParentOf(to));
  parent->children.push_back(NameOf(to));
  nodes_[to] = node;
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::RemoveFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return IoStatus::Error(IoErrorKind::kNotFound, "no such file or directory");
  // Erases this name alone: the node lives on while a hard link or an open writer holds it.
  nodes_.erase(it);
  if (Node* parent = Find(ParentOf(path))) {
    auto& c = parent->children;
    c.erase(std::find(c.begin(), c.end(), NameOf(path)));
  }
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::CurrentFolder(std::string& path) {
  path = MemoryRoot();
  return IoStatus::Ok();
}

}  // namespace qvn::test
