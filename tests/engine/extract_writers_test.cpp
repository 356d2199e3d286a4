// Extraction with one writer thread and with eight: the same hostile,
// damaged, cut and conflicting archives give the same report, issue by
// issue in the same order, and the same tree with the same content.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <random>
#include <thread>

#include "extract/extractor.h"
#include "extract/file_writers.h"
#include "memory_file_system.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::GzipWithZlib;
using test::ScratchFolder;

const auto& D = test::FolderRecord;
const auto& F = test::FileRecord;

std::string Describe(const ExtractReport& report) {
  // Where the reading stood when a run stopped depends on the writers' timing.
  std::string text = "read: " + (report.stopped ? "stopped" : DescribeReadOutcome(report.read)) + "\n";
  text += "folders " + std::to_string(report.folders) + ", files " + std::to_string(report.files) + ", bytes " +
          std::to_string(report.data_bytes) + "\n";
  for (const PathIssue& issue : report.issues.kept()) text += issue.path + ": " + DescribeIssue(issue) + "\n";
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The tree under `folder` with every file's size and content; a damaged
// size field can make a sparse file of gigabytes, whose content is not read.
std::string TreeWithContent(const std::string& folder) {
  std::string text;
  for (const std::string& path : test::ListTree(folder)) {
    text += path + "\n";
    if (path.back() == '/') continue;
    const std::uintmax_t size = std::filesystem::file_size(folder + "/" + path);
    text += std::to_string(size) + "\n";
    if (size < (16u << 20)) text += test::ReadWholeFile(folder + "/" + path) + "\n";
  }
  return text;
}

// Extracts `archive` with `writers` threads into a fresh folder; the report and the tree, as text.
std::string ExtractWith(unsigned writers, const std::string& archive) {
  ScratchFolder scratch;
  test::WriteWholeFile(scratch / "a.qvn", archive);
  test::MakeFolder(scratch / "out");
  ExtractOptions options;
  options.writers = writers;
  const ExtractReport report = ExtractArchiveInto(scratch / "a.qvn", scratch / "out", options);
  return Describe(report) + TreeWithContent(scratch / "out");
}

// Many records, some of one name, some refused, some under files, some large.
std::string MixedStream(unsigned seed) {
  std::mt19937 random(seed);
  const char* const names[] = {"a", "b", "A", "a\\x", "b\\y", "c", "a\\..\\z", "..\\up", "a\\x\\deep"};
  std::string stream = D("a") + D("b");
  for (int i = 0; i < 300; ++i) {
    const std::string name = names[random() % std::size(names)] + std::string(random() % 3 ? "\\f" : "") +
                             std::to_string(random() % 40);
    switch (random() % 12) {
      case 0:
      case 1: stream += D(name); break;
      case 2: stream += F(name, std::string(random() % (2 << 20), static_cast<char>('a' + i % 26))); break;
      default: stream += F(name, std::to_string(i)); break;
    }
  }
  return stream + "e";
}

// The folder of a file record is a file: the system's words for it.
#ifdef _WIN32
const char* const kUnderAFile = "x/y: cannot create file: ";
#else
const char* const kUnderAFile = "x/y: cannot create file: not a directory\n";
#endif

TEST(ExtractionWriters, SameReportWithOneWriterAndWithEight) {
  struct Case {
    std::string what;
    std::string archive;
    std::vector<std::string> expected;  // lines the report and tree must hold, as one thread gives them
  };
  std::vector<Case> cases = {
      {"the later of two files of one name wins",
       F("x", std::string(3 << 20, 'f')) + F("x", "second") + F("y", "1") + F("y", std::string(2 << 20, 's')) +
           F("y", "last") + "e",
       {"x\n6\nsecond\n", "y\n4\nlast\n"}},
      {"a folder record and a file under a file of that name",
       F("x", "file") + D("x") + F("x\\y", "under a file") + D("d") + F("d\\f", "in d") + "e",
       {"x: cannot create folder: a file of that name exists, and 1 more below it\n"}},
      {"a file under a file of that name, with no folder record", F("x", "file") + F("x\\y", "under a file") + "e",
       {kUnderAFile}},
      {"names that differ in case", F("Name", "upper") + F("name", "lower") + D("N") + F("n\\f", "f") + "e", {}},
      {"a large file cut short", F("big", std::string(5 << 20, 'b')).substr(0, 3 << 20),
       {"big: archive ends inside this file, filled with zero bytes after byte "}},
      {"hostile names between files",
       F("ok", "1") + F("..\\evil", "2") + D("C:\\x") + F("/abs", "3") + F("k", "4") + "e",
       {"../evil: refused: name leaves the extraction folder\nC:/x: refused: name has a drive prefix\n"}},
  };
  // Runs of small files in three folders, each folder's names written again
  // by a later run: the writers spread over the folders, the last run wins.
  std::string runs = D("d0") + D("d1") + D("d2");
  for (int run = 0; run < 6; ++run) {
    for (int i = 0; i < 60; ++i) runs += F("d" + std::to_string(run % 3) + "\\f" + std::to_string(i), std::to_string(run));
  }
  cases.push_back({"runs of files in three folders, written twice", runs + "e",
                   {"d0/f59\n1\n3\n", "d1/f0\n1\n4\n", "d2/f31\n1\n5\n", "files 360"}});
  for (unsigned seed = 1; seed <= 3; ++seed) cases.push_back({"mixed records, seed " + std::to_string(seed), MixedStream(seed), {}});
  // As the extract fuzzer found it: files "a" and "a\b" beside a folder
  // "a", again and again, each record waiting for the files on its way.
  std::string one_name = D("a\\.");
  for (int i = 0; i < 100; ++i) {
    one_name += F("a\\.\\b", std::to_string(i)) + F("a", "file") + F("a\\b", "") + D("a") + F("a\\c", "c");
  }
  cases.push_back({"a file and a folder of one name, again and again", one_name + "e",
                   {"a: cannot create file: a folder of that name exists\n", "a/b\n0\n\na/c\n1\nc\n"}});
  const std::string small = D("d") + F("d\\a", "alpha") + F("d\\a", "again") + D("d\\a") + F("c", "gamma") + "e";
  const std::string small_archive = GzipWithZlib(small);
  for (std::size_t length = 0; length <= small_archive.size(); length += 3) {
    cases.push_back({"cut at " + std::to_string(length), small_archive.substr(0, length), {}});
  }
  for (std::size_t at = 10; at < small_archive.size(); at += 5) {
    std::string damaged = small_archive;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    cases.push_back({"flipped byte " + std::to_string(at), damaged, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = c.archive.empty() || c.archive[0] == '\x1f' ? c.archive : GzipWithZlib(c.archive);
    const std::string one = ExtractWith(1, archive);
    EXPECT_EQ(ExtractWith(8, archive), one);
    for (const std::string& line : c.expected) EXPECT_NE(one.find(line), std::string::npos) << line << "\nin\n" << one;
  }
}

// Each file's writes fail past a per-file limit, as on a file system that
// caps a file's size, from the 72nd file on: every issue lands at its
// record, in stream order, whatever the number of writers, and each failed
// file is removed. Failing as a full disk, they stop the run at the first;
// failing otherwise, they give one line per file.
TEST(ExtractionWriters, SameReportWhenFilesPassAWriteLimit) {
  std::string stream;
  for (int i = 0; i < 200; ++i) stream += F("f" + std::to_string(i), std::string(static_cast<std::size_t>(i * 7), 'x'));
  stream += "e";
  const std::string archive = GzipWithZlib(stream);
  const struct {
    IoStatus failure;
    std::string first_line;
    std::size_t lines;
  } cases[] = {
      {IoStatus::Error(IoErrorKind::kNoSpace, "no space left on device"),
       "f72: no space left on device, extraction stopped with 72 files extracted\n", 1},
      {IoStatus::Error(IoErrorKind::kOther, "input/output error"), "f72: cannot write file: input/output error\n",
       128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.reason);
    std::string reports[2];
    for (const unsigned writers : {1u, 8u}) {
      test::MemoryFileSystem fs;
      fs.AddFile(test::MemoryRoot() + "a.qvn", archive);
      fs.AddFolder(test::MemoryRoot() + "out");
      fs.per_file_write_limit = 500;
      fs.write_failure = c.failure;
      ExtractOptions options;
      options.file_system = &fs;
      options.writers = writers;
      const ExtractReport report =
          ExtractArchiveInto(test::MemoryRoot() + "a.qvn", test::MemoryRoot() + "out", options);
      EXPECT_EQ(report.issues.total(), c.lines);
      reports[writers == 8] = Describe(report);
      for (int i = 72; i < 200; ++i) {
        EXPECT_FALSE(fs.Exists(test::MemoryRoot() + "out" + HostSeparator() + "f" + std::to_string(i))) << i;
      }
    }
    EXPECT_NE(reports[0].find("files 72,"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(c.first_line), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1], reports[0]);
  }
}

// Memory that runs out on a writer thread, for a file handed over whole or
// one that streams: that file is removed and reported, the others are
// written, and the run goes on.
TEST(ExtractionWriters, MemoryRunningOutOnAWriterLeavesThatFileOut) {
  const std::string big(3u << 20, 'b');
  const struct {
    const char* what;
    std::string stream;
    int failing_write;  // counted from 1, over the whole run
  } cases[] = {
      {"a small file", F("a", "1") + F("b", "2") + F("c", "3") + "e", 2},
      {"a file that streams, at its second piece", F("a", "1") + F("b", big) + F("c", "3") + "e", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryFileSystem fs;
    fs.AddFile(test::MemoryRoot() + "a.qvn", GzipWithZlib(c.stream));
    fs.AddFolder(test::MemoryRoot() + "out");
    int writes = 0;
    fs.on_write = [&](std::size_t) {
      if (++writes == c.failing_write) throw std::bad_alloc();
    };
    ExtractOptions options;
    options.file_system = &fs;
    options.writers = 1;  // the writes in stream order
    const ExtractReport report = ExtractArchiveInto(test::MemoryRoot() + "a.qvn", test::MemoryRoot() + "out", options);
    const std::string out = test::MemoryRoot() + "out" + std::string(1, HostSeparator());
    EXPECT_EQ(Describe(report), "read: complete\nfolders 0, files 2, bytes 2\nb: cannot write file: out of memory, not written\n");
    EXPECT_FALSE(fs.Exists(out + "b"));
    EXPECT_EQ(fs.Content(out + "c"), "3");
  }
}

// A slow disk: the parsing thread never runs further ahead of the writers
// than the bound on data in flight, whatever size the archive declares.
TEST(ExtractionWriters, DataInFlightIsBounded) {
  constexpr std::size_t kFileBytes = 96u << 20;
  const std::string archive = GzipWithZlib(F("big", std::string(kFileBytes, '\0')) + F("small", "s") + "e");
  class Ahead final : public JobObserver {
   public:
    void OnData(std::uint64_t bytes) override {
      parsed += bytes;
      most_ahead = std::max(most_ahead, parsed - written.load());
    }
    std::uint64_t parsed = 0, most_ahead = 0;
    std::atomic<std::uint64_t> written{0};
  } ahead;
  test::MemoryFileSystem fs;
  fs.AddFile(test::MemoryRoot() + "a.qvn", archive);
  fs.AddFolder(test::MemoryRoot() + "out");
  fs.on_write = [&](std::size_t bytes) {
    ahead.written += bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ExtractOptions options;
  options.file_system = &fs;
  options.observer = &ahead;
  const ExtractReport report = ExtractArchiveInto(test::MemoryRoot() + "a.qvn", test::MemoryRoot() + "out", options);
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(fs.Content(test::MemoryRoot() + "out" + std::string(1, HostSeparator()) + "big").size(), kFileBytes);
  // The bound, plus the piece the parser holds when it waits for room; and
  // the parser did run up to it, so the bound is what held it back.
  EXPECT_LE(ahead.most_ahead, FileWriters::kMaxBytesInFlight + (1u << 20));
  EXPECT_GE(ahead.most_ahead, FileWriters::kMaxBytesInFlight / 2);
}

// Many one-byte files and a slow disk: the parsing thread never has more
// files handed over and unwritten than the cap on files in flight, plus the
// batch it fills and the record it is on; and it runs up to the cap, so the
// cap is what holds it back.
TEST(ExtractionWriters, FilesInFlightAreBounded) {
  constexpr int kFiles = 3 * static_cast<int>(FileWriters::kMaxJobsInFlight);
  std::string stream;
  for (int i = 0; i < kFiles; ++i) stream += F("f" + std::to_string(i), "x");
  const std::string archive = GzipWithZlib(stream + "e");
  std::atomic<std::uint64_t> written{0};
  class Ahead final : public JobObserver {
   public:
    explicit Ahead(const std::atomic<std::uint64_t>& written) : written_(written) {}
    void OnEntry(const std::string&, bool) override {
      ++parsed;
      most_ahead = std::max(most_ahead, parsed - written_.load());
    }
    std::uint64_t parsed = 0, most_ahead = 0;

   private:
    const std::atomic<std::uint64_t>& written_;
  } ahead(written);
  test::MemoryFileSystem fs;
  fs.AddFile(test::MemoryRoot() + "a.qvn", archive);
  fs.AddFolder(test::MemoryRoot() + "out");
  fs.on_write = [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++written;  // one write for each file
  };
  ExtractOptions options;
  options.file_system = &fs;
  options.observer = &ahead;
  options.writers = 2;
  const ExtractReport report = ExtractArchiveInto(test::MemoryRoot() + "a.qvn", test::MemoryRoot() + "out", options);
  EXPECT_TRUE(report.complete());
  EXPECT_EQ(report.files, static_cast<std::uint64_t>(kFiles));
  EXPECT_LE(ahead.most_ahead, FileWriters::kMaxJobsInFlight + FileWriters::kBatchJobs + 1);
  EXPECT_GE(ahead.most_ahead, FileWriters::kMaxJobsInFlight / 2);
}

// A cancel that comes while the parsing thread waits for room in the
// writers, for bytes (one large file streaming) or for files (many small
// ones): the run ends as cancelled instead of waiting, and what was handed
// over is settled. The file that was streaming is removed; small files
// handed over whole are written, the same leading run of the archive's
// files, and none after them. The writers stop within what was in flight
// when the cancel came.
TEST(ExtractionWriters, CancelWhileTheParserWaitsForRoom) {
  constexpr std::size_t kCancelFiles = 3 * FileWriters::kMaxJobsInFlight;
  const struct {
    const char* what;
    std::string stream;
    std::uint64_t parsed_ahead;  // how far ahead the parser is once it waits, in the unit below
    bool count_files;            // files parsed ahead of the writes, else bytes
    std::chrono::microseconds write_time;
  } cases[] = {
      {"for bytes", F("small", "s") + F("big", std::string(96u << 20, '\0')) + F("after", "a") + "e",
       FileWriters::kMaxBytesInFlight / 2, false, std::chrono::milliseconds(1)},
      {"for files",
       [] {
         std::string stream;
         for (std::size_t i = 0; i < kCancelFiles; ++i) stream += F("f" + std::to_string(10000 + i), "x");
         return stream + "e";
       }(),
       FileWriters::kMaxJobsInFlight / 2, true, std::chrono::microseconds(200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct Progress final : public JobObserver {
      void OnEntry(const std::string&, bool) override { ++files; }
      void OnData(std::uint64_t bytes) override { parsed_bytes += bytes; }
      std::atomic<std::uint64_t> files{0}, parsed_bytes{0}, writes{0}, written_bytes{0};
      std::uint64_t at_cancel = 0;  // bytes or files written when the cancel came
      CancelFlag cancel;
    } progress;
    test::MemoryFileSystem fs;
    fs.AddFile(test::MemoryRoot() + "a.qvn", GzipWithZlib(c.stream));
    fs.AddFolder(test::MemoryRoot() + "out");
    // The first write holds the writer until the parser is far enough
    // ahead to be waiting for room (whatever the speeds of the parser and
    // of sleeping on this system), and then cancels; every write is slow.
    bool held = false;
    fs.on_write = [&](std::size_t bytes) {
      std::this_thread::sleep_for(c.write_time);
      const std::uint64_t writes = ++progress.writes;
      const std::uint64_t written = progress.written_bytes += bytes;
      const auto ahead = [&]() -> std::uint64_t {
        return c.count_files ? progress.files - writes : progress.parsed_bytes - written;
      };
      if (!held) {
        held = true;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ahead() < c.parsed_ahead && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
      if (!progress.cancel.requested() && ahead() >= c.parsed_ahead) {
        progress.at_cancel = c.count_files ? writes : written;
        progress.cancel.Request();
      }
    };
    ExtractOptions options;
    options.file_system = &fs;
    options.observer = &progress;
    options.cancel = &progress.cancel;
    options.writers = 1;  // the files written in stream order
    const ExtractReport report = ExtractArchiveInto(test::MemoryRoot() + "a.qvn", test::MemoryRoot() + "out", options);
    ASSERT_TRUE(progress.cancel.requested());
    EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kCancelled);
    EXPECT_TRUE(report.issues.empty()) << Describe(report);
    const std::string out = test::MemoryRoot() + "out" + std::string(1, HostSeparator());
    std::vector<std::string> left;
    for (const std::string& path : fs.Paths()) {
      if (path.rfind(out, 0) == 0 && path.size() > out.size()) left.push_back(path.substr(out.size()));
    }
    if (c.count_files) {
      std::vector<std::string> leading;
      for (std::size_t i = 0; i < left.size(); ++i) leading.push_back("f" + std::to_string(10000 + i));
      EXPECT_EQ(left, leading);
      EXPECT_LT(left.size(), kCancelFiles);
      EXPECT_LE(progress.writes.load(), progress.at_cancel + FileWriters::kMaxJobsInFlight + FileWriters::kBatchJobs);
    } else {
      EXPECT_EQ(left, std::vector<std::string>{"small"});
      EXPECT_LE(progress.written_bytes.load(), progress.at_cancel + FileWriters::kMaxBytesInFlight + (2u << 20));
    }
  }
}

}  // namespace
}  // namespace qvn
