// Feeds arbitrary bytes to the extractor as an archive and aborts when
// anything is created, changed or removed outside the extraction folder, or
// when the archive being read is changed.
//
// The first byte of an input chooses how the rest reaches the extractor.
// Bit 0 set: the rest is wrapped in a gzip member by zlib, so that mutations
// land in the record stream at once; clear: the rest is the archive file as
// it stands (a gzip member, a cut one, or a plain record stream). Bit 1 set:
// the archive file lies inside the extraction folder, where a record can
// name it; clear: it lies three levels above.
//
// A private scratch folder is laid out as
//
//   SCRATCH/elsewhere/         a folder that must stay empty
//   SCRATCH/original           a file that must keep its content
//   SCRATCH/archive.qvn        the input (bit 1 clear)
//   SCRATCH/a/b/out/           the extraction folder, made afresh for every input:
//     link -> ../../../elsewhere   a symbolic link to the outside folder
//     hard                         a hard link to SCRATCH/original
//     archive.qvn                  the input (bit 1 set)
//
// so that a name climbing one, two or three levels out of the folder lands
// beside something the checks know, and a name through `link` or onto
// `hard` reaches outside data. Only the extractor's public calls are used.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include "extract/extractor.h"

namespace {

namespace fs = std::filesystem;

// Says what went wrong and aborts, which libFuzzer takes for a crash.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "extract_fuzzer: %s\n", what.c_str());
  std::abort();
}

// `bytes` as one gzip member, compressed by zlib.
std::string GzipWrap(const std::uint8_t* bytes, std::size_t size) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    Fail("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(size)) + 32, '\0');
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) Fail("deflate did not finish");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Replaces the file at `path` with `content`; aborts when it cannot.
void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file.flush()) Fail("cannot write " + path.string());
}

// The whole content of the file at `path`; aborts when it cannot be opened.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail(path.string() + " is gone");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr char kOriginalContent[] = "the original content\n";

struct Scratch {
  fs::path root;
  fs::path out;
};

// The process's scratch folder, made on first use and removed at exit.
const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "qvn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("extract_fuzzer: cannot create a scratch folder");
      std::abort();
    }
    Scratch made{pattern, fs::path(pattern) / "a" / "b" / "out"};
    fs::create_directories(made.root / "a" / "b");
    fs::create_directory(made.root / "elsewhere");
    WriteFile(made.root / "original", kOriginalContent);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(TheScratch().root, ignored);
    });
    return made;
  }();
  return scratch;
}

// Aborts unless `folder` holds exactly the entries `expected`.
void ExpectOnly(const fs::path& folder, const std::set<std::string>& expected) {
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    found.insert(entry.path().filename().string());
  }
  for (const std::string& name : found) {
    if (!expected.contains(name)) Fail("created outside the extraction folder: " + (folder / name).string());
  }
  for (const std::string& name : expected) {
    if (!found.contains(name)) Fail("removed outside the extraction folder: " + (folder / name).string());
  }
}

// Makes the extraction folder afresh, with its links, and removes the last input.
void MakeExtractionFolder(const Scratch& scratch) {
  fs::remove(scratch.root / "archive.qvn");
  fs::remove_all(scratch.out);
  fs::create_directory(scratch.out);
  fs::create_directory_symlink(fs::path("..") / ".." / ".." / "elsewhere", scratch.out / "link");
  fs::create_hard_link(scratch.root / "original", scratch.out / "hard");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Scratch& scratch = TheScratch();
  const bool wrap = (data[0] & 1) != 0;
  const bool inside = (data[0] & 2) != 0;
  const std::string archive =
      wrap ? GzipWrap(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  MakeExtractionFolder(scratch);
  const fs::path archive_path = (inside ? scratch.out : scratch.root) / "archive.qvn";
  WriteFile(archive_path, archive);

  (void)qvn::ExtractArchiveInto(archive_path.string(), scratch.out.string());

  if (inside) {
    ExpectOnly(scratch.root, {"a", "elsewhere", "original"});
  } else {
    ExpectOnly(scratch.root, {"a", "archive.qvn", "elsewhere", "original"});
  }
  ExpectOnly(scratch.root / "a", {"b"});
  ExpectOnly(scratch.root / "a" / "b", {"out"});
  ExpectOnly(scratch.root / "elsewhere", {});
  if (ReadFile(scratch.root / "original") != kOriginalContent) Fail("written through a hard link");
  if (!fs::is_directory(fs::symlink_status(scratch.out))) Fail("the extraction folder was replaced");
  if (ReadFile(archive_path) != archive) Fail("the archive being read was changed");
  return 0;
}
