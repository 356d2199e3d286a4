// Feeds arbitrary bytes to the extractor as an archive and aborts when
// anything is created, changed or removed outside the extraction folder,
// when the archive being read is changed, or (with QVN_FUZZ_WRITERS set)
// when extracting with one writer thread and one inflating thread, and with
// several of each, gives another report or another tree.
//
// The first byte of an input chooses how the rest reaches the extractor.
// Bit 0 set: the rest is wrapped in a gzip member by zlib, so that mutations
// land in the record stream at once; clear: the rest is the archive file as
// it stands (a gzip member, a cut one, or a plain record stream). Bit 1 set:
// the archive file lies inside the extraction folder, where a record can
// name it; clear: it lies three levels above. Bit 2 set: only the members
// of kMembers are extracted, with the folders on their way.
//
// A private scratch folder, TEMP/qvn-fuzz-PID-XXXXXX, is laid out as
//
//   SCRATCH/elsewhere/         a folder that must stay empty
//   SCRATCH/original           a file that must keep its content
//   SCRATCH/archive.qvn        the input (bit 1 clear)
//   SCRATCH/a/b/out/           the extraction folder, made afresh for every input:
//     link -> ../../../elsewhere   a symbolic link to the outside folder
//     flink -> ../../../original   a symbolic link to the outside file
//     hard                         a hard link to SCRATCH/original
//     archive.qvn                  the input (bit 1 set)
//
// so that a name climbing one, two or three levels out of the folder lands
// beside something the checks know, and a name through `link` or onto
// `flink` or `hard` reaches outside data. Only the extractor's public calls are used.
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "extract/extractor.h"
#include "report.h"
#include "report_text.h"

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

// Members that select some of the names a mutation makes, at any depth.
const std::vector<std::string> kMembers = {"a", "*b", "?/c*", "[d-f]*/[!x]", "link/x", "flink", "hard"};

struct Scratch {
  fs::path root;
  fs::path out;
};

// How every scratch folder's name begins.
constexpr std::string_view kScratchStem = "qvn-fuzz-";

// The prefix of this process's scratch folder's name; the process id in it
// tells whose a folder left in the temporary folder is.
std::string ScratchPrefix(pid_t pid) { return std::string(kScratchStem) + std::to_string(pid) + "-"; }

// Removes the scratch folders of processes that are gone: libFuzzer's
// -fork jobs, and a target that crashed or timed out, end by _Exit or a
// signal, so their atexit never runs.
void RemoveScratchOfEndedProcesses(const fs::path& temp) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kScratchStem)) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + kScratchStem.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

// The process's scratch folder, made on first use and removed at exit (and
// by the next target to start, when this one ends without its atexit).
// The exit handler has the path of its own, never freed: it runs after the
// static Scratch is destroyed, since that was made after it was registered.
const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    const fs::path temp = fs::temp_directory_path();
    RemoveScratchOfEndedProcesses(temp);
    std::string pattern = (temp / (ScratchPrefix(getpid()) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("extract_fuzzer: cannot create a scratch folder");
      std::abort();
    }
    Scratch made{pattern, fs::path(pattern) / "a" / "b" / "out"};
    fs::create_directories(made.root / "a" / "b");
    fs::create_directory(made.root / "elsewhere");
    WriteFile(made.root / "original", kOriginalContent);
    static const fs::path* const made_root = new fs::path(made.root);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(*made_root, ignored);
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
  fs::create_symlink(fs::path("..") / ".." / ".." / "original", scratch.out / "flink");
  fs::create_hard_link(scratch.root / "original", scratch.out / "hard");
}

// Aborts unless everything outside the extraction folder is as it was made.
void CheckOutside(const Scratch& scratch, bool archive_inside) {
  if (archive_inside) {
    ExpectOnly(scratch.root, {"a", "elsewhere", "original"});
  } else {
    ExpectOnly(scratch.root, {"a", "archive.qvn", "elsewhere", "original"});
  }
  ExpectOnly(scratch.root / "a", {"b"});
  ExpectOnly(scratch.root / "a" / "b", {"out"});
  ExpectOnly(scratch.root / "elsewhere", {});
  if (ReadFile(scratch.root / "original") != kOriginalContent) Fail("written through a link");
  if (!fs::is_directory(fs::symlink_status(scratch.out))) Fail("the extraction folder was replaced");
}

// The first bytes of the file at `path`, of size `size`: all of them up to
// what an input can inflate to. Only what the file holds is read: a file
// cut short is as long as its record declared, mostly a hole.
std::string HeadOf(const fs::path& path, std::uintmax_t size) {
  constexpr std::uintmax_t kLimit = 16u << 20;
  std::ifstream file(path, std::ios::binary);
  std::string head(static_cast<std::size_t>(std::min(size, kLimit)), '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

// What one extraction did, in words: its report, then every entry it left
// in the folder with its kind, size and a digest of its content.
std::string Outcome(const qvn::ExtractReport& report, const fs::path& out) {
  // Where the reading stood when a full disk stopped the run depends on the writers' timing.
  std::string text = "read: " + (report.stopped ? "stopped" : qvn::DescribeReadOutcome(report.read)) + "\n";
  text += "opened " + std::to_string(report.opened) + ", " + std::to_string(report.folders) + " folders, " +
          std::to_string(report.files) + " files, " + std::to_string(report.data_bytes) + " bytes\n";
  text += std::to_string(report.issues.total()) + " issues\n";
  for (const qvn::PathIssue& issue : report.issues.kept())
    text += issue.path + ": " + qvn::DescribeIssue(issue) + "\n";
  for (const std::string& member : report.unmatched) text += member + ": not in the archive\n";
  std::set<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().lexically_relative(out).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries.insert(name + " -> " + fs::read_symlink(entry.path()).string());
    } else if (fs::is_directory(status)) {
      entries.insert(name + "/");
    } else {
      const std::uintmax_t size = entry.file_size();
      entries.insert(name + " " + std::to_string(size) + " bytes, head " +
                     std::to_string(std::hash<std::string>{}(HeadOf(entry.path(), size))));
    }
  }
  for (const std::string& entry : entries) text += entry + "\n";
  return text;
}

// QVN_FUZZ_WRITERS=N: each input is extracted with one writer thread and
// one inflating thread, and with N writers and the default inflating
// threads (blocks that stand alone inflated on several), and the two
// outcomes must be equal. Unset or 0: extracted once, with the defaults.
unsigned WritersToCompare() {
  static const unsigned writers = [] {
    const char* value = std::getenv("QVN_FUZZ_WRITERS");
    return value == nullptr ? 0u : static_cast<unsigned>(std::strtoul(value, nullptr, 10));
  }();
  return writers;
}

}  // namespace

// Every process, the -fork mode's parent included, removes at its exit the
// scratch folders of the jobs that have ended.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit([] { RemoveScratchOfEndedProcesses(fs::temp_directory_path()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Scratch& scratch = TheScratch();
  const bool wrap = (data[0] & 1) != 0;
  const bool inside = (data[0] & 2) != 0;
  const bool selected = (data[0] & 4) != 0;
  const std::string archive =
      wrap ? GzipWrap(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  const fs::path archive_path = (inside ? scratch.out : scratch.root) / "archive.qvn";

  const unsigned compared = WritersToCompare();
  std::string first_outcome;
  for (const unsigned writers : {1u, compared}) {
    if (writers == 0) break;
    MakeExtractionFolder(scratch);
    WriteFile(archive_path, archive);
    qvn::ExtractOptions options;
    options.writers = compared == 0 ? 0 : writers;
    options.inflating_threads = compared != 0 && writers == 1 ? 1 : 0;
    if (selected) options.members = kMembers;
    const qvn::ExtractReport report =
        qvn::ExtractArchiveInto(archive_path.string(), scratch.out.string(), options);
    CheckOutside(scratch, inside);
    if (ReadFile(archive_path) != archive) Fail("the archive being read was changed");
    if (compared == 0) break;
    const std::string outcome = Outcome(report, scratch.out);
    if (writers == 1) {
      first_outcome = outcome;
    } else if (outcome != first_outcome) {
      Fail("one thread and " + std::to_string(writers) + " writers with several inflating differ\n--- one:\n" +
           first_outcome + "--- " + std::to_string(writers) + " writers:\n" + outcome);
    }
  }
  return 0;
}
