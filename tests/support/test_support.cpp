/*
 * Gives tests a scratch folder on the real disk, helpers that write, read, link and list files
 * there, and zlib codecs and record builders to hold against the engine's output. A ScratchFolder
 * makes its folder when built, turns relative names into host paths through operator/, and takes
 * the whole tree away in its destructor. The disk helpers come in two halves, one on the wide
 * Windows calls and one on POSIX and std::filesystem. An ASSERT_ that fails in a helper returns
 * from that helper only, so the calling test runs on.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "format/record_format.h"
#include "platform/file_system.h"

namespace fs = std::filesystem;

namespace qvn::test {

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("qvn-test-" + std::to_string(random()));
    std::error_code error;
    // True only when this call made the folder: a name that is already taken gives false and leads
    // to another draw, so two test processes never share a folder.
    if (fs::create_directory(candidate, error)) {
#ifdef _WIN32
      // string() would convert to the ANSI code page and could lose characters, while the helpers
      // here take UTF-8.
      path_ = Utf8FromWide(candidate.wstring());
#else
      path_ = candidate.string();
#endif
      return;
    }
  }
}

namespace {

#ifdef _WIN32
// Host paths are UTF-8 of any length on Windows: the helpers here reach them
// through the wide calls, as the engine does.
std::wstring Wide(const std::string& path) { return ExtendedWidePath(path); }

// Under Wine: runs `program` (a Linux path) with `option` and the Linux
// paths of `first` and, unless empty, `second`, as Wine runs a Linux
// program, and waits up to 5 s for `done` to hold, since Wine may signal
// such a process's end before it has run. False off Wine or when `done`
// never holds.
bool RunOnTheLinuxSide(const char* program, const char* option, const std::string& first,
                       const std::string& second, const std::function<bool()>& done) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  using DosName = WCHAR*(CDECL*)(LPCSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // Through void (*)(), the cast GCC takes between unrelated function types.
  const auto unix_name =
      reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  const auto dos_name =
      reinterpret_cast<DosName>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  // Only Wine's kernel32 exports these two, so on Windows itself the helper ends here.
  if (unix_name == nullptr || dos_name == nullptr) return false;
  // The program to start is passed separately below, so this first word serves only as its
  // argv[0]. Paths are quoted so that one with spaces stays a single argument.
  std::wstring command = WideFromUtf8(HostBaseName(program)) + L" " + WideFromUtf8(option);
  for (const std::string* path : {&first, &second}) {
    if (path->empty()) continue;
    char* unix_path = unix_name(WideFromUtf8(*path).c_str());
    if (unix_path == nullptr) return false;
    command += L" \"" + WideFromUtf8(unix_path) + L"\"";
    // Wine hands the name over in memory from the process heap. It is released here, after the
    // line above has copied it into the command.
    HeapFree(GetProcessHeap(), 0, unix_path);
  }
  WCHAR* dos_program = dos_name(program);
  if (dos_program == nullptr) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence data() of a string that is not const.
  const BOOL started = CreateProcessW(dos_program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                      &startup, &process);
  HeapFree(GetProcessHeap(), 0, dos_program);
  if (!started) return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // 500 sleeps of 10 ms make up the 5 s. `done` is asked before the first sleep, so an effect
  // already visible costs no wait. The exit code is not looked at: `done` alone decides.
  for (int i = 0; i < 500 && !done(); ++i) Sleep(10);
  return done();
}
#endif

// Whether `path` is a folder itself, not a link to one: links are never followed here.
bool IsRealFolder(const std::string& path) {
#ifdef _WIN32
  // These are the attributes of the link itself: a junction or a link to a folder carries both the
  // directory and the reparse-point bit, and the second one rules it out.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  struct stat st;
  // lstat, not stat: stat would report the folder a link leads to, and RemoveTree would then walk
  // out of the scratch folder.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Removes `path` and everything under it, walking with the engine's own
// listing: names such as "c:x", which Wine stores as they are, confuse the
// Windows side of std::filesystem.
void RemoveTree(const std::string& path) {
  FileSystem& host = HostFileSystem();
  // A link to a folder takes this branch too, so nothing under its target is listed or removed.
  if (!IsRealFolder(path)) {
#ifdef _WIN32
    // DeleteFileW refuses a read-only file, such as MakeReadOnly leaves.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Wide(path).c_str());
#else
    ::unlink(path.c_str());
#endif
    return;
  }
#ifndef _WIN32
  ::chmod(path.c_str(), 0700);  // tests may leave folders without write permission
#endif
  // Children go first, as the system removes only empty folders. The names are collected before
  // anything is deleted, so the removals cannot disturb the listing.
  std::vector<std::string> names;
  host.ListFolder(path, names);
  for (const std::string& name : names) {
    // Following "." would recurse without end, and ".." would climb out of the tree.
    if (name != "." && name != "..") RemoveTree(JoinHostPath(path, name));
  }
#ifdef _WIN32
  SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(Wide(path).c_str());
#else
  ::rmdir(path.c_str());
#endif
}

// Walks `folder` by host path while `prefix` carries the same place relative to the start, written
// with '/'. A folder "a" holding "b" gives "a/" and then "a/b". A link to a folder is listed
// without the slash and not entered, so links in a circle cannot trap the walk.
void ListTreeInto(const std::string& folder, const std::string& prefix, std::vector<std::string>& paths) {
  std::vector<std::string> names;
  HostFileSystem().ListFolder(folder, names);
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    const std::string path = JoinHostPath(folder, name);
    const bool is_folder = IsRealFolder(path);
    paths.push_back(prefix + name + (is_folder ? "/" : ""));
    if (is_folder) ListTreeInto(path, prefix + name + "/", paths);
  }
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  RemoveTree(path_);
#ifdef _WIN32
  // Wine removes no Linux link to a folder alone (RemoveDirectoryW removes
  // the folder it names): what stays goes by rm on the Linux side.
  const auto gone = [&] { return GetFileAttributesW(Wide(path_).c_str()) == INVALID_FILE_ATTRIBUTES; };
  // The check spares starting another program when RemoveTree has done the job. The empty second
  // path is left out of the command.
  if (!gone()) RunOnTheLinuxSide("/bin/rm", "-rf", path_, {}, gone);
#endif
}

// Lets a test write "a/b.txt" on any platform: each '/' becomes the host's separator before the
// join.
std::string ScratchFolder::operator/(const std::string& relative) const {
  std::string host = relative;
  for (char& c : host) {
    if (c == '/') c = HostSeparator();
  }
  return JoinHostPath(path_, host);
}

#ifdef _WIN32

// Replaces a file that exists already. The content goes out in one WriteFile call whose length is
// a DWORD, so it must stay below 4 GiB.
void WriteWholeFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << path;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  // Closed before the check, since a failing ASSERT_TRUE returns at once and would leave the
  // handle open.
  CloseHandle(file);
  ASSERT_TRUE(ok && written == content.size()) << "cannot write " << path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; PathExists
// tells the two apart when the file is missing. The share mode admits other readers, but the open
// fails while someone holds the file open for writing.
std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string content;
  if (file == INVALID_HANDLE_VALUE) return content;
  char chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) content.append(chunk, got);
  CloseHandle(file);
  return content;
}

// Looks at the link itself, so a link whose target is gone still exists.
bool PathExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  // Reached when the folder could not be made, usually for want of its parent. With only "r"
  // there, "r\a\b" fails first, the recursion makes "r\a", and the last line then makes "b". A
  // path that is its own parent is a root and ends the recursion.
  const std::string parent = HostParentFolder(path);
  if (parent == path) return;
  MakeFolder(parent);
  CreateDirectoryW(Wide(path).c_str(), nullptr);
}

void MakeReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // The call replaces the whole attribute set, so the old bits are passed along with the new one.
  SetFileAttributesW(Wide(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

namespace {

// A mount-point reparse point's data, as FSCTL_SET_REPARSE_POINT takes it.
struct MountPointData {
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // Counts the bytes after the first three fields, which take 8 bytes together.
  WORD data_length = 0;
  WORD reserved = 0;
  // Offsets and lengths are in bytes, not characters, and offsets count from the start of `names`.
  WORD substitute_offset = 0;
  WORD substitute_length = 0;
  WORD print_offset = 0;
  WORD print_length = 0;
  // Zero-filled, which supplies the NUL after each name. With both NULs, the substitute name may
  // have at most 1022 characters.
  wchar_t names[1024] = {};
};

// Makes the empty folder `at` a junction to `target`; the system's error
// when it cannot.
DWORD MakeJunction(const std::string& target, const std::string& at) {
  // Backup semantics are what lets CreateFileW open a folder at all; the reparse flag opens the
  // folder itself rather than what it may lead to.
  HANDLE folder = CreateFileW(Wide(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return GetLastError();
  std::wstring substitute = Wide(target);  // \\?\C:\..., which the junction wants as \??\C:\...
  substitute[1] = L'?';
  MountPointData data;
  const WORD bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  std::memcpy(data.names, substitute.c_str(), bytes);
  data.substitute_length = bytes;
  data.print_offset = static_cast<WORD>(bytes + sizeof(wchar_t));  // an empty print name after its NUL
  // The four offset and length fields, the name, and two NULs. A substitute of 10 characters has
  // 20 bytes, so the print name sits at 22, this length is 8 + 20 + 4 = 32, and the call below
  // passes 40 bytes with the head.
  data.data_length = static_cast<WORD>(4 * sizeof(WORD) + bytes + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, 8 + data.data_length, nullptr, 0,
                                  &returned, nullptr);
  // Read before CloseHandle, which may overwrite the last error.
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(folder);
  return error;
}

}  // namespace

void MakeFolderLink(const std::string& target, const std::string& at) {
  // A junction is set on a folder that exists, so an empty one is made first.
  ASSERT_TRUE(CreateDirectoryW(Wide(at).c_str(), nullptr)) << "cannot create " << at;
  const DWORD error = MakeJunction(target, at);
  if (error == ERROR_SUCCESS) return;
  // The empty folder must go before ln runs: ln would put the link inside it, and PathExists would
  // hold at once without any link at `at`.
  RemoveDirectoryW(Wide(at).c_str());
  // Wine: a symbolic link made on the Linux side.
  ASSERT_TRUE(RunOnTheLinuxSide("/bin/ln", "-s", target, at, [&] { return PathExists(at); }))
      << "cannot make a junction or a link at " << at << ": " << error;
}

void MakeFileLink(const std::string& target, const std::string& at) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, for developer mode
  // The link comes first and the target second here, the reverse of ln. Success counts only when
  // something can then be seen at `at`; otherwise ln gets its turn.
  if (CreateSymbolicLinkW(Wide(at).c_str(), Wide(target).c_str(), kUnprivileged) && PathExists(at)) return;
  ASSERT_TRUE(RunOnTheLinuxSide("/bin/ln", "-s", target, at, [&] { return PathExists(at); }))
      << "cannot make a link at " << at << ": " << GetLastError();
}

#else

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// As in the Windows half, a file that cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling one exists. With `error` passed, a path
  // that cannot be examined gives false instead of an exception.
  return fs::exists(fs::symlink_status(path, error));
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void MakeReadOnly(const std::string& path) {
  // On a folder this stops entries from being added or removed, which is why RemoveTree restores
  // the owner's rights first.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

void MakeFolderLink(const std::string& target, const std::string& at) { fs::create_directory_symlink(target, at); }

void MakeFileLink(const std::string& target, const std::string& at) { fs::create_symlink(target, at); }

#endif

std::string GunzipWithZlib(const std::string& gzip_bytes) {
  z_stream stream{};
  // 15 is the largest window, and adding 16 makes zlib accept the gzip wrapper only, with its
  // checksum verified.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip_bytes.data()));
  stream.avail_in = static_cast<uInt>(gzip_bytes.size());
  std::string out;
  int result = Z_OK;
  char chunk[65536];
  // Runs until the stream ends or zlib reports an error. Truncated input ends in Z_BUF_ERROR, once
  // no progress is possible, and so fails the check below.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    // avail_out is the room left over: with 65000 left of 65536, 536 bytes are new.
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

std::string InflateRawWithZlib(const std::string& deflate_bytes) {
  z_stream stream{};
  // A negative window size means bare deflate data, with no header and no checksum.
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflate_bytes.data()));
  stream.avail_in = static_cast<uInt>(deflate_bytes.size());
  std::string out;
  int result = Z_OK;
  char chunk[65536];
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
    // Data ended by a flush has no final block, so inflate never reports the end. Once the input
    // is used up and a call gains nothing, it returns Z_BUF_ERROR, which is taken as the end here.
    // With input left over it remains an error.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_STREAM_END;  // all used, no final block
  }
  EXPECT_EQ(result, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&stream);
  return out;
}

IoStatus StringReadableFile::Read(std::span<std::uint8_t> buffer, std::size_t& count) {
  // Hands out at most piece_ bytes a call, to exercise readers that must cope with short reads.
  // For 10 bytes of content, a piece_ of 4 and a large buffer, the counts are 4, 4, 2 and then 0,
  // which with Ok marks the end.
  count = std::min({buffer.size(), piece_, content_.size() - at_});
  std::memcpy(buffer.data(), content_.data() + at_, count);
  at_ += count;
  return IoStatus::Ok();
}

std::string GzipWithZlib(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound covers the worst case for a single call, so the one deflate with Z_FINISH below
  // can end the stream without a loop.
  std::string out(deflateBound(&z, static_cast<uLong>(stream.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer from its upper bound to the bytes really produced.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Lets tests write bytes such as 0x8b, which would not fit a signed char in a braced list. Zeros
  // are kept, as the string goes by its length.
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string FolderRecord(const std::string& name) {
  std::string out;
  AppendFolderRecord(name, out);
  return out;
}

std::string FileRecord(const std::string& name, const std::string& data) {
  std::string out;
  // The head takes only the size; the data follows it directly, unchanged.
  AppendFileRecordHead(name, data.size(), out);
  return out + data;
}

std::vector<IssueKind> KindsOf(const IssueList& issues) {
  std::vector<IssueKind> kinds;
  // Covers the issues the list kept, in its order and with repeats.
  for (const PathIssue& issue : issues.kept()) kinds.push_back(issue.kind);
  return kinds;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> paths;
  ListTreeInto(folder, "", paths);
  // The host's listing order varies, so sorting makes results comparable. The order is by bytes,
  // not by tree: "a.txt" comes before "a/", since '.' is below '/'.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace qvn::test
