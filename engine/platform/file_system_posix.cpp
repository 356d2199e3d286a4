// FileSystem on POSIX: openat(2), read(2), getdents64(2) and friends.
//
// Files are opened for reading with O_NONBLOCK and checked with one fstat
// before the first read, so a path that turns out to be a FIFO or a device
// is refused instead of blocking the packer. The flag stays set on the
// regular files that are read: it does not change how they read, and
// clearing it would cost two more calls a file.
//
// A Folder holds a directory descriptor; everything inside it is reached
// with the *at calls relative to it, so a tree may be deeper than PATH_MAX.
// The extractor's calls add O_NOFOLLOW or AT_SYMLINK_NOFOLLOW, and create
// files with O_EXCL, so an existing name (a link, a FIFO, another name of a
// hard-linked file) is never opened for writing; a new file then needs no
// fstat and no flag changes: openat, its writes, close.
//
// A temporary archive holds an flock(2) lock for as long as it is open, so
// a temporary that nobody locks was left by a process that died, and a
// later pack of the same archive removes it. flock, not fcntl: an flock
// lock belongs to the open file rather than the process, so it also keeps
// off a sweep made by the same process through another descriptor.
//
// A temporary archive is synced before it is renamed into place; so that
// the sync does not wait for the whole archive at the end, its data is
// handed to the disk every 8 MiB as it is written (sync_file_range, which
// does not wait).
//
// A temporary archive takes the access of the archive it replaces: mode,
// owner and group where the process may set them, and the access ACL
// (libacl) when that holds more than the mode says. An ACL that cannot be
// given to the temporary fails the replacement rather than widen or narrow
// who may read the archive unseen.
#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/file_system.h"
#include "platform/system_message.h"
#include "platform/temporary_name.h"

namespace qvn {
namespace {

IoErrorKind KindOfErrno(int error) {
  switch (error) {
    case ENOENT: return IoErrorKind::kNotFound;
    case EEXIST: return IoErrorKind::kAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS: return IoErrorKind::kAccessDenied;
    case ENOTDIR: return IoErrorKind::kNotAFolder;
    case EISDIR: return IoErrorKind::kIsAFolder;
    case ELOOP: return IoErrorKind::kIsALink;
    case ENOSPC:
    case EDQUOT: return IoErrorKind::kNoSpace;
    case EFBIG: return IoErrorKind::kOverSizeLimit;
    default: return IoErrorKind::kOther;
  }
}

// strerror's text, to sit inside "PATH: reason".
IoStatus ErrnoStatus(int error) { return IoStatus::Error(KindOfErrno(error), AsClause(std::strerror(error))); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

PathInfo InfoOf(const struct stat& st) {
  PathInfo info;
  if (S_ISLNK(st.st_mode)) {
    info.kind = EntryKind::kLink;
  } else if (S_ISREG(st.st_mode)) {
    info.kind = EntryKind::kFile;
    info.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = EntryKind::kFolder;
  } else {
    info.kind = EntryKind::kOther;
  }
  info.identity = IdentityOf(st);
  info.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
  return info;
}

// The process's umask, read without changing it where Linux tells it
// (/proc/self/status, since 4.7); elsewhere set and restored at once.
mode_t ProcessUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(value);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The two times utimensat takes: the access time left alone, the modification time as `stamp` says.
void TimesOf(const ItemStamp& stamp, struct timespec (&times)[2]) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(stamp.seconds);
  times[1].tv_nsec = static_cast<long>(stamp.nanoseconds);
}

// Sets `stamp` on the open `fd`: the permissions (the umask taken off) and the time.
IoStatus StampDescriptor(int fd, const ItemStamp& stamp) {
  if (stamp.has_permissions) {
    static const mode_t umask = ProcessUmask();
    if (::fchmod(fd, static_cast<mode_t>(stamp.permissions & 0777) & ~umask) != 0) return ErrnoStatus(errno);
  }
  if (stamp.has_time) {
    struct timespec times[2];
    TimesOf(stamp, times);
    if (::futimens(fd, times) != 0) return ErrnoStatus(errno);
  }
  return IoStatus::Ok();
}

// The text of the link `name` in `dir`, whatever its length.
IoStatus ReadLinkAt(int dir, const char* name, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name, buffer.data(), buffer.size());
    if (n < 0) return errno == EINVAL ? IoStatus::Error(IoErrorKind::kOther, "is no symbolic link") : ErrnoStatus(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return IoStatus::Ok();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Files at least this large are read with the system told that reads are
// sequential; for smaller ones the advice costs more than it brings.
constexpr std::uint64_t kAdviseSequentialFrom = 1024 * 1024;

class PosixReadableFile final : public ReadableFile {
 public:
  explicit PosixReadableFile(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;
  ~PosixReadableFile() override {
    if (owned_) ::close(fd_);
  }

  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    count = 0;
    while (count < buffer.size()) {
      const ssize_t n = ::read(fd_, buffer.data() + count, buffer.size() - count);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        // A file opened without blocking that has no data yet (a file system
        // that honours the flag for regular files): wait for it after all.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && ClearNonBlocking()) continue;
        return ErrnoStatus(errno);
      }
      count += static_cast<std::size_t>(n);
    }
    return IoStatus::Ok();
  }

  FileIdentity Identity() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return IdentityOf(st);
  }

 private:
  // Clears O_NONBLOCK; false when it was not set or cannot be cleared.
  bool ClearNonBlocking() {
    const int flags = ::fcntl(fd_, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }

  int fd_;
  bool owned_;
};

// The folder that holds a path's last component, and that component: the
// current folder and the whole path when the system takes the path in one
// call, else a descriptor reached by opening the path's folders a piece at a
// time, each piece shorter than PATH_MAX. Links on the way are followed as
// the system would follow them in one call.
class PathAnchor {
 public:
  PathAnchor() = default;
  ~PathAnchor() {
    if (dir_ != AT_FDCWD) ::close(dir_);
  }
  PathAnchor(const PathAnchor&) = delete;
  PathAnchor& operator=(const PathAnchor&) = delete;

  // Fails when a folder on the way cannot be opened, with the reason why.
  IoStatus Open(const std::string& path) {
    if (path.size() < PATH_MAX) {
      name_ = path;
      return IoStatus::Ok();
    }
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos) {
      name_ = path;  // one component too long for any call: the call says so
      return IoStatus::Ok();
    }
    name_ = path.substr(last + 1);
    const std::string parent = last == 0 ? "/" : path.substr(0, last);
    for (std::size_t at = 0; at < parent.size();) {
      // The longest run of whole components from `at` that fits one call.
      std::size_t end = parent.size();
      if (end - at >= PATH_MAX) {
        end = parent.rfind('/', at + PATH_MAX - 1);
        if (end == std::string::npos || end <= at) return ErrnoStatus(ENAMETOOLONG);
      }
      const int next = ::openat(dir_, parent.substr(at, end - at).c_str(), kSearchOnly | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return ErrnoStatus(errno);
      if (dir_ != AT_FDCWD) ::close(dir_);
      dir_ = next;
      at = end + 1;
    }
    return IoStatus::Ok();
  }

  int dir() const { return dir_; }
  const char* name() const { return name_.c_str(); }

 private:
#ifdef O_PATH
  static constexpr int kSearchOnly = O_PATH;  // needs no read permission, as a path walk does not
#else
  static constexpr int kSearchOnly = O_RDONLY;
#endif
  int dir_ = AT_FDCWD;
  std::string name_;
};

// Looks up `name` relative to `dir` (AT_FDCWD: the current folder),
// following links; a link to nothing is kBrokenLink.
IoStatus LookUpAt(int dir, const char* name, PathInfo& info) {
  struct stat st;
  if (::fstatat(dir, name, &st, 0) == 0) {
    info = InfoOf(st);
    return IoStatus::Ok();
  }
  const int error = errno;
  if (error == ENOENT && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    info = PathInfo{};
    info.kind = EntryKind::kBrokenLink;
    return IoStatus::Ok();
  }
  return ErrnoStatus(error);
}

// Opens `name` relative to `dir` with `flags` and tells what was opened:
// one openat, one fstat. On failure nothing stays open.
IoStatus OpenAndDescribeAt(int dir, const char* name, int flags, int& fd, PathInfo& info) {
  fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrnoStatus(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    fd = -1;
    return ErrnoStatus(error);
  }
  info = InfoOf(st);
  return IoStatus::Ok();
}

// Opens the regular file `name` relative to `dir` for reading: one openat,
// one fstat, and the sequential advice for a large file.
IoStatus OpenForReadingAt(int dir, const char* name, std::unique_ptr<ReadableFile>& file, PathInfo& info) {
  int fd = -1;
  if (IoStatus status = OpenAndDescribeAt(dir, name, O_RDONLY | O_NONBLOCK, fd, info); !status.ok()) return status;
  if (info.kind != EntryKind::kFile) {
    ::close(fd);
    return IoStatus::Error(IoErrorKind::kOther, "not a regular file");
  }
#ifdef POSIX_FADV_SEQUENTIAL
  if (info.size >= kAdviseSequentialFrom) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  file = std::make_unique<PosixReadableFile>(fd);
  return IoStatus::Ok();
}

ListedKind ListedKindOf(unsigned char type) {
  switch (type) {
    case DT_REG: return ListedKind::kFile;
    case DT_DIR: return ListedKind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN: return ListedKind::kUnknown;
    default: return ListedKind::kOther;
  }
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class PosixFolder final : public Folder {
 public:
  explicit PosixFolder(int fd) : fd_(fd) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  IoStatus List(std::vector<FolderEntry>& entries) override {
    entries.clear();
#ifdef __linux__
    // getdents64 on the folder's own descriptor: no second open, no fstat,
    // no fcntl as fdopendir would do. Listing moves the descriptor's offset,
    // which the *at calls do not use; a second listing starts it over.
    if (listed_ && ::lseek(fd_, 0, SEEK_SET) < 0) return ErrnoStatus(errno);
    listed_ = true;
    // Left uninitialized: getdents64 fills what it returns.
    constexpr std::size_t kListBytes = 32 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kListBytes]);
    for (;;) {
      const ssize_t n = ::getdents64(fd_, buffer.get(), kListBytes);
      if (n == 0) return IoStatus::Ok();
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrnoStatus(errno);
      }
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
        if (!IsDotOrDotDot(entry->d_name)) entries.push_back({entry->d_name, ListedKindOf(entry->d_type)});
        at += entry->d_reclen;
      }
    }
#else
    const int copy = ::dup(fd_);
    if (copy < 0) return ErrnoStatus(errno);
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
      const int error = errno;
      ::close(copy);
      return ErrnoStatus(error);
    }
    ::rewinddir(dir);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      if (!IsDotOrDotDot(entry->d_name)) entries.push_back({entry->d_name, ListedKindOf(entry->d_type)});
    }
    const int error = errno;
    ::closedir(dir);
    return error == 0 ? IoStatus::Ok() : ErrnoStatus(error);
#endif
  }

  IoStatus LookUp(const std::string& name, PathInfo& info) override { return LookUpAt(fd_, name.c_str(), info); }

  IoStatus OpenFolder(const std::string& name, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    return OpenFolderAt(fd_, name.c_str(), folder, info);
  }

  IoStatus OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>& file, PathInfo& info) override {
    return OpenForReadingAt(fd_, name.c_str(), file, info);
  }

  // Opens the folder `name` relative to `dir`: one openat, one fstat.
  static IoStatus OpenFolderAt(int dir, const char* name, std::unique_ptr<Folder>& folder, PathInfo& info) {
    int fd = -1;
    if (IoStatus status = OpenAndDescribeAt(dir, name, O_RDONLY | O_DIRECTORY, fd, info); !status.ok()) return status;
    folder = std::make_unique<PosixFolder>(fd);
    return IoStatus::Ok();
  }

  IoStatus OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) override;
  IoStatus LookUpNotFollowing(const std::string& name, PathInfo& info) override;
  IoStatus CreateFolder(const std::string& name) override;
  IoStatus CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) override;
  IoStatus RemoveFile(const std::string& name) override;

  IoStatus ReadLink(const std::string& name, std::string& target) override {
    return ReadLinkAt(fd_, name.c_str(), target);
  }
  IoStatus CreateLink(const std::string& name, const std::string& target, bool /*to_folder*/) override {
    if (::symlinkat(target.c_str(), fd_, name.c_str()) == 0) return IoStatus::Ok();
    return ErrnoStatus(errno);
  }
  IoStatus StampLink(const std::string& name, const ItemStamp& stamp) override {
    if (!stamp.has_time) return IoStatus::Ok();
    struct timespec times[2];
    TimesOf(stamp, times);
    if (::utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoStatus(errno);
    return IoStatus::Ok();
  }
  IoStatus StampSelf(const ItemStamp& stamp) override { return StampDescriptor(fd_, stamp); }

 private:
  int fd_;
  bool listed_ = false;
};

// How much of a file that will be flushed is written before the system is
// asked to start sending it to the disk.
constexpr std::uint64_t kWriteBackBytes = 8 << 20;

class PosixWritableFile final : public WritableFile {
 public:
  // `owned`: closed with this object. `writes_back`: the file is flushed
  // before it is renamed into place, so what is written is sent to the disk
  // as it goes (Linux: sync_file_range, which starts the writing and does
  // not wait for it), every kWriteBackBytes, and Flush has only the rest to
  // wait for. The hint's own failures are left to Flush, which reports them.
  explicit PosixWritableFile(int fd, bool owned = true, bool writes_back = false)
      : fd_(fd), owned_(owned), writes_back_(writes_back) {}
  PosixWritableFile(const PosixWritableFile&) = delete;
  PosixWritableFile& operator=(const PosixWritableFile&) = delete;
  ~PosixWritableFile() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrnoStatus(errno);
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      written_ += static_cast<std::uint64_t>(n);
    }
    if (writes_back_ && written_ - sent_ >= kWriteBackBytes) StartWriteBack();
    return IoStatus::Ok();
  }
  IoStatus Resize(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return ErrnoStatus(errno);
    if (::lseek(fd_, 0, SEEK_END) < 0) return ErrnoStatus(errno);
    written_ = size;
    sent_ = std::min(sent_, size);
    return IoStatus::Ok();
  }
  IoStatus Flush() override {
    // Pipes and terminals cannot be synced, and need not be.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return ErrnoStatus(errno);
    return IoStatus::Ok();
  }
  IoStatus Close() override {
    if (!owned_ || fd_ < 0) return IoStatus::Ok();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return ErrnoStatus(errno);
    return IoStatus::Ok();
  }
  FileIdentity Identity() const override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return IdentityOf(st);
  }
  IoStatus TakeAccessOf(const std::string& replaced) override {
    struct stat own;
    if (fd_ < 0 || ::fstat(fd_, &own) != 0 || !S_ISREG(own.st_mode)) return IoStatus::Ok();
    struct stat st;
    if (::stat(replaced.c_str(), &st) != 0) {
      if (errno != ENOENT) return ErrnoStatus(errno);
      if (::fchmod(fd_, 0666 & ~ProcessUmask()) != 0) return ErrnoStatus(errno);
      return IoStatus::Ok();
    }
    mode_t mode = st.st_mode & 0777;
    // The owner first: a change of owner clears the set-id bits, and only
    // root may give a file away. A user may still hand it to one of their
    // groups. Where the group stays another, its bits would reach people
    // the old archive did not let in.
    bool group_kept = true;
    if (st.st_uid != own.st_uid || st.st_gid != own.st_gid) {
      if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
        if (!OwnerChangeRefused(errno)) return ErrnoStatus(errno);
        if (::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
          if (!OwnerChangeRefused(errno)) return ErrnoStatus(errno);
          group_kept = st.st_gid == own.st_gid;
        }
      }
      if (!group_kept) mode &= ~static_cast<mode_t>(0070);
    }
    if (::fchmod(fd_, mode) != 0) return ErrnoStatus(errno);
    return TakeAclOf(replaced, group_kept);
  }
  IoStatus Stamp(const ItemStamp& stamp) override {
    if (fd_ < 0 || !owned_) return IoStatus::Ok();
    return StampDescriptor(fd_, stamp);
  }

 private:
  // Whether fchown's `error` says the process may not set that owner or
  // group (EINVAL: an id the user namespace does not map).
  static bool OwnerChangeRefused(int error) { return error == EPERM || error == EINVAL; }

  // Gives the file the access ACL of `replaced` when it names more than the
  // mode does (named users or groups); the owning group's entry emptied
  // when the group was not kept. A file system without ACLs has none to give.
  IoStatus TakeAclOf(const std::string& replaced, bool group_kept) {
    acl_t acl = ::acl_get_file(replaced.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) {
      if (errno == ENOTSUP || errno == ENOSYS) return IoStatus::Ok();
      return AclFailure(errno);
    }
    IoStatus status = IoStatus::Ok();
    if (::acl_equiv_mode(acl, nullptr) == 1) {
      if (!group_kept) EmptyOwningGroupEntry(acl);
      if (::acl_set_fd(fd_, acl) != 0) status = AclFailure(errno);
    }
    ::acl_free(acl);
    return status;
  }

  static void EmptyOwningGroupEntry(acl_t acl) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
      acl_tag_t tag;
      acl_permset_t permissions;
      if (::acl_get_tag_type(entry, &tag) == 0 && tag == ACL_GROUP_OBJ &&
          ::acl_get_permset(entry, &permissions) == 0) {
        ::acl_clear_perms(permissions);
      }
    }
  }

  static IoStatus AclFailure(int error) {
    return IoStatus::Error(KindOfErrno(error),
                           "its access control list cannot be kept (" + AsClause(std::strerror(error)) + ")");
  }

  // Asks the system to start writing what was written since the last call
  // to the disk.
  void StartWriteBack() {
#ifdef __linux__
    ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
#endif
    sent_ = written_;
  }

  int fd_;
  bool owned_;
  const bool writes_back_;
  std::uint64_t written_ = 0;  // the file's length, as its writes left it
  std::uint64_t sent_ = 0;     // how much of it StartWriteBack has sent
};

IoStatus PosixFolder::OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    folder = std::make_unique<PosixFolder>(fd);
    return IoStatus::Ok();
  }
  const int error = errno;
  // At a link, O_DIRECTORY | O_NOFOLLOW fails with ENOTDIR or ELOOP, by kernel.
  PathInfo info;
  if ((error == ENOTDIR || error == ELOOP) && LookUpNotFollowing(name, info).ok() && info.kind == EntryKind::kLink) {
    return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link");
  }
  return ErrnoStatus(error);
}

IoStatus PosixFolder::LookUpNotFollowing(const std::string& name, PathInfo& info) {
  struct stat st;
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoStatus(errno);
  info = InfoOf(st);
  return IoStatus::Ok();
}

IoStatus PosixFolder::CreateFolder(const std::string& name) {
  if (::mkdirat(fd_, name.c_str(), 0777) == 0) return IoStatus::Ok();
  return ErrnoStatus(errno);
}

IoStatus PosixFolder::CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) {
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return ErrnoStatus(errno);
  file = std::make_unique<PosixWritableFile>(fd);
  return IoStatus::Ok();
}

IoStatus PosixFolder::RemoveFile(const std::string& name) {
  if (::unlinkat(fd_, name.c_str(), 0) == 0) return IoStatus::Ok();
  const int error = errno;
  // Linux says EISDIR for a folder; POSIX allows EPERM.
  PathInfo info;
  if ((error == EISDIR || error == EPERM) && LookUpNotFollowing(name, info).ok() && info.kind == EntryKind::kFolder) {
    return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
  }
  return ErrnoStatus(error);
}

// As many symbolic links as the system itself follows in one path.
constexpr int kMaxLinksFollowed = 40;

// Whether `path` still names the file open as `fd`.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// The text of the symbolic link at `path`, whatever its length.
IoStatus ReadLinkPath(const std::string& path, std::string& target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return ErrnoStatus(errno);
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return IoStatus::Ok();
    }
    buffer.resize(buffer.size() * 2);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  IoStatus LookUp(const std::string& path, PathInfo& info) override {
    PathAnchor anchor;
    if (IoStatus status = anchor.Open(path); !status.ok()) return status;
    return LookUpAt(anchor.dir(), anchor.name(), info);
  }

  IoStatus LookUpNotFollowing(const std::string& path, PathInfo& info) override {
    PathAnchor anchor;
    if (IoStatus status = anchor.Open(path); !status.ok()) return status;
    struct stat st;
    if (::fstatat(anchor.dir(), anchor.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoStatus(errno);
    info = InfoOf(st);
    return IoStatus::Ok();
  }

  IoStatus ReadLink(const std::string& path, std::string& target) override {
    PathAnchor anchor;
    if (IoStatus status = anchor.Open(path); !status.ok()) return status;
    return ReadLinkAt(anchor.dir(), anchor.name(), target);
  }

  IoStatus ListFolder(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return ErrnoStatus(errno);
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      names.emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(dir);
    return error == 0 ? IoStatus::Ok() : ErrnoStatus(error);
  }

  IoStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file,
                          PathInfo& info) override {
    PathAnchor anchor;
    if (IoStatus status = anchor.Open(path); !status.ok()) return status;
    return OpenForReadingAt(anchor.dir(), anchor.name(), file, info);
  }

  IoStatus OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    PathAnchor anchor;
    if (IoStatus status = anchor.Open(path); !status.ok()) return status;
    return PosixFolder::OpenFolderAt(anchor.dir(), anchor.name(), folder, info);
  }

  IoStatus CreateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return IoStatus::Ok();
    const int error = errno;
    if (error == EEXIST) {
      struct stat st;
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return IoStatus::Error(IoErrorKind::kAlreadyExists, "folder exists");
      }
      return IoStatus::Error(IoErrorKind::kNotAFolder, "a file of that name exists");
    }
    return ErrnoStatus(error);
  }

  IoStatus OpenArchiveDestination(const std::string& path, ArchiveDestination& destination) override {
    // Each pass looks at one name: a link moves on to the name it holds;
    // a device or pipe that turns into something else once opened is looked at again.
    std::string at = path;
    for (int pass = 0; pass < kMaxLinksFollowed; ++pass) {
      struct stat st;
      if (::lstat(at.c_str(), &st) != 0) {
        if (errno != ENOENT) return ErrnoStatus(errno);
        destination.file_path = at;
        return IoStatus::Ok();
      }
      if (S_ISLNK(st.st_mode)) {
        std::string target;
        if (IoStatus status = ReadLinkPath(at, target); !status.ok()) return status;
        at = IsAbsoluteHostPath(target) || at.find('/') == std::string::npos
                 ? target
                 : JoinHostPath(HostParentFolder(at), target);
        continue;
      }
      if (S_ISREG(st.st_mode)) {
        destination.file_path = at;
        return IoStatus::Ok();
      }
      if (S_ISDIR(st.st_mode)) return ErrnoStatus(EISDIR);
      if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        return IoStatus::Error(IoErrorKind::kOther, "not a file, a character device or a named pipe");
      }
      // Blocks until a pipe has a reader, as writing into it would.
      const int fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return ErrnoStatus(errno);
      if (::fstat(fd, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        destination.stream = std::make_unique<PosixWritableFile>(fd);
        return IoStatus::Ok();
      }
      ::close(fd);
    }
    return ErrnoStatus(ELOOP);
  }

  IoStatus CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                 std::unique_ptr<WritableFile>& file) override {
    std::random_device seed_source;
    std::mt19937_64 random(seed_source() ^ static_cast<std::uint64_t>(
                                                std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string prefix = TemporaryNamePrefix(final_path, '.');
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_path = TemporaryName(prefix, random());
      // Only its owner may read it while it is written; TakeAccessOf widens it.
      const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return ErrnoStatus(errno);
      }
      // The lock marks the file as live for RemoveStaleTemporaries. One that
      // removed the file before the lock was taken leaves a nameless file:
      // try another name then. A file system without locks gets none.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        continue;
      }
      if (!StillNamedBy(fd, temp_path)) {
        ::close(fd);
        continue;
      }
      file = std::make_unique<PosixWritableFile>(fd, true, true);
      return IoStatus::Ok();
    }
    return IoStatus::Error(IoErrorKind::kOther, "no unused temporary name");
  }

  void RemoveStaleTemporaries(const std::string& final_path) override {
    const std::string prefix = TemporaryNamePrefix(final_path, '.');
    const std::string folder = HostParentFolder(prefix);
    std::vector<std::string> names;
    if (!ListFolder(folder, names).ok()) return;
    for (const std::string& name : names) {
      const std::string path = JoinHostPath(folder, name);
      if (!IsTemporaryName(path, prefix)) continue;
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) continue;
      // A writer holds its lock until it closes; the name is checked again
      // under the lock, so that only the file that was locked is removed.
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          StillNamedBy(fd, path)) {
        ::unlink(path.c_str());
      }
      ::close(fd);
    }
  }

  IoStatus Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return ErrnoStatus(errno);
    // Make the new directory entry durable too; failure to do so loses nothing now.
    const int dir = ::open(HostParentFolder(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return IoStatus::Ok();
  }

  IoStatus RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return ErrnoStatus(errno);
    return IoStatus::Ok();
  }

  IoStatus CurrentFolder(std::string& path) override {
    std::vector<char> buffer(4096);
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        path = buffer.data();
        return IoStatus::Ok();
      }
      if (errno != ERANGE) return ErrnoStatus(errno);
      buffer.resize(buffer.size() * 2);
    }
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

std::unique_ptr<ReadableFile> StandardInputFile() { return std::make_unique<PosixReadableFile>(0, false); }

std::unique_ptr<WritableFile> StandardOutputFile() { return std::make_unique<PosixWritableFile>(1, false); }

bool IsHostSeparator(char c) { return c == '/'; }

char HostSeparator() { return '/'; }

bool IsAbsoluteHostPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::size_t HostRootLength(std::string_view path) { return IsAbsoluteHostPath(path) ? 1 : 0; }

bool IsStorableHostName(std::string_view name) { return name.find('\\') == std::string_view::npos; }

// POSIX names are bytes already; the archive stores them as they are.
std::optional<std::string> StoredBytesFromHostText(std::string_view text) { return std::string(text); }

namespace {

// The code page names that are not UTF-8 are read in; set before any job.
std::string& NameCodePage() {
  static std::string code_page = "WINDOWS-1252";
  return code_page;
}

// `byte` as the Latin-1 character of that number, in UTF-8.
void AppendLatin1(unsigned char byte, std::string& out) {
  out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
  out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

}  // namespace

IoStatus SetNameCodePage(const std::string& code_page) {
  const iconv_t probe = ::iconv_open("UTF-8", code_page.c_str());
  if (probe == reinterpret_cast<iconv_t>(-1)) {
    return IoStatus::Error(IoErrorKind::kOther, "unknown code page '" + code_page + "'");
  }
  ::iconv_close(probe);
  NameCodePage() = code_page;
  return IoStatus::Ok();
}

std::string HostTextFromStoredBytes(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || ReadsAsUtf8(bytes)) return std::string(bytes);
  const iconv_t convert = ::iconv_open("UTF-8", NameCodePage().c_str());
  std::string out;
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    for (const char c : bytes) AppendLatin1(static_cast<unsigned char>(c), out);
    return out;
  }
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  char buffer[256];
  while (in_left > 0) {
    char* at = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = ::iconv(convert, &in, &in_left, &at, &room);
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    if (done != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // A byte the code page has no character for (or a cut sequence): Latin-1.
    AppendLatin1(static_cast<unsigned char>(*in), out);
    ++in;
    --in_left;
  }
  ::iconv_close(convert);
  return out;
}

}  // namespace qvn
