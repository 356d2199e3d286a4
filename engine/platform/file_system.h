// The few file-system operations the engine needs, behind one interface.
//
// The packer and the extractor reach the disk only through FileSystem, so
// that one implementation per host (file_system_posix.cpp,
// file_system_win32.cpp; CMake builds the one that fits) serves them both,
// and tests can put a fake behind it that fails the Nth call or changes a
// file while it is read.
//
// Paths are host paths: 8-bit strings of any length, with the host's
// separator. On POSIX they are the system's bytes; on Windows they are
// UTF-8, which the Win32 side turns into the wide calls' UTF-16, so that
// every name the system holds can be looked up, listed and reported. How a
// host path maps to a stored name (bytes with backslashes, in Windows' ANSI
// code page) is host knowledge too and sits here, next to the calls.
//
// Every call reports failure as an IoStatus: a kind the engine can act on,
// and a short lower-case reason for people ("permission denied").
//
// A Folder is an open folder whose children are named one component at a
// time and resolved relative to the folder itself, never by a path from
// the top again. The packer walks with the calls that follow links; the
// extractor places every record below the extraction folder with the ones
// that never do, so nothing checked on the way down can be swapped for a
// symbolic link before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvn {

enum class IoErrorKind {
  kNone,
  kNotFound,
  kAlreadyExists,
  kAccessDenied,
  kNotAFolder,
  kIsAFolder,
  kIsALink,     // the last component is a symbolic link where none may be followed
  kNoSpace,
  kOverSizeLimit,  // a write past the process's limit on a file's size (POSIX: EFBIG)
  kOutOfMemory,    // the engine's own memory for the work ran out; no reason
  kNoThread,       // no thread could be started for the work; reason: the system's
  kOther,
};

struct IoStatus {
  IoErrorKind kind = IoErrorKind::kNone;
  std::string reason;  // empty when ok

  bool ok() const { return kind == IoErrorKind::kNone; }
  static IoStatus Ok() { return {}; }
  static IoStatus Error(IoErrorKind kind, std::string reason) { return {kind, std::move(reason)}; }
};

// What a path names once links are followed; kLink only from a look-up
// that does not follow links.
enum class EntryKind { kFile, kFolder, kOther, kBrokenLink, kLink };

// Identifies one file or folder on the machine (device and inode, or volume
// serial and file index); two paths with equal known identities are one object.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;

  bool SameAs(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};

struct PathInfo {
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;  // files only
  FileIdentity identity;
  // When the item's data last changed, in seconds (and nanoseconds) since
  // 1970-01-01 UTC, and its permission bits rwx for owner, group, others
  // (0777 at most; on Windows, all but the write bits when it is read-only).
  std::int64_t modified_seconds = 0;
  std::uint32_t modified_nanoseconds = 0;
  std::uint32_t permissions = 0;
};

// What extraction sets on an item beyond its data, each part only when given.
struct ItemStamp {
  bool has_time = false;
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  // Within 0777; the process's umask is taken off them when they are set,
  // and set-user-ID, set-group-ID and sticky are never set.
  bool has_permissions = false;
  std::uint32_t permissions = 0;
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Fills `buffer` and sets `count` to its size, or to fewer bytes when the
  // file ends first (0 at its end). On an error, `count` still tells how many
  // bytes were read before it.
  virtual IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) = 0;
  // What is open, when it is a file on a disk; unknown for a pipe, a
  // terminal or a source that is no file.
  virtual FileIdentity Identity() const { return {}; }
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;  // closes the file if Close was not called
  // Writes all of `bytes`, or fails.
  virtual IoStatus Write(std::span<const std::uint8_t> bytes) = 0;
  // Sets the file's length, filling any new tail with zero bytes.
  virtual IoStatus Resize(std::uint64_t size) = 0;
  // Makes what was written durable before the file is renamed into place.
  virtual IoStatus Flush() = 0;
  virtual IoStatus Close() = 0;
  virtual FileIdentity Identity() const = 0;
  // Gives this file, before it is renamed over `replaced`, the access of the
  // file at `replaced`: on POSIX its permission bits (set-id and sticky bits
  // left out) and, where the process may set them, its owner and group, the
  // group's bits dropped when its group cannot be kept, and its access ACL
  // where it has one beyond its mode; when nothing stands at `replaced`,
  // the mode a new file gets (0666 less the umask). On Windows its DACL.
  // Fails with the system's reason when `replaced` cannot be looked up or
  // the file's access (its ACL included) cannot be set. A file that is no
  // file on a disk has nothing to take: Ok.
  virtual IoStatus TakeAccessOf(const std::string& replaced) {
    (void)replaced;
    return IoStatus::Ok();
  }
  // Sets the file's modification time and permission bits as `stamp` says
  // (Windows: no write bits make it read-only). Called after the last
  // Write, before Close, so nothing written later changes the time. Fails
  // with the system's reason; a file that is no file on a disk: Ok.
  virtual IoStatus Stamp(const ItemStamp& stamp) {
    (void)stamp;
    return IoStatus::Ok();
  }
};

// What a folder listing says stands at a name, links not followed: kUnknown
// for a link, or where the system does not say, so the name must be looked up.
enum class ListedKind { kFile, kFolder, kOther, kUnknown };

struct FolderEntry {
  std::string name;
  ListedKind kind = ListedKind::kUnknown;
};

// An open folder. Names inside it are reached through the folder itself, not
// through a path from the root, so a walk can go deeper than the longest
// path the system takes, and what it opens is what it listed even if a
// folder above is renamed meanwhile.
//
// Threads: List moves state of the folder's own (a descriptor's offset), so
// one thread at a time lists a Folder; every other call only reads the
// folder and may come from several threads at once, also while one lists
// (the packer's readers open files in folders its walk holds open).
class Folder {
 public:
  virtual ~Folder() = default;

  // Lists the entries in the order the system delivers them, "." and ".."
  // left out.
  virtual IoStatus List(std::vector<FolderEntry>& entries) = 0;

  // Looks `name` up, following symbolic links; a link to nothing gives
  // kBrokenLink. Fails with kNotFound when nothing is there.
  virtual IoStatus LookUp(const std::string& name, PathInfo& info) = 0;

  // Opens the folder `name`, following symbolic links, and reports what was
  // opened. Fails with kNotAFolder when something else stands there.
  virtual IoStatus OpenFolder(const std::string& name, std::unique_ptr<Folder>& folder, PathInfo& info) = 0;

  // FileSystem::OpenForReading for `name` in this folder.
  virtual IoStatus OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>& file,
                                  PathInfo& info) = 0;

  // The calls below never follow a symbolic link (on Windows: a junction
  // or any other reparse point) at `name`, and reach `name` through this
  // folder itself, by its descriptor or handle: they work in this folder
  // even once it, or any folder above it, has been renamed, and a Folder
  // they open needs none of the folders above it to stay open.

  // Opens the folder `name`. Fails with kIsALink at a link, kNotFound when
  // nothing is there and kNotAFolder when something else is.
  virtual IoStatus OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) = 0;

  // Looks `name` up; a link is EntryKind::kLink. Fails with kNotFound when
  // nothing is there.
  virtual IoStatus LookUpNotFollowing(const std::string& name, PathInfo& info) = 0;

  // Creates the folder `name`. Fails with kAlreadyExists when anything
  // stands at `name`, a link included (LookUpNotFollowing tells what).
  virtual IoStatus CreateFolder(const std::string& name) = 0;

  // Creates a new, empty file `name` for writing, only where nothing stands
  // at `name`: fails with kAlreadyExists otherwise, whatever is there.
  virtual IoStatus CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) = 0;

  // Removes the file or link `name` (a link itself, never what it names).
  // Fails with kIsAFolder for a folder, and under Wine with kIsALink for a
  // Linux link to a folder, which no Win32 call removes alone.
  virtual IoStatus RemoveFile(const std::string& name) = 0;

  // Symbolic links, for archives that keep them. The calls never follow a
  // link at `name`; where the system or this implementation has no links
  // they fail with kOther and the reason.

  // Reads the target of the link `name`. Fails with kOther when `name` is no link.
  virtual IoStatus ReadLink(const std::string& name, std::string& target) {
    (void)name;
    (void)target;
    return IoStatus::Error(IoErrorKind::kOther, "symbolic links are not supported here");
  }
  // Creates the link `name` to `target` (a host path, taken as it stands);
  // `to_folder` says the target is a folder, which Windows must know.
  // Fails with kAlreadyExists when anything stands at `name`.
  virtual IoStatus CreateLink(const std::string& name, const std::string& target, bool to_folder) {
    (void)name;
    (void)target;
    (void)to_folder;
    return IoStatus::Error(IoErrorKind::kOther, "symbolic links are not supported here");
  }
  // Sets the modification time of the link `name` itself (its permissions
  // mean nothing).
  virtual IoStatus StampLink(const std::string& name, const ItemStamp& stamp) {
    (void)name;
    (void)stamp;
    return IoStatus::Ok();
  }
  // WritableFile::Stamp for this folder itself: called once everything
  // inside it is written, since each creation in it changes its time.
  virtual IoStatus StampSelf(const ItemStamp& stamp) {
    (void)stamp;
    return IoStatus::Ok();
  }
};

// Where an archive is written (see FileSystem::OpenArchiveDestination).
struct ArchiveDestination {
  // The file to put the finished archive at; empty when `stream` is set.
  std::string file_path;
  // A device or a pipe to write the archive straight into; null otherwise.
  std::unique_ptr<WritableFile> stream;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Looks `path` up, following symbolic links. Fails with kNotFound when
  // nothing is there.
  virtual IoStatus LookUp(const std::string& path, PathInfo& info) = 0;

  // Lists the names in folder `path` in the order the system delivers them.
  // "." and ".." may be among them; callers skip them.
  virtual IoStatus ListFolder(const std::string& path, std::vector<std::string>& names) = 0;

  // Opens a regular file for reading and reports what was opened, so that
  // the caller works with the size and identity of the file it actually
  // reads. Fails with kOther for anything but a regular file, without
  // blocking on a pipe or a device.
  virtual IoStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file,
                                  PathInfo& info) = 0;

  // Opens the folder at `path`, following symbolic links, and reports what
  // was opened. Fails with kNotAFolder when something else stands there.
  virtual IoStatus OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) = 0;

  // Creates one folder whose parent exists. Fails with kAlreadyExists when
  // a folder of that name is there already, and with kNotAFolder when
  // something else of that name is.
  virtual IoStatus CreateFolder(const std::string& path) = 0;

  // Finds what an archive written to `path` goes into. A character device
  // or a named pipe (symbolic links followed) is opened for writing into
  // `destination.stream`, which may wait for a pipe's reader; otherwise
  // `destination.file_path` is the file to replace whole: `path` itself, or
  // the file its symbolic links end at, which need not exist yet. Fails
  // with kIsAFolder for a folder, kIsALink for a loop of links, kOther for
  // anything else that is not a file (a socket, a block device), and with
  // the system's reason when `path` cannot be looked up or opened.
  virtual IoStatus OpenArchiveDestination(const std::string& path, ArchiveDestination& destination) = 0;

  // Creates a new, empty file with a unique name in the folder that will
  // hold `final_path`, so that a rename can later put it in place whole.
  // Only this user may read it (POSIX: mode 0600) until TakeAccessOf.
  // The file is marked as held by this process until it is closed, so that
  // RemoveStaleTemporaries in another process leaves it alone. Where the
  // host can (Linux), its data is sent to the disk every few MiB as it is
  // written, so that the Flush before the rename has little left to wait for.
  virtual IoStatus CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                         std::unique_ptr<WritableFile>& file) = 0;

  // Removes the files that CreateTemporaryBeside made for `final_path` and
  // that no open file holds any more: left by a process that was killed or
  // lost its power. Best effort: one that cannot be removed stays.
  virtual void RemoveStaleTemporaries(const std::string& final_path) = 0;

  // Moves `from` to `to`, replacing any file at `to` in one step.
  virtual IoStatus Rename(const std::string& from, const std::string& to) = 0;

  virtual IoStatus RemoveFile(const std::string& path) = 0;

  virtual IoStatus CurrentFolder(std::string& path) = 0;

  // Looks `path` up without following a link at its last component; a link
  // is EntryKind::kLink, with its own time. Fails with kNotFound when
  // nothing is there.
  virtual IoStatus LookUpNotFollowing(const std::string& path, PathInfo& info) { return LookUp(path, info); }
  // Reads the target of the link at `path`; fails with kOther where links are not supported.
  virtual IoStatus ReadLink(const std::string& path, std::string& target) {
    (void)path;
    (void)target;
    return IoStatus::Error(IoErrorKind::kOther, "symbolic links are not supported here");
  }
};

// The implementation for the host this build runs on.
FileSystem& HostFileSystem();

// Whether something stands at `path` in `fs`, links followed. A look-up
// that fails for another reason (access denied) counts as something there:
// callers ask before they would replace it, and say "not found" only when
// it is so.
inline bool SomethingStandsAt(FileSystem& fs, const std::string& path) {
  PathInfo info;
  return fs.LookUp(path, info).kind != IoErrorKind::kNotFound;
}

// The process's standard streams as files (the CLI's "-").
std::unique_ptr<ReadableFile> StandardInputFile();
std::unique_ptr<WritableFile> StandardOutputFile();

// Host path conventions.
bool IsHostSeparator(char c);
char HostSeparator();
// Whether `path` is absolute on this host.
bool IsAbsoluteHostPath(std::string_view path);
// How many leading bytes of `path` name a root ("/", "C:\\"); 0 for a relative path.
std::size_t HostRootLength(std::string_view path);
// The folder that holds `path`: everything before its last separator, the
// root kept whole ("/", "C:\\"); "." when `path` holds no separator.
std::string HostParentFolder(std::string_view path);
// The text after the last separator of `path`, or all of it.
std::string HostBaseName(std::string_view path);
// `folder`, one separator, `name`.
std::string JoinHostPath(std::string_view folder, std::string_view name);
// Whether a folder entry's name can become one component of a stored name:
// on POSIX a backslash in a name would turn into a separator on extraction.
bool IsStorableHostName(std::string_view name);
// A host path relative to the packed item's parent, as a stored name; none
// when a character of it has no place in the stored names' code page.
std::optional<std::string> StoredNameFromHostPath(std::string_view relative);
// A stored name that passed the name test, as a host path relative to the
// extraction folder.
std::string HostPathFromStoredName(std::string_view stored);

// The two halves of the mapping that differ by host: host text as the bytes
// of a stored name (on Windows through the ANSI code page, exactly the bytes
// its 8-bit calls give; none when a character has no place in it), and
// back (every byte sequence maps to some text). Separators are not touched.
// Reading: a stored name that is valid UTF-8 and holds a byte above 0x7F
// is UTF-8 on every host; any other is the packing system's code page: the
// ANSI code page on Windows, on POSIX Windows-1252 unless
// SetNameCodePage says another. On POSIX bytes no code page maps are read
// as Latin-1, so every name reads as some text.
std::optional<std::string> StoredBytesFromHostText(std::string_view text);
std::string HostTextFromStoredBytes(std::string_view bytes);

// Whether `bytes` is valid UTF-8 (no overlong form, no surrogate, nothing
// above U+10FFFF) holding at least one byte above 0x7F.
bool ReadsAsUtf8(std::string_view bytes);

// The code page (any name iconv knows: "CP1251", "CP932") in which POSIX
// reads stored names that are not UTF-8; call before any job starts.
// Fails with kOther when the system knows no such code page. On Windows
// the ANSI code page is always used and this does nothing.
IoStatus SetNameCodePage(const std::string& code_page);

// A link's target as the host gives it, in stored form (separators as
// backslashes, text as a stored name's); none when it cannot be stored (a
// POSIX target holding a backslash, a character outside the code page).
std::optional<std::string> StoredLinkTargetFromHost(std::string_view target);
// A stored link target, in the host's form.
std::string HostLinkTargetFromStored(std::string_view stored);

}  // namespace qvn
