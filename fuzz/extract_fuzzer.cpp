// Feeds arbitrary bytes to the extractor as an archive and aborts when
// anything is created outside the extraction folder, or when the archive
// being read is changed.
//
// The first byte of an input chooses how the rest reaches the extractor:
// odd, the rest is wrapped in a gzip member by zlib, so that mutations land
// in the record stream at once; even, the rest is the archive file as it
// stands (a gzip member, a cut one, or a plain record stream).
//
// A private scratch folder is laid out as
//
//   SCRATCH/archive.qvn   the input, written as a file
//   SCRATCH/a/b/out/      the extraction folder, fresh for every input
//
// so that a name climbing one, two or three levels out of the folder lands
// beside something the check below knows, and so that the archive itself is
// in reach of such a name. Only the extractor's public calls are used.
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

struct Scratch {
  fs::path root;
  fs::path archive;
  fs::path out;
};

const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    std::string pattern = (fs::temp_directory_path() / "qvn-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("extract_fuzzer: cannot create a scratch folder");
      std::abort();
    }
    Scratch made{pattern, fs::path(pattern) / "archive.qvn", fs::path(pattern) / "a" / "b" / "out"};
    fs::create_directories(made.out);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(TheScratch().root, ignored);
    });
    return made;
  }();
  return scratch;
}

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

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file.flush()) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail(path.string() + " is gone");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Scratch& scratch = TheScratch();
  const bool wrap = (data[0] & 1) != 0;
  const std::string archive = wrap ? GzipWrap(data + 1, size - 1)
                                   : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteFile(scratch.archive, archive);

  (void)qvn::ExtractArchiveInto(scratch.archive.string(), scratch.out.string());

  ExpectOnly(scratch.root, {"a", "archive.qvn"});
  ExpectOnly(scratch.root / "a", {"b"});
  ExpectOnly(scratch.root / "a" / "b", {"out"});
  if (!fs::is_directory(fs::symlink_status(scratch.out))) Fail("the extraction folder was replaced");
  if (ReadFile(scratch.archive) != archive) Fail("the archive being read was changed");

  fs::remove_all(scratch.out);
  fs::create_directory(scratch.out);
  return 0;
}
