// FileSystem on Win32, through the 8-bit "A" entry points: paths are text in
// the system's ANSI code page with backslashes, exactly the bytes a stored
// name holds, so names pass between disk and archive unchanged.
//
// A file opened for reading must be a disk file (GetFileType), so a device
// name is refused instead of read. Identities come from the volume serial
// number and file index of an open handle; folders are opened with backup
// semantics for that, which follows junctions and links to their target.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/file_system.h"

namespace qvn {
namespace {

IoErrorKind KindOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return IoErrorKind::kNotFound;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return IoErrorKind::kAlreadyExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return IoErrorKind::kAccessDenied;
    case ERROR_DIRECTORY: return IoErrorKind::kNotAFolder;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return IoErrorKind::kNoSpace;
    default: return IoErrorKind::kOther;
  }
}

// The system's message, as one lower-case clause without the final period.
std::string ReasonOfError(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
                     nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && !(reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

IoStatus LastErrorStatus() {
  const DWORD error = GetLastError();
  return IoStatus::Error(KindOfError(error), ReasonOfError(error));
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

// The identity of whatever `path` names, links followed; unknown on failure.
FileIdentity IdentityOfPath(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const FileIdentity identity = GetFileInformationByHandle(handle, &info) ? IdentityOf(info) : FileIdentity{};
  CloseHandle(handle);
  return identity;
}

// ReadFile and WriteFile take 32-bit counts.
constexpr DWORD kLargestTransfer = 1u << 30;

class Win32ReadableFile final : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~Win32ReadableFile() override {
    if (owned_) CloseHandle(handle_);
  }
  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    count = 0;
    while (count < buffer.size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - count, kLargestTransfer));
      if (!ReadFile(handle_, buffer.data() + count, want, &got, nullptr)) {
        // A pipe whose writer has gone is at its end.
        if (GetLastError() == ERROR_BROKEN_PIPE) break;
        return LastErrorStatus();
      }
      if (got == 0) break;
      count += got;
    }
    return IoStatus::Ok();
  }
  FileIdentity Identity() const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle_, &info)) return {};
    return IdentityOf(info);
  }

 private:
  HANDLE handle_;
  bool owned_;
};

class Win32WritableFile final : public WritableFile {
 public:
  Win32WritableFile(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~Win32WritableFile() override {
    if (owned_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestTransfer));
      if (!WriteFile(handle_, bytes.data(), want, &written, nullptr)) return LastErrorStatus();
      if (written == 0) return IoStatus::Error(IoErrorKind::kOther, "nothing could be written");
      bytes = bytes.subspan(written);
    }
    return IoStatus::Ok();
  }
  IoStatus Resize(std::uint64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return LastErrorStatus();
    return IoStatus::Ok();
  }
  IoStatus Flush() override {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return IoStatus::Ok();
    if (!FlushFileBuffers(handle_)) return LastErrorStatus();
    return IoStatus::Ok();
  }
  IoStatus Close() override {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE) return IoStatus::Ok();
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return LastErrorStatus();
    return IoStatus::Ok();
  }
  FileIdentity Identity() const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle_ == INVALID_HANDLE_VALUE || GetFileType(handle_) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle_, &info)) {
      return {};
    }
    return IdentityOf(info);
  }

 private:
  HANDLE handle_;
  bool owned_;
};

// What stands at `path`, links not followed: a reparse point is a kLink.
IoStatus LookUpNotFollowingPath(const std::string& path, PathInfo& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return LastErrorStatus();
  info = PathInfo{};
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    info.kind = EntryKind::kLink;
    return IoStatus::Ok();
  }
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION details;
    if (GetFileInformationByHandle(handle, &details)) info.identity = IdentityOf(details);
    CloseHandle(handle);
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    info.kind = EntryKind::kFolder;
  } else {
    info.kind = EntryKind::kFile;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return IoStatus::Ok();
}

IoStatus AlreadyExistsOr(DWORD error) {
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
    return IoStatus::Error(IoErrorKind::kAlreadyExists, "something of that name exists");
  }
  return IoStatus::Error(KindOfError(error), ReasonOfError(error));
}

// A folder reached by its path: Win32 has no calls relative to an open
// folder in the "A" entry points, and its paths are not bounded the way
// PATH_MAX bounds POSIX ones. The calls that do not follow links check each
// component they open for a reparse point, so a path held by a folder
// opened that way has none below the folder the walk began from.
class Win32Folder final : public Folder {
 public:
  Win32Folder(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  IoStatus List(std::vector<FolderEntry>& entries) override {
    entries.clear();
    std::vector<std::string> names;
    if (IoStatus status = fs_.ListFolder(path_, names); !status.ok()) return status;
    for (std::string& name : names) {
      if (name != "." && name != "..") entries.push_back({std::move(name), ListedKind::kUnknown});
    }
    return IoStatus::Ok();
  }
  IoStatus LookUp(const std::string& name, PathInfo& info) override {
    return fs_.LookUp(JoinHostPath(path_, name), info);
  }
  IoStatus OpenFolder(const std::string& name, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    return fs_.OpenFolder(JoinHostPath(path_, name), folder, info);
  }
  IoStatus OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>& file, PathInfo& info) override {
    return fs_.OpenForReading(JoinHostPath(path_, name), file, info);
  }

  IoStatus OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) override {
    const std::string path = JoinHostPath(path_, name);
    PathInfo info;
    if (IoStatus status = LookUpNotFollowingPath(path, info); !status.ok()) return status;
    if (info.kind == EntryKind::kLink) return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link");
    if (info.kind != EntryKind::kFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
    folder = std::make_unique<Win32Folder>(fs_, path);
    return IoStatus::Ok();
  }

  IoStatus LookUpNotFollowing(const std::string& name, PathInfo& info) override {
    return LookUpNotFollowingPath(JoinHostPath(path_, name), info);
  }

  IoStatus CreateFolder(const std::string& name) override {
    if (CreateDirectoryA(JoinHostPath(path_, name).c_str(), nullptr)) return IoStatus::Ok();
    return AlreadyExistsOr(GetLastError());
  }

  IoStatus CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) override {
    HANDLE handle = CreateFileA(JoinHostPath(path_, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return AlreadyExistsOr(GetLastError());
    file = std::make_unique<Win32WritableFile>(handle, true);
    return IoStatus::Ok();
  }

  IoStatus RemoveFile(const std::string& name) override {
    const std::string path = JoinHostPath(path_, name);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
    }
    if (!DeleteFileA(path.c_str())) return LastErrorStatus();
    return IoStatus::Ok();
  }

 private:
  FileSystem& fs_;
  const std::string path_;
};

class Win32FileSystem final : public FileSystem {
 public:
  IoStatus LookUp(const std::string& path, PathInfo& info) override {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastErrorStatus();
    FindClose(search);
    info = PathInfo{};
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      info.kind = EntryKind::kFolder;
      info.identity = IdentityOfPath(path);
    } else {
      info.kind = EntryKind::kFile;
      info.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
    return IoStatus::Ok();
  }

  IoStatus ListFolder(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinHostPath(path, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return IoStatus::Ok();
      return LastErrorStatus();
    }
    do {
      names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return IoStatus::Error(KindOfError(error), ReasonOfError(error));
    return IoStatus::Ok();
  }

  IoStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file, PathInfo& info) override {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorStatus();
    BY_HANDLE_FILE_INFORMATION details;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &details) ||
        (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      CloseHandle(handle);
      return IoStatus::Error(IoErrorKind::kOther, "not a regular file");
    }
    info = PathInfo{};
    info.kind = EntryKind::kFile;
    info.size = (static_cast<std::uint64_t>(details.nFileSizeHigh) << 32) | details.nFileSizeLow;
    info.identity = IdentityOf(details);
    file = std::make_unique<Win32ReadableFile>(handle, true);
    return IoStatus::Ok();
  }

  IoStatus OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    if (IoStatus status = LookUp(path, info); !status.ok()) return status;
    if (info.kind != EntryKind::kFolder) return IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
    folder = std::make_unique<Win32Folder>(*this, path);
    return IoStatus::Ok();
  }

  IoStatus CreateFolder(const std::string& path) override {
    if (CreateDirectoryA(path.c_str(), nullptr)) return IoStatus::Ok();
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return IoStatus::Error(IoErrorKind::kAlreadyExists, "folder exists");
      }
      return IoStatus::Error(IoErrorKind::kNotAFolder, "a file of that name exists");
    }
    return IoStatus::Error(KindOfError(error), ReasonOfError(error));
  }

  IoStatus CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                 std::unique_ptr<WritableFile>& file) override {
    std::random_device seed_source;
    std::mt19937 random(seed_source() ^ GetTickCount() ^ GetCurrentProcessId());
    const std::string folder = HostParentFolder(final_path);
    std::string stem(1, '~');
    stem += HostBaseName(final_path).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
      temp_path = JoinHostPath(folder, stem + suffix);
      HANDLE handle = CreateFileA(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file = std::make_unique<Win32WritableFile>(handle, true);
        return IoStatus::Ok();
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return IoStatus::Error(KindOfError(error), ReasonOfError(error));
      }
    }
    return IoStatus::Error(IoErrorKind::kOther, "no unused temporary name");
  }

  IoStatus Rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastErrorStatus();
    }
    return IoStatus::Ok();
  }

  IoStatus RemoveFile(const std::string& path) override {
    if (!DeleteFileA(path.c_str())) return LastErrorStatus();
    return IoStatus::Ok();
  }

  IoStatus CurrentFolder(std::string& path) override {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return LastErrorStatus();
    std::string buffer(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, buffer.data());
    if (length == 0 || length >= needed) return LastErrorStatus();
    buffer.resize(length);
    path = buffer;
    return IoStatus::Ok();
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

std::unique_ptr<ReadableFile> StandardInputFile() {
  return std::make_unique<Win32ReadableFile>(GetStdHandle(STD_INPUT_HANDLE), false);
}

std::unique_ptr<WritableFile> StandardOutputFile() {
  return std::make_unique<Win32WritableFile>(GetStdHandle(STD_OUTPUT_HANDLE), false);
}

bool IsHostSeparator(char c) { return c == '\\' || c == '/'; }

char HostSeparator() { return '\\'; }

std::size_t HostRootLength(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (drive) return path.size() >= 3 && IsHostSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsHostSeparator(path[0]) && IsHostSeparator(path[1])) {
    // \\server\share\ is the root of a network path.
    std::size_t at = 2, separators = 0;
    while (at < path.size() && separators < 2) {
      if (IsHostSeparator(path[at])) ++separators;
      ++at;
    }
    return at;
  }
  return !path.empty() && IsHostSeparator(path[0]) ? 1 : 0;
}

bool IsAbsoluteHostPath(std::string_view path) {
  const std::size_t root = HostRootLength(path);
  return root > 0 && !(root == 2 && path[1] == ':');
}

std::string JoinHostPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || !IsHostSeparator(path.back())) path.push_back('\\');
  path.append(name);
  return path;
}

bool IsStorableHostName(std::string_view name) { return name.find_first_of("\\/") == std::string_view::npos; }

std::string StoredNameFromHostPath(std::string_view relative) {
  std::string stored(relative);
  for (char& c : stored) {
    if (c == '/') c = '\\';
  }
  return stored;
}

std::string HostPathFromStoredName(std::string_view stored) { return std::string(stored); }

}  // namespace qvn
