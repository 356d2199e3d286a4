// FileSystem on Win32, through the wide "W" entry points: host paths are
// UTF-8 and reach the system as UTF-16 in the extended form (\\?\C:\...),
// so that neither MAX_PATH nor the ANSI code page limits what can be looked
// up, listed or created (wide_text.h). The code page comes in only where a
// stored name is made or read, in StoredBytesFromHostText and
// HostTextFromStoredBytes at the bottom of this file.
//
// Nothing here is a pattern: a path holding "*" or "?" is refused as an
// invalid name before any call sees it, a look-up asks for the attributes of
// exactly one path, and a listing lists exactly the folder named.
//
// The extractor's calls that never follow a link (Folder::...NotFollowing,
// CreateFolder, CreateNewFile, RemoveFile) see a junction, a symbolic link
// or any other reparse point as a link, and reach every name through the
// handle of the open folder that holds it (NtCreateFile relative to it),
// never through a path again: renaming the extraction folder, or a folder
// above a record, while a run goes on cannot redirect what follows. They
// refuse a name holding a colon, which would name a stream of a file that
// exists rather than a new file.
//
// Wine shows a Linux symbolic link to a folder as a reparse point only in a
// listing, and one to a file not at all: a handle opened on it is the
// named file's, named by that file's real path, and deleting by it deletes
// that file. So under Wine every look-up that decides to remove or replace
// also compares the name of what it opened with the name it asked for, and
// a link to a file is refused, never removed: no Win32 call removes it alone.
// Every removal (the extractor's, the packer's, the sweep of stale
// temporaries) goes by a handle opened on the name itself and checked first.
//
// A temporary archive takes the DACL of the archive it replaces before it
// is renamed over it, the part of the security descriptor that ReplaceFileW
// keeps too; the owner stays the user's, since giving a file another owner
// takes a privilege a user does not hold. (ReplaceFileW itself is not used:
// some of its failures leave the replaced file under another name.)
//
// A temporary archive is opened without FILE_SHARE_DELETE: while its run
// holds it open no other process can delete it, so the sweep of stale
// temporaries (RemoveStaleTemporaries) needs no lock of its own.
//
// A file opened for reading must be a disk file (GetFileType), so a device
// name is refused instead of read. Identities come from the volume serial
// number and file index of an open handle; folders are opened with backup
// semantics for that, which follows junctions and links to their target.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <vector>
#include <random>
#include <string_view>

#include "platform/file_system.h"
#include "platform/path_folder.h"
#include "platform/system_message.h"
#include "platform/temporary_name.h"
#include "platform/wide_text.h"

// In ntdll, which winternl.h does not declare.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context,
                                               PIO_STATUS_BLOCK io_status, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                               PUNICODE_STRING file_name, BOOLEAN restart_scan);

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

// The system's message, as one clause without the final period.
std::string ReasonOfError(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
                     nullptr);
  std::string reason = length > 0 && text != nullptr ? Utf8FromWide({text, length}) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                             reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return AsClause(reason);
}

IoStatus ErrorStatus(DWORD error) { return IoStatus::Error(KindOfError(error), ReasonOfError(error)); }

IoStatus LastErrorStatus() { return ErrorStatus(GetLastError()); }

// Whether a wide path names a device (\\.\NUL) rather than a file.
bool IsDevicePath(const std::wstring& wide) { return wide.starts_with(L"\\\\.\\"); }

// `path` as the wide calls take it (ExtendedWidePath). A wildcard is refused
// as the invalid name it is: no file name holds one, and the calls that
// would take it as a pattern must never see it.
IoStatus WidePath(const std::string& path, std::wstring& wide) {
  wide = ExtendedWidePath(path);
  const bool system_prefix = wide.starts_with(L"\\\\?\\") || IsDevicePath(wide);
  if (wide.find_first_of(L"*?", system_prefix ? 4 : 0) != std::wstring::npos) return ErrorStatus(ERROR_INVALID_NAME);
  return IoStatus::Ok();
}

// Closes a HANDLE when it goes; move-only, so that one handle is closed once.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) CloseHandle(handle_);
  }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      if (valid()) CloseHandle(handle_);
      handle_ = other.release();
    }
    return *this;
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Gives the handle up to the caller, who closes it.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

// A folder search from FindFirstFileExW, closed when it goes.
class FolderSearch {
 public:
  explicit FolderSearch(HANDLE search) : search_(search) {}
  ~FolderSearch() {
    if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
  }
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  bool valid() const { return search_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return search_; }

 private:
  HANDLE search_;
};

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

std::uint64_t SizeOf(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

// Sets `info`'s time from `ticks` (100 ns since 1601) and its permission
// bits from `attributes`: Windows has no execute bits nor groups, so a
// folder reads rwxr-xr-x and a file rw-r--r--, less the write bits when it
// is read-only.
void SetTimeAndPermissions(PathInfo& info, std::int64_t ticks, DWORD attributes) {
  const std::int64_t since_epoch = ticks - kUnixEpochTicks;
  std::int64_t seconds = since_epoch / 10000000;
  std::int64_t rest = since_epoch % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  info.modified_seconds = seconds;
  info.modified_nanoseconds = static_cast<std::uint32_t>(rest * 100);
  info.permissions = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0755 : 0644;
  if (attributes & FILE_ATTRIBUTE_READONLY) info.permissions &= ~0222u;
}

std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// `stamp`'s time as 100 ns ticks since 1601.
std::int64_t TicksOf(const ItemStamp& stamp) {
  return stamp.seconds * 10000000 + kUnixEpochTicks + static_cast<std::int64_t>(stamp.nanoseconds / 100);
}

// Sets the last write time of the open `handle` as `stamp` says and, for a
// file, the read-only flag when its permissions have no write bit.
IoStatus StampHandle(HANDLE handle, const ItemStamp& stamp, bool file) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) return LastErrorStatus();
  if (stamp.has_time) basic.LastWriteTime.QuadPart = TicksOf(stamp);
  if (file && stamp.has_permissions && (stamp.permissions & 0222) == 0) {
    basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  }
  // Zero leaves a time as it is.
  basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = basic.ChangeTime.QuadPart = 0;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic))) return LastErrorStatus();
  return IoStatus::Ok();
}

// The symbolic-link form of the system's reparse data: the driver kit's
// REPARSE_DATA_BUFFER, which the user-mode headers leave out.
struct SymbolicLinkReparse {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};

// The target of the symbolic link at `path`, as it was made (its print
// name). Fails with kOther for a junction or any other reparse point.
IoStatus ReadLinkAtPath(const std::string& path, std::string& target) {
  const std::wstring wide = ExtendedWidePath(path);
  UniqueHandle handle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return LastErrorStatus();
  std::vector<std::uint8_t> buffer(16 * 1024);
  DWORD got = 0;
  if (!DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    return LastErrorStatus();
  }
  const auto* reparse = reinterpret_cast<const SymbolicLinkReparse*>(buffer.data());
  if (got < offsetof(SymbolicLinkReparse, names) || reparse->tag != IO_REPARSE_TAG_SYMLINK) {
    return IoStatus::Error(IoErrorKind::kOther, "is a junction or another reparse point, not a symbolic link");
  }
  const std::size_t end = offsetof(SymbolicLinkReparse, names) + reparse->print_offset + reparse->print_length;
  if (end > got) return IoStatus::Error(IoErrorKind::kOther, "its reparse data is damaged");
  target = Utf8FromWide(std::wstring(reparse->names + reparse->print_offset / sizeof(WCHAR),
                                     reparse->print_length / sizeof(WCHAR)));
  return IoStatus::Ok();
}

// Stamps what `path` names itself, a link not followed.
IoStatus StampPath(const std::string& path, const ItemStamp& stamp) {
  std::wstring wide = ExtendedWidePath(path);
  HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrorStatus();
  IoStatus status = StampHandle(handle, stamp, false);
  CloseHandle(handle);
  return status;
}

// Opens whatever `wide` names, links followed, to ask about it; files and
// folders alike, without sharing conflicts.
HANDLE OpenForAttributes(const std::wstring& wide) {
  return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// ReadFile and WriteFile take 32-bit counts.
constexpr DWORD kLargestTransfer = 1u << 30;

class Win32ReadableFile final : public ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~Win32ReadableFile() override {
    if (owned_) CloseHandle(handle_);
  }
  Win32ReadableFile(const Win32ReadableFile&) = delete;
  Win32ReadableFile& operator=(const Win32ReadableFile&) = delete;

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
  Win32WritableFile(const Win32WritableFile&) = delete;
  Win32WritableFile& operator=(const Win32WritableFile&) = delete;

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
  IoStatus TakeAccessOf(const std::string& replaced) override {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return IoStatus::Ok();
    std::wstring wide;
    if (IoStatus status = WidePath(replaced, wide); !status.ok()) return status;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &dacl, nullptr, &descriptor);
    // A new archive keeps the access its folder hands down, as any new file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return IoStatus::Ok();
    if (error != ERROR_SUCCESS) return ErrorStatus(error);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0) {
      what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    }
    error = SetSecurityInfo(handle_, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    return error == ERROR_SUCCESS ? IoStatus::Ok() : ErrorStatus(error);
  }
  IoStatus Stamp(const ItemStamp& stamp) override {
    if (!owned_ || handle_ == INVALID_HANDLE_VALUE || GetFileType(handle_) != FILE_TYPE_DISK) return IoStatus::Ok();
    return StampHandle(handle_, stamp, true);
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

// Lists exactly the folder `path` (FindFirstFileExW on "path\\*", the one
// pattern ever given), calling `take(name, attributes)` for each entry in the
// order the system delivers them, "." and ".." included.
template <typename Take>
IoStatus ListFolderAt(const std::string& path, Take take) {
  std::wstring wide;
  if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
  if (wide.back() != L'\\') wide.push_back(L'\\');
  wide.push_back(L'*');
  WIN32_FIND_DATAW found;
  FolderSearch search(FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
  if (!search.valid()) {
    // Only a drive's empty root has not even "." and "..".
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return IoStatus::Ok();
    return LastErrorStatus();
  }
  do {
    take(Utf8FromWide(found.cFileName), found.dwFileAttributes);
  } while (FindNextFileW(search.get(), &found));
  if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) return ErrorStatus(error);
  return IoStatus::Ok();
}

// Opens the folder at `path`, links followed, shared with every other use;
// `details` are those of what was opened.
IoStatus OpenFolderHandle(const std::string& path, UniqueHandle& handle, BY_HANDLE_FILE_INFORMATION& details) {
  std::wstring wide;
  if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
  handle = UniqueHandle(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return LastErrorStatus();
  if (!GetFileInformationByHandle(handle.get(), &details)) return LastErrorStatus();
  return IoStatus::Ok();
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name`, one component, in the folder open as `folder`, by the
// folder's handle (NtCreateFile with RootDirectory): never by a path from
// the top, so what the folder or those above it are called by now does not
// matter. `options` are NtCreateFile's; the handle is synchronous and can
// always tell its attributes.
IoStatus OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      ULONG options, UniqueHandle& handle) {
  if (name.size() > 0x7fff) return ErrorStatus(ERROR_FILENAME_EXCED_RANGE);
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS status = NtCreateFile(&opened, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io, nullptr,
                                       FILE_ATTRIBUTE_NORMAL, share, disposition,
                                       options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) return ErrorStatus(RtlNtStatusToDosError(status));
  handle = UniqueHandle(opened);
  return IoStatus::Ok();
}

// What a handle opened by OpenInFolder tells of itself, from queries that
// need no name: Wine cannot name, and so not fully describe
// (GetFileInformationByHandle), a file whose folder was renamed after it
// was opened.
struct OpenFacts {
  DWORD attributes = 0;
  std::int64_t last_write = 0;  // 100 ns ticks since 1601
  std::uint64_t size = 0;
  std::uint64_t index = 0;  // the file index, as GetFileInformationByHandle gives it
};

IoStatus DescribeOpen(HANDLE handle, OpenFacts& facts) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof(standard))) {
    return LastErrorStatus();
  }
  FILE_INTERNAL_INFORMATION internal;
  IO_STATUS_BLOCK io;
  if (const NTSTATUS status = NtQueryInformationFile(handle, &io, &internal, sizeof(internal), FileInternalInformation);
      !NT_SUCCESS(status)) {
    return ErrorStatus(RtlNtStatusToDosError(status));
  }
  facts.attributes = basic.FileAttributes;
  facts.last_write = basic.LastWriteTime.QuadPart;
  facts.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  facts.index = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  return IoStatus::Ok();
}

// Whether the folder open as `folder` lists `name` as a reparse point. Wine
// shows a Linux link to a folder as one only in listings: a handle opened
// on it, however it is asked, describes what the link names. False when the
// listing cannot be read.
bool ListedAsLink(HANDLE folder, const std::wstring& name) {
  // A handle of its own for the query, which remembers its pattern.
  UniqueHandle listing(INVALID_HANDLE_VALUE);
  if (!OpenInFolder(folder, L"", FILE_LIST_DIRECTORY, kShareAll, FILE_OPEN,
                    FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, listing).ok()) {
    return false;
  }
  alignas(FILE_DIRECTORY_INFORMATION) unsigned char entry[sizeof(FILE_DIRECTORY_INFORMATION) + 2 * MAX_PATH * sizeof(wchar_t)];
  UNICODE_STRING pattern;
  pattern.Buffer = const_cast<wchar_t*>(name.c_str());
  pattern.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  pattern.MaximumLength = pattern.Length;
  IO_STATUS_BLOCK io;
  if (!NT_SUCCESS(NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &io, entry, sizeof(entry),
                                       FileDirectoryInformation, TRUE, &pattern, TRUE))) {
    return false;
  }
  return reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(entry)->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
}

// Whether this process runs under Wine, which shows a Linux symbolic link to
// a file as the file it names: no reparse attribute, in a listing or on a
// handle, and a handle opened on the link, FILE_OPEN_REPARSE_POINT or not,
// is the named file's, so that deleting by it deletes that file.
bool UnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// The full name of what `handle` has open, in the system's own form
// (\Device\...); empty when it cannot be told.
std::wstring NameOfOpen(HANDLE handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length + 1);
  }
}

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Under Wine, whether `handle`, opened on `name` in the folder open as
// `folder`, has another file open than the one of that name: what a Linux
// link there names, since Wine names a handle by the real path of what it
// opened. Off Wine, or when a name cannot be told, false: a link is then
// known by its reparse attribute alone.
bool WineOpenedElsewhere(HANDLE folder, HANDLE handle, const std::wstring& name) {
  if (!UnderWine()) return false;
  const std::wstring folder_name = NameOfOpen(folder), opened = NameOfOpen(handle);
  if (folder_name.empty() || opened.empty()) return false;
  std::wstring expected = folder_name;
  if (expected.back() != L'\\') expected.push_back(L'\\');
  expected += name;
  return !SameNameIgnoringCase(opened, expected);
}

// Whether `handle`, opened with FILE_OPEN_REPARSE_POINT on `name` in the
// folder open as `folder` and of `attributes`, is a link rather than the
// file or folder itself: a reparse point, or a Linux link as Wine shows it.
bool OpenedALink(HANDLE folder, HANDLE handle, const std::wstring& name, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ListedAsLink(folder, name);
  return WineOpenedElsewhere(folder, handle, name);
}

// WineOpenedElsewhere for `handle`, opened by `path`: whether under Wine the
// last component of `path` is a Linux link to a file.
bool WinePathOpenedElsewhere(const std::string& path, HANDLE handle) {
  if (!UnderWine()) return false;
  const UniqueHandle parent(OpenForAttributes(ExtendedWidePath(HostParentFolder(path))));
  return parent.valid() && WineOpenedElsewhere(parent.get(), handle, WideFromUtf8(HostBaseName(path)));
}

// The file that `path` (`wide` for the wide calls), open as `handle`,
// names once links are followed: `path` itself unless it is a symbolic link
// or another reparse point, or under Wine a Linux link.
IoStatus FinalPathOf(const std::string& path, const std::wstring& wide, HANDLE handle, std::string& final_path) {
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool link = (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) ||
                    WinePathOpenedElsewhere(path, handle);
  if (!link) {
    final_path = path;
    return IoStatus::Ok();
  }
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return LastErrorStatus();
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length + 1);
  }
  // The answer has the extended form (\\?\C:\...), which the wide calls take as it is.
  final_path = Utf8FromWide(buffer);
  return IoStatus::Ok();
}

// Removes the file at `path` itself, by a handle opened on that very name,
// so that what is checked is what goes: never a folder, and never through a
// link, which stays (kIsALink). A file another process holds open without
// sharing it for deletion stays too, with the sharing violation.
IoStatus RemoveFileItself(const std::string& path) {
  std::wstring wide;
  if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
  const UniqueHandle handle(CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!handle.valid()) return LastErrorStatus();
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof(basic))) return LastErrorStatus();
  if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link, which is not removed");
  }
  if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    return IoStatus::Error(IoErrorKind::kOther, "something other than a file has that name");
  }
  if (WinePathOpenedElsewhere(path, handle.get())) {
    return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link, which is not removed");
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
    return LastErrorStatus();
  }
  return IoStatus::Ok();
}

// An open folder. The calls that follow links (the packer's walk) go by its
// path (PathFolder), which the wide calls take whole up to 32,767
// characters. The calls that never follow one (the extractor's) go by its
// handle alone (OpenInFolder): the folder stays open while this object
// lives, and what they create, open or remove is in that very folder, even
// when it or a folder above it has been renamed or replaced meanwhile. So a
// folder opened that way depends on nothing above it staying open. What
// lies in it is on its volume: a mount point is a reparse point, a link.
class Win32Folder final : public PathFolder {
 public:
  Win32Folder(FileSystem& fs, std::string path, UniqueHandle handle, DWORD volume)
      : PathFolder(fs, std::move(path)), fs_(fs), handle_(std::move(handle)), volume_(volume) {}

  IoStatus List(std::vector<FolderEntry>& entries) override {
    entries.clear();
    return ListFolderAt(path(), [&entries](std::string name, DWORD attributes) {
      if (name == "." || name == "..") return;
      // A link or junction is what it names, which only a look-up tells.
      const ListedKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ListedKind::kUnknown
                              : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? ListedKind::kFolder
                                                                          : ListedKind::kFile;
      entries.push_back({std::move(name), kind});
    });
  }

  IoStatus OpenFolderNotFollowing(const std::string& name, std::unique_ptr<Folder>& folder) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    if (IoStatus status = OpenInFolder(handle_.get(), wide, 0, kShareAll, FILE_OPEN,
                                       FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
        !status.ok()) {
      return status;
    }
    OpenFacts facts;
    if (IoStatus status = DescribeOpen(handle.get(), facts); !status.ok()) return status;
    // Asked of the handle and, once it is open, of the listing too (Wine).
    if (OpenedALink(handle_.get(), handle.get(), wide, facts.attributes)) {
      return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link");
    }
    if (!(facts.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
    }
    folder = std::make_unique<Win32Folder>(fs_, PathOf(name), std::move(handle), volume_);
    return IoStatus::Ok();
  }

  // Kind, size and identity come from one open of `name` itself.
  IoStatus LookUpNotFollowing(const std::string& name, PathInfo& info) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    if (IoStatus status = OpenInFolder(handle_.get(), wide, 0, kShareAll, FILE_OPEN,
                                       FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
        !status.ok()) {
      return status;
    }
    OpenFacts facts;
    if (IoStatus status = DescribeOpen(handle.get(), facts); !status.ok()) return status;
    info = PathInfo{};
    info.identity = FileIdentity{volume_, facts.index, true};
    const DWORD attributes = facts.attributes;
    SetTimeAndPermissions(info, facts.last_write, attributes);
    if (OpenedALink(handle_.get(), handle.get(), wide, attributes)) {
      info.kind = EntryKind::kLink;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      info.kind = EntryKind::kFolder;
    } else {
      info.kind = EntryKind::kFile;
      info.size = facts.size;
    }
    return IoStatus::Ok();
  }

  IoStatus CreateFolder(const std::string& name) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    if (IoStatus status = OpenInFolder(handle_.get(), wide, FILE_LIST_DIRECTORY, kShareAll, FILE_CREATE,
                                       FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                                       handle);
        !status.ok()) {
      return status.kind == IoErrorKind::kAlreadyExists
                 ? IoStatus::Error(IoErrorKind::kAlreadyExists, "something of that name exists")
                 : status;
    }
    return IoStatus::Ok();
  }

  IoStatus CreateNewFile(const std::string& name, std::unique_ptr<WritableFile>& file) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    // Created only where nothing stands, a dangling link included: FILE_CREATE
    // on the name itself never creates what a link names.
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    if (IoStatus status = OpenInFolder(handle_.get(), wide, GENERIC_WRITE, FILE_SHARE_READ, FILE_CREATE,
                                       FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle);
        !status.ok()) {
      return status.kind == IoErrorKind::kAlreadyExists
                 ? IoStatus::Error(IoErrorKind::kAlreadyExists, "something of that name exists")
                 : status;
    }
    file = std::make_unique<Win32WritableFile>(handle.release(), true);
    return IoStatus::Ok();
  }

  // A link is made with the flag that lets a user without the privilege
  // make one where the system allows it (Developer Mode on Windows 10 and
  // later); elsewhere the system's refusal is the reason given.
  IoStatus CreateLink(const std::string& name, const std::string& target, bool to_folder) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    const std::wstring link = ExtendedWidePath(PathOf(name));
    const std::wstring wide_target = WideFromUtf8(target);
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (to_folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (CreateSymbolicLinkW(link.c_str(), wide_target.c_str(), flags)) {
      // Some systems (Wine 8) say they made it and make nothing.
      if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return IoStatus::Ok();
      return IoStatus::Error(IoErrorKind::kOther, "this system reports a symbolic link made, but none is there");
    }
    const DWORD error = GetLastError();
    if (error == ERROR_PRIVILEGE_NOT_HELD) {
      return IoStatus::Error(IoErrorKind::kAccessDenied,
                             "this user may not make symbolic links here (Windows allows it with Developer Mode "
                             "or the right to create them)");
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      return IoStatus::Error(IoErrorKind::kAlreadyExists, "something of that name exists");
    }
    return ErrorStatus(error);
  }

  IoStatus StampLink(const std::string& name, const ItemStamp& stamp) override {
    if (!stamp.has_time) return IoStatus::Ok();
    return StampPath(PathOf(name), stamp);
  }

  IoStatus ReadLink(const std::string& name, std::string& target) override {
    return ReadLinkAtPath(PathOf(name), target);
  }

  IoStatus StampSelf(const ItemStamp& stamp) override {
    if (!stamp.has_time) return IoStatus::Ok();
    return StampPath(path(), stamp);
  }

  IoStatus RemoveFile(const std::string& name) override {
    std::wstring wide;
    if (IoStatus status = ChildName(name, wide); !status.ok()) return status;
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    if (IoStatus status = OpenInFolder(handle_.get(), wide, DELETE, kShareAll, FILE_OPEN,
                                       FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, handle);
        !status.ok()) {
      return status;
    }
    OpenFacts facts;
    if (IoStatus status = DescribeOpen(handle.get(), facts); !status.ok()) return status;
    const DWORD attributes = facts.attributes;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // Wine's handle on a Linux link to a folder is the folder it names,
      // and so is what RemoveDirectoryW removes by the link's name: no call
      // removes the link alone, so it stays.
      if (ListedAsLink(handle_.get(), wide)) {
        return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link to a folder, which is not removed");
      }
      return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
    }
    // Wine would delete the file a Linux link names, by its real path.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && WineOpenedElsewhere(handle_.get(), handle.get(), wide)) {
      return IoStatus::Error(IoErrorKind::kIsALink, "is a symbolic link to a file, which is not removed");
    }
    // The file, or a link or junction itself, goes when the handle closes.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
      return LastErrorStatus();
    }
    return IoStatus::Ok();
  }

 private:
  // `name` as the wide calls take one component, or the reason it is no
  // name of a file in this folder: one holding a colon would name a stream
  // of the file or folder before the colon (k:s, k::$DATA), another way
  // into a file that exists and that other names, the archive among them,
  // may share; one holding a separator or a wildcard names no one entry;
  // and a device name (NUL, COM1) names the device, which is no file.
  IoStatus ChildName(const std::string& name, std::wstring& wide) const {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(":\\/*?<>\"") != std::string::npos) {
      return ErrorStatus(ERROR_INVALID_NAME);
    }
    if (IsDevicePath(ExtendedWidePath(PathOf(name)))) {
      return IoStatus::Error(IoErrorKind::kOther, "something other than a file has that name");
    }
    wide = WideFromUtf8(name);
    return IoStatus::Ok();
  }

  FileSystem& fs_;
  UniqueHandle handle_;
  DWORD volume_;  // the serial number of the volume the folder is on
};

class Win32FileSystem final : public FileSystem {
 public:
  IoStatus LookUp(const std::string& path, PathInfo& info) override {
    std::wstring wide;
    if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return LastErrorStatus();
    info = PathInfo{};
    DWORD attributes = data.dwFileAttributes;
    info.size = SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    // A link or junction is what it names, and the identity of what a path
    // names tells the packer an existing archive and a link leading back up.
    UniqueHandle handle(OpenForAttributes(wide));
    if (!handle.valid()) {
      const DWORD error = GetLastError();
      const bool dangling = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && dangling) {
        info.kind = EntryKind::kBrokenLink;
        return IoStatus::Ok();
      }
      // What cannot be opened even for its attributes is what they say, of unknown identity.
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ErrorStatus(error);
    } else if (BY_HANDLE_FILE_INFORMATION details; GetFileInformationByHandle(handle.get(), &details)) {
      attributes = details.dwFileAttributes;
      info.size = SizeOf(details.nFileSizeHigh, details.nFileSizeLow);
      info.identity = IdentityOf(details);
      data.ftLastWriteTime = details.ftLastWriteTime;
    }
    SetTimeAndPermissions(info, TicksOf(data.ftLastWriteTime), attributes);
    info.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder : EntryKind::kFile;
    if (info.kind == EntryKind::kFolder) info.size = 0;
    return IoStatus::Ok();
  }

  IoStatus ListFolder(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    return ListFolderAt(path, [&names](std::string name, DWORD) { names.push_back(std::move(name)); });
  }

  IoStatus LookUpNotFollowing(const std::string& path, PathInfo& info) override {
    std::wstring wide;
    if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return LastErrorStatus();
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return LookUp(path, info);
    info = PathInfo{};
    info.kind = EntryKind::kLink;
    SetTimeAndPermissions(info, TicksOf(data.ftLastWriteTime), data.dwFileAttributes);
    return IoStatus::Ok();
  }

  IoStatus ReadLink(const std::string& path, std::string& target) override { return ReadLinkAtPath(path, target); }

  IoStatus OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>& file, PathInfo& info) override {
    std::wstring wide;
    if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
    UniqueHandle handle(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.valid()) return LastErrorStatus();
    BY_HANDLE_FILE_INFORMATION details;
    if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle.get(), &details) ||
        (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return IoStatus::Error(IoErrorKind::kOther, "not a regular file");
    }
    info = PathInfo{};
    info.kind = EntryKind::kFile;
    info.size = SizeOf(details.nFileSizeHigh, details.nFileSizeLow);
    info.identity = IdentityOf(details);
    SetTimeAndPermissions(info, TicksOf(details.ftLastWriteTime), details.dwFileAttributes);
    file = std::make_unique<Win32ReadableFile>(handle.release(), true);
    return IoStatus::Ok();
  }

  IoStatus OpenFolder(const std::string& path, std::unique_ptr<Folder>& folder, PathInfo& info) override {
    UniqueHandle handle(INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION details;
    if (IoStatus status = OpenFolderHandle(path, handle, details); !status.ok()) return status;
    if (!(details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return IoStatus::Error(IoErrorKind::kNotAFolder, "not a folder");
    }
    info = PathInfo{};
    info.kind = EntryKind::kFolder;
    info.identity = IdentityOf(details);
    SetTimeAndPermissions(info, TicksOf(details.ftLastWriteTime), details.dwFileAttributes);
    folder = std::make_unique<Win32Folder>(*this, path, std::move(handle), details.dwVolumeSerialNumber);
    return IoStatus::Ok();
  }

  IoStatus CreateFolder(const std::string& path) override {
    std::wstring wide;
    if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return IoStatus::Ok();
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return IoStatus::Error(IoErrorKind::kAlreadyExists, "folder exists");
      }
      return IoStatus::Error(IoErrorKind::kNotAFolder, "a file of that name exists");
    }
    return ErrorStatus(error);
  }

  IoStatus OpenArchiveDestination(const std::string& path, ArchiveDestination& destination) override {
    // A handle that can only look: its type tells a device or a pipe, and
    // opening it follows symbolic links and junctions to what they name.
    std::wstring wide;
    if (IoStatus status = WidePath(path, wide); !status.ok()) return status;
    const UniqueHandle look(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!look.valid()) {
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return LastErrorStatus();
      destination.file_path = path;
      return IoStatus::Ok();
    }
    const DWORD type = GetFileType(look.get());
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
      HANDLE stream = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (stream == INVALID_HANDLE_VALUE) return LastErrorStatus();
      destination.stream = std::make_unique<Win32WritableFile>(stream, true);
      return IoStatus::Ok();
    }
    if (type != FILE_TYPE_DISK) {
      return IoStatus::Error(IoErrorKind::kOther, "not a file, a character device or a named pipe");
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(look.get(), &info)) return LastErrorStatus();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return IoStatus::Error(IoErrorKind::kIsAFolder, "is a folder");
    return FinalPathOf(path, wide, look.get(), destination.file_path);
  }

  IoStatus CreateTemporaryBeside(const std::string& final_path, std::string& temp_path,
                                 std::unique_ptr<WritableFile>& file) override {
    std::random_device seed_source;
    std::mt19937_64 random(seed_source() ^ GetTickCount64() ^ GetCurrentProcessId());
    const std::string prefix = TemporaryNamePrefix(final_path, '~');
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_path = TemporaryName(prefix, random());
      std::wstring wide;
      if (IoStatus status = WidePath(temp_path, wide); !status.ok()) return status;
      // Not shared for deletion: while it is open, no sweep can remove it.
      // WRITE_DAC: TakeAccessOf gives it the DACL of the archive it replaces.
      HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | WRITE_DAC | READ_CONTROL, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file = std::make_unique<Win32WritableFile>(handle, true);
        return IoStatus::Ok();
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return ErrorStatus(error);
    }
    return IoStatus::Error(IoErrorKind::kOther, "no unused temporary name");
  }

  void RemoveStaleTemporaries(const std::string& final_path) override {
    const std::string prefix = TemporaryNamePrefix(final_path, '~');
    const std::string folder = HostParentFolder(prefix);
    std::vector<std::string> names;
    if (!ListFolder(folder, names).ok()) return;
    for (const std::string& name : names) {
      // One still open in a live process fails with a sharing violation and
      // stays; so does anything but a file of that name, a link above all.
      const std::string path = JoinHostPath(folder, name);
      if (IsTemporaryName(path, prefix)) (void)RemoveFileItself(path);
    }
  }

  IoStatus Rename(const std::string& from, const std::string& to) override {
    std::wstring wide_from, wide_to;
    if (IoStatus status = WidePath(from, wide_from); !status.ok()) return status;
    if (IoStatus status = WidePath(to, wide_to); !status.ok()) return status;
    if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return LastErrorStatus();
    }
    return IoStatus::Ok();
  }

  IoStatus RemoveFile(const std::string& path) override { return RemoveFileItself(path); }

  IoStatus CurrentFolder(std::string& path) override {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return LastErrorStatus();
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0 || length >= needed) return LastErrorStatus();
    buffer.resize(length);
    path = Utf8FromWide(buffer);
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

bool IsStorableHostName(std::string_view name) { return name.find_first_of("\\/") == std::string_view::npos; }

std::optional<std::string> StoredBytesFromHostText(std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  if (wide.empty()) return std::string();
  const UINT code_page = GetACP();
  // The UTF-8 code page takes neither flag; it holds everything but an unpaired surrogate.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* defaulted_out = utf8 ? nullptr : &defaulted;
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, defaulted_out);
  if (needed <= 0 || defaulted) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), needed, nullptr, defaulted_out) !=
          needed ||
      defaulted) {
    return std::nullopt;
  }
  return bytes;
}

IoStatus SetNameCodePage(const std::string&) { return IoStatus::Ok(); }

std::string HostTextFromStoredBytes(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (ReadsAsUtf8(bytes)) return std::string(bytes);  // host text is UTF-8 already
  const int size = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (needed <= 0) return std::string(bytes);
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), needed);
  return Utf8FromWide(wide);
}

}  // namespace qvn
