// Helpers shared by the engine's tests: scratch folders on the real disk,
// whole-file reads and writes, and decompression by zlib's own gzip reader,
// which stands apart from the engine's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "report.h"

namespace qvn::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // `relative` (with '/' separators) under this folder, as a host path.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

void WriteWholeFile(const std::string& path, const std::string& content);
std::string ReadWholeFile(const std::string& path);
bool PathExists(const std::string& path);
void MakeFolder(const std::string& path);
// Marks a file read-only for its owner and everyone else.
void MakeReadOnly(const std::string& path);
// Makes `at` a link to the folder `target`: a symbolic link on POSIX; on
// Windows a junction, or under Wine, which makes neither, a symbolic link
// on the Linux side, which Wine shows as a reparse point.
void MakeFolderLink(const std::string& target, const std::string& at);
// Makes `at` a symbolic link to the file `target`, which must exist: on
// Windows with CreateSymbolicLinkW, or under Wine, whose CreateSymbolicLinkW
// reports success and makes nothing, on the Linux side, where Wine shows it
// as the file it names.
void MakeFileLink(const std::string& target, const std::string& at);

// A readable file over `content` that hands out at most `piece` bytes a read.
class StringReadableFile final : public ReadableFile {
 public:
  explicit StringReadableFile(std::string content, std::size_t piece = SIZE_MAX)
      : content_(std::move(content)), piece_(piece) {}
  IoStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override;

 private:
  std::string content_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

// Inflates a gzip file with zlib's gzip decoder; fails the test on damage.
std::string GunzipWithZlib(const std::string& gzip_bytes);

// Inflates raw deflate data with zlib, up to its final block or, for a
// stream that has none, its last byte; fails the test on damage.
std::string InflateRawWithZlib(const std::string& deflate_bytes);

// Compresses `stream` into one gzip member with zlib's own gzip writer.
std::string GzipWithZlib(const std::string& stream);

// The bytes a record stream is made of, written out as in the format's own notation.
std::string Bytes(std::initializer_list<int> values);

// A whole folder record, and a whole file record with its data.
std::string FolderRecord(const std::string& name);
std::string FileRecord(const std::string& name, const std::string& data);

// The kinds of `issues`, in order.
std::vector<IssueKind> KindsOf(const IssueList& issues);

// Every path under `folder`, relative, with '/' separators, sorted; folders end in '/'.
std::vector<std::string> ListTree(const std::string& folder);

}  // namespace qvn::test
