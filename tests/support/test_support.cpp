#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    if (fs::create_directory(candidate, error)) {
#ifdef _WIN32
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
#endif

// Whether `path` is a folder itself, not a link to one: links are never followed here.
bool IsRealFolder(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Removes `path` and everything under it, walking with the engine's own
// listing: names such as "c:x", which Wine stores as they are, confuse the
// Windows side of std::filesystem.
void RemoveTree(const std::string& path) {
  FileSystem& host = HostFileSystem();
  if (!IsRealFolder(path)) {
#ifdef _WIN32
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
  std::vector<std::string> names;
  host.ListFolder(path, names);
  for (const std::string& name : names) {
    if (name != "." && name != "..") RemoveTree(JoinHostPath(path, name));
  }
#ifdef _WIN32
  SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(Wide(path).c_str());
#else
  ::rmdir(path.c_str());
#endif
}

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

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::operator/(const std::string& relative) const {
  std::string host = relative;
  for (char& c : host) {
    if (c == '/') c = HostSeparator();
  }
  return JoinHostPath(path_, host);
}

#ifdef _WIN32

void WriteWholeFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << path;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == content.size()) << "cannot write " << path;
}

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

bool PathExists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  const std::string parent = HostParentFolder(path);
  if (parent == path) return;
  MakeFolder(parent);
  CreateDirectoryW(Wide(path).c_str(), nullptr);
}

void MakeReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  SetFileAttributesW(Wide(path).c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

#else

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

#endif

std::string GunzipWithZlib(const std::string& gzip_bytes) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip_bytes.data()));
  stream.avail_in = static_cast<uInt>(gzip_bytes.size());
  std::string out;
  int result = Z_OK;
  char chunk[65536];
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the gzip member";
  inflateEnd(&stream);
  return out;
}

std::string InflateRawWithZlib(const std::string& deflate_bytes) {
  z_stream stream{};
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
    if (result == Z_BUF_ERROR && stream.avail_in == 0) result = Z_STREAM_END;  // all used, no final block
  }
  EXPECT_EQ(result, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&stream);
  return out;
}

IoStatus StringReadableFile::Read(std::span<std::uint8_t> buffer, std::size_t& count) {
  count = std::min({buffer.size(), piece_, content_.size() - at_});
  std::memcpy(buffer.data(), content_.data() + at_, count);
  at_ += count;
  return IoStatus::Ok();
}

std::string GzipWithZlib(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(stream.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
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
  AppendFileRecordHead(name, data.size(), out);
  return out + data;
}

std::vector<IssueKind> KindsOf(const std::vector<PathIssue>& issues) {
  std::vector<IssueKind> kinds;
  for (const PathIssue& issue : issues) kinds.push_back(issue.kind);
  return kinds;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> paths;
  ListTreeInto(folder, "", paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace qvn::test
