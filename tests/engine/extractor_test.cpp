// The extractor on the real disk: round trips through the packer, hostile
// names, and damaged archives of every kind. Each case runs in a fresh
// scratch folder and checks that nothing appeared outside its extraction
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "extract/extractor.h"
#include "format/record_format.h"
#include "memory_file_system.h"
#include "pack/packer.h"
#include "platform/folder_with_parents.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::Bytes;
using test::GzipWithZlib;
using test::ListTree;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// These two references are bound to the functions that build one folder record and one file record
// as raw stream bytes. The cases join such records with + and close with "e", the end record; a
// stream that lacks it reads as truncated, as the "no end record" case below expects.
const auto& D = test::FolderRecord;
const auto& F = test::FileRecord;

// The bytes are the low eight bits of successive mt19937 outputs. The standard fixes that sequence
// for a given seed, so a failure repeats with the same content on any host. Such data hardly
// compresses, which keeps the archive about as large as the file it holds.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// Writes `archive` to scratch/archive.qvn and extracts it into scratch/out.
ExtractReport ExtractBytes(const ScratchFolder& scratch, const std::string& archive) {
  // The bytes go to disk as they are. A caller passes either a gzip file or a bare record stream,
  // and the extractor accepts both, so a test that wants compression has to call GzipWithZlib
  // itself.
  WriteWholeFile(scratch / "archive.qvn", archive);
  test::MakeFolder(scratch / "out");
  return ExtractArchiveInto(scratch / "archive.qvn", scratch / "out");
}

// What the scratch folder holds besides the archive: everything must be under out/.
std::vector<std::string> Extracted(const ScratchFolder& scratch) {
  // The listing starts at the scratch folder and not at out/, so an entry that escaped by one
  // level shows up beside "out/" and breaks the caller's comparison. Folders end in '/', while a
  // link to a folder has no slash.
  std::vector<std::string> all = ListTree(scratch.path());
  // Only the exact path "archive.qvn" at the top goes. An archive placed inside out/ stays in the
  // list, and RunPlacementCases takes that one out itself.
  std::erase(all, "archive.qvn");
  return all;
}

// Compares two trees first by their sorted listings and then file by file. The listings carry the
// empty folders too, so a folder that was lost or added is noticed even though it has no content
// to compare.
void ExpectSameTree(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = ListTree(a), right = ListTree(b);
  // A fatal failure here leaves only this helper, not the test that called it. It has to stop at
  // this point, because the loop below reads each path of the left tree from the right one as
  // well.
  ASSERT_EQ(left, right);
  for (const std::string& path : left) {
    if (path.back() == '/') continue;
    // The comparison sits inside EXPECT_TRUE so that a mismatch prints the path and not the
    // content, which runs to 300000 bytes in the round trip below.
    EXPECT_TRUE(ReadWholeFile(a + "/" + path) == ReadWholeFile(b + "/" + path)) << path;
  }
}

// Packs a tree with the awkward members (an empty folder, an empty file, names that begin with one
// or two dots, deep nesting) and expects the extracted copy to match it. "..settings" is an
// ordinary name: only a component that is exactly ".." may be refused.
TEST(RoundTrip, TreeComesBackByteForByte) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "src/docs/img/deeper/still");
  test::MakeFolder(scratch / "src/docs/empty");
  WriteWholeFile(scratch / "src/docs/a.txt", "abc");
  WriteWholeFile(scratch / "src/docs/zero", "");
  WriteWholeFile(scratch / "src/docs/.hidden", "h");
  WriteWholeFile(scratch / "src/docs/..settings", "s");
  WriteWholeFile(scratch / "src/docs/img/deeper/still/bin", RandomBytes(300000, 1));
  std::string all_bytes;
  // One file holds each byte value once, among them zero, carriage return, line feed and 0x1A, so
  // a text-mode open or a zero-terminated copy anywhere on the way would change its size or
  // content.
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  WriteWholeFile(scratch / "src/docs/img/all-bytes", all_bytes);
  WriteWholeFile(scratch / "src/note.txt", "note");

  // The two items lie in src, and their stored names start at "docs" and "note.txt". That is why
  // src as a whole can be compared with dst at the end.
  const PackReport packed = PackItems({scratch / "src/docs", scratch / "src/note.txt"}, scratch / "a.qvn");
  ASSERT_TRUE(packed.written) << packed.failure.reason;
  EXPECT_TRUE(packed.issues.empty());
  test::MakeFolder(scratch / "dst");
  const ExtractReport extracted = ExtractArchiveInto(scratch / "a.qvn", scratch / "dst");
  EXPECT_TRUE(extracted.complete()) << DescribeReadOutcome(extracted.read);
  // The packer and the extractor count on their own, so equal totals show that no record was
  // dropped, doubled or taken for the other kind, apart from what the tree comparison finds.
  EXPECT_EQ(extracted.files, packed.files);
  EXPECT_EQ(extracted.folders, packed.folders);
  ExpectSameTree(scratch / "src", scratch / "dst");
}

TEST(RoundTrip, FileOver100MiB) {
  ScratchFolder scratch;
  std::string big = RandomBytes(1 << 20, 2);
  std::string content;
  // Room for all 101 pieces of 1 MiB is taken at once, which spares the string repeated regrowth
  // and copying while it is filled.
  content.reserve(101u << 20);
  for (int i = 0; i < 101; ++i) {
    content += big;
    // The flips add up: piece 0 is the plain block, piece 1 differs at index 0, piece 2 at 0 and
    // 977, and so on. The largest index is 100 * 977 = 97700, well inside the block of 1048576
    // bytes. A piece written twice or in the wrong place therefore changes the content.
    big[static_cast<std::size_t>(i) * 977] ^= 0x5A;  // no two megabytes alike
  }
  WriteWholeFile(scratch / "big.bin", content);
  ASSERT_TRUE(PackItems({scratch / "big.bin"}, scratch / "b.qvn").written);
  test::MakeFolder(scratch / "dst");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "b.qvn", scratch / "dst").complete());
  EXPECT_TRUE(ReadWholeFile(scratch / "dst/big.bin") == content);
}

// Each hostile name sits between two good records. The record after it must still land, which
// shows that the refused record's data was skipped by its exact length, and "payload" must not
// turn up anywhere.
TEST(Extractor, HostileNamesCreateNothingAndKeepStep) {
  ScratchFolder outside;
  // An absolute path that really could be created on this host. The check on `outside` after the
  // loops shows that neither the folder form nor the file form of the record made anything there.
  const std::string absolute = outside / "abs";
  // A name is refused for having a ".." component at all, not just for where it ends: "ok/.."
  // leads back to the extraction folder itself and is still in this list. Both separators count on
  // each host, and so do drive prefixes such as "c:evil" and "Z:".
  const std::string hostile[] = {
      "..",         "..\\evil",        "../evil",        "a\\..\\..\\evil", "a/../../evil", "a\\..",
      "\\evil",     "/evil",           "\\\\server\\share\\evil",        absolute,       "C:\\evil",
      "c:evil",     "Z:",              "ok\\..\\..\\evil",               "ok/..",
  };
  for (const std::string& name : hostile) {
    for (const bool as_folder : {true, false}) {
      SCOPED_TRACE(name + (as_folder ? " as a folder" : " as a file"));
      ScratchFolder scratch;
      const std::string stream =
          D("ok") + (as_folder ? D(name) : F(name, "payload")) + F("after", "fine") + "e";
      const ExtractReport report = ExtractBytes(scratch, GzipWithZlib(stream));
      // A refused name is an issue of that record and not damage to the stream, so the read stays
      // intact while the report holds one issue.
      EXPECT_TRUE(report.read.intact());
      ASSERT_EQ(report.issues.total(), 1u);
      EXPECT_EQ(report.issues.kept()[0].kind, IssueKind::kRefusedName);
      EXPECT_EQ(Extracted(scratch), (std::vector<std::string>{"out/", "out/after", "out/ok/"}));
      EXPECT_EQ(ReadWholeFile(scratch / "out/after"), "fine");
    }
  }
  EXPECT_EQ(ListTree(outside.path()), std::vector<std::string>{});
}

// A name field is a length byte that counts the closing zero, then the name with that zero; a
// four-byte little-endian size follows. A field that breaks this must be refused and its data
// skipped, without falling back on the name of the record before.
TEST(Extractor, MalformedNameFieldsAreRefusedNotGivenThePreviousName) {
  ScratchFolder scratch;
  // The first bad record has name length 0 and size 2, so "XY" is its data. The second has length
  // 4 with "Z" where the closing zero belongs, and size 1, so "Q" is its data. If either were
  // given the previous name, out/prev would hold "XY" or "Q" in place of "1".
  const std::string stream = F("prev", "1") + Bytes({0x66, 0, 2, 0, 0, 0}) + "XY" +
                             Bytes({0x66, 4}) + "abc" + "Z" + Bytes({1, 0, 0, 0}) + "Q" + F("last", "2") + "e";
  const ExtractReport report = ExtractBytes(scratch, stream);
  EXPECT_TRUE(report.read.intact());
  EXPECT_EQ(report.issues.total(), 2u);
  EXPECT_EQ(Extracted(scratch), (std::vector<std::string>{"out/", "out/last", "out/prev"}));
  EXPECT_EQ(ReadWholeFile(scratch / "out/prev"), "1");
}

// "path: reason" for each issue, with '/' separators whatever the host.
std::vector<std::string> IssueLines(const ExtractReport& report) {
  std::vector<std::string> lines;
  // Only the issues the report kept are listed. A case with more issues than IssueList::kKept
  // would come out short here, so such a test has to look at total() or use an observer.
  for (const PathIssue& issue : report.issues.kept()) {
    std::string line = issue.path + ": " + DescribeIssue(issue);
    // The whole line is converted and not just the path, since the reason can name a path too, as
    // in "a symbolic link stands at a/b".
    std::replace(line.begin(), line.end(), '\\', '/');
    lines.push_back(line);
  }
  return lines;
}

// An expected line ending in '*' stands for any system's wording of the rest.
void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  // The sizes must agree before the loop indexes both lists. On a mismatch the actual lines are
  // printed, since the count alone would not tell which issue was missing or extra.
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const std::string& want = expected[i];
    if (!want.empty() && want.back() == '*') {
      // The star itself is dropped and the rest compared as a prefix: "nodir/f: cannot create
      // file: *" accepts that text followed by anything. An actual line shorter than the prefix
      // gives a shorter substr and fails, so it cannot pass by accident.
      EXPECT_EQ(actual[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
    } else {
      EXPECT_EQ(actual[i], want);
    }
  }
}

// What a folder holds when extraction is done: a case prepares scratch/out
// (the extraction folder) and scratch/elsewhere (which must never change),
// extracts `stream` into out, and checks the report, the whole tree and the
// content of the files it names.
struct PlacementCase {
  // The cases fill these members by position, with the trailing ones often left at their defaults.
  // A new member belongs at the end, or the bare true, false and number arguments of existing
  // cases would move to other members.
  const char* what;
  // May be empty, in which case the run starts with out and elsewhere both empty. It is called
  // before the archive is written, so it can't make links to the archive; archive_link is there
  // for that.
  std::function<void(const ScratchFolder&)> prepare;
  std::string stream;
  std::vector<std::string> issues;
  // The complete listing from the scratch folder down, in ListTree's order, with the archive
  // itself left out under either of its two places. Entries of elsewhere belong in it too, which
  // is how a case states that nothing was added there.
  std::vector<std::string> tree;
  std::map<std::string, std::string> contents;
  bool keep_existing = false;
  bool archive_in_out = false;  // the archive is out/archive.qvn, not beside out
  // The same archive is extracted this many times into the same folder. Only the report of the
  // last run is checked, so with 2 the case tells what a repeat over existing files reports.
  int runs = 1;
  const char* archive_link = nullptr;  // where a hard link to the archive is made
};

// Each case gets its own scratch folder, so an entry left by one can't hide a failure in the next.
// The order inside matters: prepare first, then the archive, then the hard link to it, and only
// then the runs.
void RunPlacementCases(const std::vector<PlacementCase>& cases) {
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    test::MakeFolder(scratch / "out");
    test::MakeFolder(scratch / "elsewhere");
    if (c.prepare) c.prepare(scratch);
    const std::string archive = scratch / (c.archive_in_out ? "out/archive.qvn" : "archive.qvn");
    const std::string archive_bytes = GzipWithZlib(c.stream);
    WriteWholeFile(archive, archive_bytes);
    // The link needs an existing file to point at, so it comes after the write. Both names then
    // share one file, and writing through "out/alias" would change the archive while it is being
    // read.
    if (c.archive_link) std::filesystem::create_hard_link(archive, scratch / c.archive_link);
    ExtractOptions options;
    options.keep_existing = c.keep_existing;
    ExtractReport report;
    for (int run = 0; run < c.runs; ++run) report = ExtractArchiveInto(archive, scratch / "out", options);
    EXPECT_TRUE(report.read.intact()) << DescribeReadOutcome(report.read);
    ExpectLines(IssueLines(report), c.issues);
    std::vector<std::string> tree = Extracted(scratch);
    std::erase(tree, "out/archive.qvn");
    EXPECT_EQ(tree, c.tree);
    for (const auto& [path, content] : c.contents) EXPECT_EQ(ReadWholeFile(scratch / path), content) << path;
    // Compared for each case, not just those that name the archive in a record. With a hard link
    // in place this also catches a write through the other name.
    EXPECT_TRUE(ReadWholeFile(archive) == archive_bytes) << "the archive changed";
  }
}

// Covers what a record does to whatever already stands at its name. A record that can't be placed
// gives one line and the ones after it are still placed, which is why most cases end with an extra
// harmless file.
TEST(Extractor, WhatLandsInTheFolder) {
  RunPlacementCases({
      {"the end record alone creates nothing", {}, "e", {}, {"elsewhere/", "out/"}, {}},
      {"a size-0 record empties an existing file; an existing folder keeps its contents",
       [](const ScratchFolder& s) {
         test::MakeFolder(s / "out/keep");
         WriteWholeFile(s / "out/keep/old", "old");
         WriteWholeFile(s / "out/keep/z", "not empty");
       },
       D("keep") + F("keep\\z", "") + "e", {}, {"elsewhere/", "out/", "out/keep/", "out/keep/old", "out/keep/z"},
       {{"out/keep/z", ""}, {"out/keep/old", "old"}}},
      {"a file whose folder is missing is not created; later records are", {}, F("nodir\\f", "x") + F("g", "y") + "e",
       {"nodir/f: cannot create file: *"}, {"elsewhere/", "out/", "out/g"}, {}},
      {"extracting twice gives the same tree", {}, D("d") + F("d\\f", "content") + "e", {},
       {"elsewhere/", "out/", "out/d/", "out/d/f"}, {{"out/d/f", "content"}}, false, false, 2},
      {"a folder record where a file stands is reported, the rest goes on",
       [](const ScratchFolder& s) { WriteWholeFile(s / "out/taken", "file"); }, D("taken") + F("f", "x") + "e",
       {"taken: cannot create folder: a file of that name exists"}, {"elsewhere/", "out/", "out/f", "out/taken"},
       {{"out/f", "x"}, {"out/taken", "file"}}},
      {"a file record where a folder stands is reported, the rest goes on",
       [](const ScratchFolder& s) { test::MakeFolder(s / "out/taken"); }, F("taken", "x") + F("f", "y") + "e",
       {"taken: cannot create file: a folder of that name exists"}, {"elsewhere/", "out/", "out/f", "out/taken/"},
       {{"out/f", "y"}}},
      {"a file's other hard link keeps its content",
       [](const ScratchFolder& s) {
         WriteWholeFile(s / "elsewhere/k", "precious");
         // The two names share one file at the start. The record must end with a new file at
         // out/k: emptying and rewriting the old one in place would put "new" under elsewhere/k as
         // well.
         std::filesystem::create_hard_link(s / "elsewhere/k", s / "out/k");
       },
       F("k", "new") + "e", {}, {"elsewhere/", "elsewhere/k", "out/", "out/k"},
       {{"elsewhere/k", "precious"}, {"out/k", "new"}}},
      {"a record of the archive's own name leaves the archive alone", {},
       F("archive.qvn", "overwritten") + F("after", "fine") + "e",
       {"archive.qvn: is the archive being read, not replaced"}, {"elsewhere/", "out/", "out/after"},
       {{"out/after", "fine"}}, false, true},
      {"a record naming another hard link of the archive leaves it alone", {},
       F("alias", "overwritten") + F("after", "fine") + "e", {"alias: is the archive being read, not replaced"},
       {"elsewhere/", "out/", "out/after", "out/alias"}, {{"out/after", "fine"}}, false, false, 1, "out/alias"},
      {"keeping existing files: an existing file is kept and reported, new ones are made",
       [](const ScratchFolder& s) {
         test::MakeFolder(s / "out/d");
         WriteWholeFile(s / "out/d/old", "old");
       },
       D("d") + F("d\\old", "new") + F("d\\fresh", "fresh") + "e", {"d/old: exists, kept"},
       {"elsewhere/", "out/", "out/d/", "out/d/fresh", "out/d/old"}, {{"out/d/old", "old"}, {"out/d/fresh", "fresh"}},
       true},
  });
}

// The callback is asked for a file that exists and decides its fate: true replaces it, false keeps
// it and leaves an "exists, kept" line. It must not run on two writers at once, since the answer
// may come from a person.
TEST(Extractor, AsksBeforeReplacingAnExistingFileOneQuestionAtATime) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "out/d");
  std::string stream = D("d") + F("d\\yes", "new") + F("d\\no", "new") + F("fresh", "fresh");
  // Forty more existing files give four writers enough simultaneous work that questions asked
  // without ordering would be likely to overlap.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "many" + std::to_string(i);
    WriteWholeFile(scratch / ("out/" + name), "old");
    stream += F(name, "new");
  }
  WriteWholeFile(scratch / "out/d/yes", "old");
  WriteWholeFile(scratch / "out/d/no", "old");
  WriteWholeFile(scratch / "archive.qvn", GzipWithZlib(stream + "e"));

  std::mutex mutex;
  std::vector<std::string> asked;
  std::atomic<int> inside{0};
  bool overlapped = false;
  ExtractOptions options;
  options.writers = 4;
  options.replace_existing = [&](const std::string& relative) {
    // fetch_add returns the value before the addition, so anything but 0 means another call is
    // still inside. The sleep below keeps each call open long enough for a second one to run into
    // it.
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      // The lock protects the list itself. If the one-at-a-time rule were broken, the test should
      // fail through `overlapped` and not through a vector changed by two threads.
      const std::lock_guard lock(mutex);
      asked.push_back(relative);
    }
    inside.fetch_sub(1);
    // The callback gets the path with the host's separator, so the comparison is built with
    // JoinHostPath and not from the stored name "d\\no".
    return relative != JoinHostPath("d", "no");
  };
  const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_FALSE(overlapped) << "the writers asked at the same time";
  // The 42 are the forty "many" files plus d/yes and d/no. The file "fresh" did not exist and the
  // folder d is no file, so neither leads to a question.
  EXPECT_EQ(asked.size(), 42u) << "asked only about the files that exist";
  EXPECT_NE(std::find(asked.begin(), asked.end(), JoinHostPath("d", "yes")), asked.end());
  ExpectLines(IssueLines(report), {"d/no: exists, kept"});
  EXPECT_EQ(ReadWholeFile(scratch / "out/d/yes"), "new");
  EXPECT_EQ(ReadWholeFile(scratch / "out/d/no"), "old");
  EXPECT_EQ(ReadWholeFile(scratch / "out/many7"), "new");
  EXPECT_EQ(ReadWholeFile(scratch / "out/fresh"), "fresh");

  // Keeping every file asks nothing.
  asked.clear();
  // The callback is still set, so this also shows that keep_existing takes precedence over it. The
  // total is 43 and not 42 because "fresh", made by the first run, now exists as well.
  options.keep_existing = true;
  const ExtractReport kept = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(kept.issues.total(), 43u);
}

// Four writers spread over the folders, yet a person is asked about the
// files in the archive's order, whichever writer reaches its file first.
TEST(Extractor, AsksAboutExistingFilesInStreamOrder) {
  ScratchFolder scratch;
  std::string stream;
  std::vector<std::string> expected;
  for (int folder = 0; folder < 6; ++folder) {
    const std::string name = "d" + std::to_string(folder);
    test::MakeFolder(scratch / ("out/" + name));
    stream += D(name);
  }
  // Folder by folder, and then across the folders in turn.
  for (int round = 0; round < 2; ++round) {
    for (int file = 0; file < 60; ++file) {
      // In round 0 ten files in a row share a folder (file 7 is in d0, file 17 in d1); in round 1
      // each file is in the next folder (file 7 is in d1, file 8 in d2). The first keeps one
      // folder busy for a while, the second changes folder at each file.
      const std::string folder = "d" + std::to_string(round == 0 ? file / 10 : file % 6);
      const std::string name = folder + "\\f" + std::to_string(round) + "_" + std::to_string(file);
      const std::string relative = JoinHostPath(folder, "f" + std::to_string(round) + "_" + std::to_string(file));
      WriteWholeFile(scratch / ("out/" + relative), "old");
      stream += F(name, "new");
      // The same loop builds the stream and the expected questions, so `expected` is in archive
      // order by construction. Every file exists beforehand, which makes the two lists equally
      // long at 120.
      expected.push_back(relative);
    }
  }
  WriteWholeFile(scratch / "archive.qvn", GzipWithZlib(stream + "e"));

  std::vector<std::string> asked;
  ExtractOptions options;
  options.writers = 4;
  options.replace_existing = [&](const std::string& relative) {
    // Questions one at a time (the extractor's own rule); a slow answer now and then.
    if (asked.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    asked.push_back(relative);
    // The size is taken after the push, so the first question sees 1 and answers no, the second
    // sees 2 and answers yes. That leaves expected[0] old, expected[1] new, and 60 of the 120
    // files kept.
    return asked.size() % 2 == 0;
  };
  const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_EQ(asked, expected);
  EXPECT_EQ(report.issues.total(), 60u) << "every other file kept";
  EXPECT_EQ(ReadWholeFile(scratch / ("out/" + expected[1])), "new");
  EXPECT_EQ(ReadWholeFile(scratch / ("out/" + expected[0])), "old");
}

#ifdef _WIN32
// A colon names a stream of a file (key:s, key::$DATA), which is another way
// into a file that exists, its other hard links or the archive itself.
TEST(Extractor, StreamNamesAreRefused) {
  // "key::$DATA" is the full name of a file's main content, so opening it would reach the bytes
  // shared with elsewhere/key. In the last case the star also covers the tail of the line, and the
  // record below "dir:s" gets no line of its own.
  RunPlacementCases({
      {"a stream of a file another name shares",
       [](const ScratchFolder& s) {
         WriteWholeFile(s / "elsewhere/key", "precious");
         std::filesystem::create_hard_link(s / "elsewhere/key", s / "out/key");
       },
       F("key:s", "evil") + F("key::$DATA", "evil") + F("after", "fine") + "e",
       {"key:s: cannot create file: *", "key::$DATA: cannot create file: *"},
       {"elsewhere/", "elsewhere/key", "out/", "out/after", "out/key"},
       {{"elsewhere/key", "precious"}, {"out/after", "fine"}}},
      {"a stream of the archive", {}, F("archive.qvn:s", "evil") + F("after", "fine") + "e",
       {"archive.qvn:s: cannot create file: *"}, {"elsewhere/", "out/", "out/after"}, {{"out/after", "fine"}}, false,
       true},
      {"a stream of a folder", {}, D("dir") + D("dir:s") + F("dir:s\\f", "evil") + "e",
       {"dir:s: cannot create folder: *"}, {"elsewhere/", "out/", "out/dir/"}, {}},
  });
}
#endif

// Symbolic links below the extraction folder are never followed nor
// removed, on Windows (junctions and links; under Wine, Linux links) as on
// POSIX; the extraction folder itself may be one.
TEST(Extractor, NeverPlacesThroughASymbolicLink) {
  const auto link_to = [](const std::string& target, const std::string& at) {
    // The closure is returned and runs later, inside RunPlacementCases, so it has to hold copies
    // of both strings. Capturing them by reference would leave it with temporaries that ended with
    // the call to link_to.
    return [=](const ScratchFolder& s) { test::MakeFolderLink(s / target, s / at); };
  };
  const auto file_link = [](const ScratchFolder& s) {
    WriteWholeFile(s / "elsewhere/target", "precious");
    test::MakeFileLink(s / "elsewhere/target", s / "out/link");
  };
  // An unchanged "elsewhere/" in the expected tree shows that nothing went through the link, and
  // "out/docs" without a slash shows that the link still stands. With keep_existing the link is
  // still reported as a link and not as "exists, kept".
  RunPlacementCases({
      {"a link at a folder record's name", link_to("elsewhere", "out/docs"),
       D("docs") + F("docs\\a.txt", "evil") + F("after", "fine") + "e",
       {"docs: a symbolic link stands at docs, and 1 more below it"},
       {"elsewhere/", "out/", "out/after", "out/docs"}, {{"out/after", "fine"}}},
      {"a link deeper down",
       [](const ScratchFolder& s) {
         test::MakeFolder(s / "out/a");
         test::MakeFolderLink(s / "elsewhere", s / "out/a/b");
       },
       D("a") + D("a\\b") + F("a\\b\\c", "evil") + F("a\\after", "fine") + "e",
       {"a/b: a symbolic link stands at a/b, and 1 more below it"},
       {"elsewhere/", "out/", "out/a/", "out/a/after", "out/a/b"}, {{"out/a/after", "fine"}}},
      {"a file whose folder is a link and has no folder record", link_to("elsewhere", "out/docs"),
       F("docs\\a.txt", "evil") + F("after", "fine") + "e", {"docs/a.txt: a symbolic link stands at docs"},
       {"elsewhere/", "out/", "out/after", "out/docs"}, {{"out/after", "fine"}}},
      {"a link at a file record's name", file_link, F("link", "overwritten") + F("after", "fine") + "e",
       {"link: a symbolic link stands at link"},
       {"elsewhere/", "elsewhere/target", "out/", "out/after", "out/link"}, {{"elsewhere/target", "precious"}}},
      {"a link at a file record's name, existing files kept", file_link, F("link", "overwritten") + "e",
       {"link: a symbolic link stands at link"}, {"elsewhere/", "elsewhere/target", "out/", "out/link"},
       {{"elsewhere/target", "precious"}}, true},
#ifndef _WIN32
      // Wine shows a dangling Linux link as nothing at all.
      {"a dangling link at a file record's name",
       [](const ScratchFolder& s) { std::filesystem::create_symlink(s / "elsewhere/new", s / "out/link"); },
       F("link", "evil") + "e", {"link: a symbolic link stands at link"}, {"elsewhere/", "out/", "out/link"}, {}},
#endif
  });
}

TEST(Extractor, TheExtractionFolderMayBeALink) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "real");
  test::MakeFolderLink(scratch / "real", scratch / "out");
  WriteWholeFile(scratch / "archive.qvn", GzipWithZlib(D("d") + F("d\\f", "x") + "e"));
  EXPECT_TRUE(ExtractArchiveInto(scratch / "archive.qvn", scratch / "out").complete());
  EXPECT_EQ(ReadWholeFile(scratch / "real/d/f"), "x");
}

// A folder on the records' way renamed, or swapped for a link, between two
// records: what follows still lands in the folder that was opened and
// checked, wherever it now is, and nothing goes through the new name.
TEST(Extractor, RecordsStayInTheFolderOpenedWhenItIsMovedMeanwhile) {
  struct Case {
    const char* what;
    // Run from the observer, after d has been made and opened but before d/f2 is placed. A writer
    // that looked up "out/d" again by path would then reach the new folder or the link, and the
    // expected tree would differ.
    std::function<void(const ScratchFolder&)> change;  // made just before d/f2 is placed
    std::vector<std::string> tree;
  };
  const std::vector<Case> cases = {
      {"a folder above the record renamed, and a new one made at its name",
       [](const ScratchFolder& s) {
         std::filesystem::rename(s / "out/d", s / "out/moved");
         test::MakeFolder(s / "out/d");
       },
       {"elsewhere/", "out/", "out/d/", "out/moved/", "out/moved/f1", "out/moved/f2", "out/moved/sub/",
        "out/moved/sub/g"}},
      {"the extraction folder renamed, and a new one made at its name",
       [](const ScratchFolder& s) {
         std::filesystem::rename(s / "out", s / "gone");
         test::MakeFolder(s / "out");
       },
       {"elsewhere/", "gone/", "gone/d/", "gone/d/f1", "gone/d/f2", "gone/d/sub/", "gone/d/sub/g", "out/"}},
      {"a folder above the record swapped for a link elsewhere",
       [](const ScratchFolder& s) {
         std::filesystem::rename(s / "out/d", s / "out/moved");
         test::MakeFolderLink(s / "elsewhere", s / "out/d");
       },
       {"elsewhere/", "out/", "out/d", "out/moved/", "out/moved/f1", "out/moved/f2", "out/moved/sub/",
        "out/moved/sub/g"}},
  };
  class ChangeBefore final : public JobObserver {
   public:
    ChangeBefore(std::function<void()> change) : change_(std::move(change)) {}
    void OnEntry(const std::string& path, bool) override {
      std::string name = path;
      // The observer is given host separators, so on Windows the name comes as d\f2. Without this
      // step the change would never be made there, and each case would fail on its tree.
      std::replace(name.begin(), name.end(), '\\', '/');
      if (name == "d/f2") change_();
    }

   private:
    std::function<void()> change_;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    test::MakeFolder(scratch / "out");
    test::MakeFolder(scratch / "elsewhere");
    WriteWholeFile(scratch / "archive.qvn", GzipWithZlib(D("d") + F("d\\f1", "1") + F("d\\f2", "2") + D("d\\sub") +
                                                           F("d\\sub\\g", "3") + "e"));
    // The lambda refers to c and scratch, which both outlive the run inside this loop pass. A new
    // observer is made for each case, so a change can't carry over to another.
    ChangeBefore observer([&] { c.change(scratch); });
    ExtractOptions options;
    options.observer = &observer;
    const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
    EXPECT_TRUE(report.complete()) << (report.issues.empty() ? "" : DescribeIssue(report.issues.kept()[0]));
    // The folder d/sub and the file in it come after the change and still land under the moved
    // folder. The hold on the opened folder therefore counts for making folders as well as files.
    EXPECT_EQ(Extracted(scratch), c.tree);
  }
}

// What the extractor removes is a file it made, or a link raced into its
// place: a link to a folder goes itself, or stays where the host cannot
// remove it alone (Wine), and the folder it names never goes, empty or not.
TEST(Extractor, RemovingALinkToAFolderNeverRemovesTheFolder) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "an empty folder" : "a folder with a file");
    ScratchFolder scratch;
    test::MakeFolder(scratch / "target");
    if (!empty) WriteWholeFile(scratch / "target/f", "x");
    test::MakeFolderLink(scratch / "target", scratch / "link");
    std::unique_ptr<Folder> folder;
    PathInfo info;
    ASSERT_TRUE(HostFileSystem().OpenFolder(scratch.path(), folder, info).ok());
    const IoStatus status = folder->RemoveFile("link");
    // Two outcomes are right: the link was removed, or the host could not remove it alone and said
    // so with kIsALink. Any other failure is an error, and the expected tree below follows the
    // status that was returned.
    EXPECT_TRUE(status.ok() || status.kind == IoErrorKind::kIsALink) << status.reason;
    std::vector<std::string> tree = {"target/"};
    if (!empty) tree.push_back("target/f");
    // "link" goes first because the listing is sorted and "link" comes before "target/".
    if (!status.ok()) tree.insert(tree.begin(), "link");
    EXPECT_EQ(ListTree(scratch.path()), tree);
  }
}

// The same refusals on any host, through the in-memory file system's links.
TEST(Extractor, LinksAndOtherNamesInMemory) {
  using test::MemoryFileSystem;
  const auto at = test::MemoryPath;
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> prepare;
    std::string stream;
    std::vector<std::string> issues;
  } cases[] = {
      {"a link at a folder record's name", [&](MemoryFileSystem& fs) { fs.AddLink(at("out/docs"), at("elsewhere")); },
       D("docs") + F("docs\\a.txt", "evil") + F("after", "fine") + "e",
       {"docs: a symbolic link stands at docs, and 1 more below it"}},
      {"a link deeper down",
       [&](MemoryFileSystem& fs) {
         fs.AddFolder(at("out/a"));
         fs.AddLink(at("out/a/b"), at("elsewhere"));
       },
       D("a") + F("a\\b\\c", "evil") + F("after", "fine") + "e", {"a/b/c: a symbolic link stands at a/b"}},
      {"a link at a file record's name",
       [&](MemoryFileSystem& fs) { fs.AddLink(at("out/link"), at("elsewhere/target")); },
       F("link", "evil") + F("after", "fine") + "e", {"link: a symbolic link stands at link"}},
      {"a hard link's other name", [&](MemoryFileSystem& fs) { fs.AddHardLink(at("out/k"), at("elsewhere/target")); },
       F("k", "new") + F("after", "fine") + "e", {}},
      {"the archive's own name", {}, F("a.qvn", "evil") + F("after", "fine") + "e",
       {"a.qvn: is the archive being read, not replaced"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFolder(at("out"));
    fs.AddFolder(at("elsewhere"));
    fs.AddFile(at("elsewhere/target"), "precious");
    if (c.prepare) c.prepare(fs);
    const std::string archive = GzipWithZlib(c.stream);
    // The archive lies in the extraction folder for each case, so the case about its own name
    // needs no preparation, and the others show that it stays untouched beside the files being
    // made.
    fs.AddFile(at("out/a.qvn"), archive);
    ExtractOptions options;
    options.file_system = &fs;
    const ExtractReport report = ExtractArchiveInto(at("out/a.qvn"), at("out"), options);
    EXPECT_TRUE(report.read.intact()) << DescribeReadOutcome(report.read);
    EXPECT_EQ(IssueLines(report), c.issues);
    EXPECT_EQ(fs.Content(at("out/after")), "fine");
    EXPECT_EQ(fs.Content(at("elsewhere/target")), "precious");
    EXPECT_TRUE(fs.Content(at("out/a.qvn")) == archive);
    std::vector<std::string> outside;
    for (const std::string& path : fs.Paths()) {
      if (path.rfind(at("elsewhere"), 0) == 0) outside.push_back(path);
    }
    // The folder and its one file are all that may be there. An extra path means something was
    // placed through a link, and a missing one means something was removed through it.
    EXPECT_EQ(outside, (std::vector<std::string>{at("elsewhere"), at("elsewhere/target")}));
  }
}

// The extraction folder and the folders above it that are made for a run
// are opened where they are made, without following a link: one swapped
// for a link meanwhile is refused, and nothing lands where it leads. What
// exists already is taken as named, a link to a folder included.
TEST(Extractor, AFolderMadeForTheRunCannotBeSwappedForALink) {
  using test::MemoryFileSystem;
  const auto at = test::MemoryPath;
  const struct {
    const char* what;
    // The swap happens in the hook that runs as soon as this path has been made, before it is
    // opened. Swapping "new" tests a folder on the way and swapping "new/folder" the last one.
    const char* swapped;  // the folder replaced by a link to elsewhere once it is made, or null
    const char* folder;   // the extraction folder asked for
    IoErrorKind result;
    const char* lands;  // where the file record lands, or null
  } cases[] = {
      {"the folder itself", "new/folder", "new/folder", IoErrorKind::kIsALink, nullptr},
      {"a folder above it", "new", "new/folder", IoErrorKind::kIsALink, nullptr},
      {"none, with a separator at the end", nullptr, "new/folder/", IoErrorKind::kNone, "new/folder/f"},
      {"none, below a link the user had", nullptr, "linked/new", IoErrorKind::kNone, "elsewhere/new/f"},
      {"none, the folder itself a link the user had", nullptr, "linked", IoErrorKind::kNone, "elsewhere/f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.AddFolder(at("elsewhere"));
    fs.AddLink(at("linked"), at("elsewhere"));
    if (c.swapped) {
      // `swapped` is copied into the hook as a full path, while fs and at are referred to, as they
      // live longer than the hook. The comparison leaves other folders alone, so just the one
      // under test is replaced.
      fs.on_folder_made = [&fs, &at, swapped = at(c.swapped)](const std::string& path) {
        if (path == swapped) fs.ReplaceWithLink(path, at("elsewhere"));
      };
    }
    std::unique_ptr<Folder> folder;
    // A refusal has to leave `folder` empty, so that the caller holds nothing it could extract
    // into. On success the folder is handed on by move, and ExtractArchiveIntoFolder owns it from
    // then on.
    const IoStatus status = OpenFolderWithParents(fs, at(c.folder), folder);
    EXPECT_EQ(status.kind, c.result) << status.reason;
    if (c.lands == nullptr) {
      EXPECT_FALSE(folder);
    } else {
      ASSERT_TRUE(folder);
      test::StringReadableFile archive(GzipWithZlib(F("f", "x") + "e"));
      ExtractOptions options;
      options.file_system = &fs;
      EXPECT_TRUE(ExtractArchiveIntoFolder(archive, std::move(folder), options).complete());
      EXPECT_EQ(fs.Content(at(c.lands)), "x");
    }
    // The null test comes first because a string_view can't be made from a null pointer. The 9 is
    // the length of "elsewhere": the cases that land there on purpose, through a link that already
    // existed, skip the check that it stayed empty.
    if (c.lands == nullptr || std::string_view(c.lands).substr(0, 9) != "elsewhere") {
      const std::vector<std::string> paths = fs.Paths();
      EXPECT_TRUE(std::none_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return path.rfind(at("elsewhere") + HostSeparator(), 0) == 0;
      })) << "something landed in elsewhere";
    }
  }
}

// A write that fails removes its file. A full file system, or an
// extraction folder that creates nothing, stops the run at the first
// record it refuses, in one line; any other failure passes that record
// over. One writer, so that which creation meets the last free place is
// known (ExtractionWriters.SameReportWhenFilesPassAWriteLimit has eight too); the
// folders are made as the archive is read, before the files.
TEST(Extractor, StopsWhereEveryLaterRecordWouldFail) {
  using test::MemoryFileSystem;
  const auto at = test::MemoryPath;
  // Four folders with 102 files each make 4 * (1 + 102) = 412 records, the number the "docs" line
  // has to give.
  std::string below;  // 412 records below one folder
  for (int i = 0; i < 4; ++i) {
    below += D("docs\\" + std::to_string(i));
    for (int j = 0; j < 102; ++j) below += F("docs\\" + std::to_string(i) + "\\" + std::to_string(j), "x");
  }
  const std::string big(600, 'b');
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> prepare;
    std::string stream;
    std::vector<std::string> issues;
    std::vector<std::string> tree;  // below out/, the archive left out
    bool stopped;
  } cases[] = {
      {"the disk fills while a file is written",
       [](MemoryFileSystem& fs) { fs.per_file_write_limit = 500; },
       F("a", "1") + F("big", big) + F("c", "3") + D("d") + F("big2", big) + "e",
       {"big: no space left on device, extraction stopped with 1 file extracted"}, {"a", "d"}, true},
      {"another write failure removes that file and the run goes on",
       [](MemoryFileSystem& fs) {
         fs.per_file_write_limit = 500;
         fs.write_failure = IoStatus::Error(IoErrorKind::kOther, "input/output error");
       },
       F("a", "1") + F("big", big) + F("c", "3") + F("big2", big) + "e",
       {"big: cannot write file: input/output error", "big2: cannot write file: input/output error"}, {"a", "c"},
       false},
      {"no room for one more file",
       [](MemoryFileSystem& fs) { fs.creations_left = 2; },
       D("d") + F("d\\a", "1") + F("b", "2") + F("c", "3") + "e",
       {"b: no space left on device, extraction stopped with 1 file extracted"}, {"d", "d/a"}, true},
      {"no room for one more folder",
       [](MemoryFileSystem& fs) { fs.creations_left = 1; },
       D("d0") + D("d") + F("d\\b", "2") + F("c", "3") + "e",
       {"d: no space left on device, extraction stopped with 0 files extracted"}, {"d0"}, true},
      {"the extraction folder creates no file",
       [&](MemoryFileSystem& fs) { fs.uncreatable.insert(at("out")); },
       F("a", "1") + F("b", "2") + D("c") + "e",
       {"a: read-only file system in the extraction folder, extraction stopped with 0 files extracted"}, {}, true},
      {"the extraction folder creates no folder",
       [&](MemoryFileSystem& fs) { fs.uncreatable.insert(at("out")); },
       D("c") + F("c\\a", "1") + F("b", "2") + "e",
       {"c: read-only file system in the extraction folder, extraction stopped with 0 files extracted"}, {}, true},
      {"a folder below it that creates nothing is passed over",
       [&](MemoryFileSystem& fs) {
         // The same refusal as in the two cases above, but one level down, where it says nothing
         // about the rest of the tree. Each file in "ro" gets its own line and "after" is still
         // written.
         fs.AddFolder(at("out/ro"));
         fs.uncreatable.insert(at("out/ro"));
       },
       D("ro") + F("ro\\a", "1") + F("ro\\b", "2") + F("after", "3") + "e",
       {"ro/a: cannot create file: read-only file system", "ro/b: cannot create file: read-only file system"},
       {"after", "ro"}, false},
      {"a refused folder's records below it are counted in its line",
       [&](MemoryFileSystem& fs) { fs.AddFile(at("out/docs"), "in the way"); },
       F("before", "1") + D("docs") + below + D("docsx") + F("docsx\\f", "2") + D("docs\\late") + "e",
       {"docs: cannot create folder: a file of that name exists, and 412 more below it",
        "docs/late: cannot create folder: not a directory"},
       {"before", "docs", "docsx", "docsx/f"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      MemoryFileSystem fs;
      fs.AddFolder(at("out"));
      const std::string archive = GzipWithZlib(c.stream);
      fs.AddFile(at("a.qvn"), archive);
      // Called last, when out and the archive are in place, so that the limits it sets apply to
      // the run and a file such as out/docs has its parent folder.
      if (c.prepare) c.prepare(fs);
      ExtractOptions options;
      options.file_system = &fs;
      options.writers = 1;
      const ExtractReport report = ExtractArchiveInto(at("a.qvn"), at("out"), options);
      EXPECT_EQ(IssueLines(report), c.issues);
      EXPECT_EQ(report.stopped, c.stopped);
      std::vector<std::string> tree;
      for (const std::string& path : fs.Paths()) {
        // The strict size test leaves out the folder itself, and the prefix leaves out the
        // archive, which lies beside out and not in it.
        if (path.size() > at("out/").size() && path.rfind(at("out/"), 0) == 0) {
          std::string relative = path.substr(at("out/").size());
          std::replace(relative.begin(), relative.end(), HostSeparator(), '/');
          tree.push_back(relative);
        }
      }
      EXPECT_EQ(tree, c.tree);
    }
  }
}

// However many issues a run has, its report keeps only the first few and
// counts the rest, while the observer hears of every one, in stream order
// whatever the writers' timing.
TEST(Extractor, EveryIssueIsToldInStreamOrderAndTheReportKeepsAFew) {
  using test::MemoryFileSystem;
  const auto at = test::MemoryPath;
  class IssueRecorder final : public JobObserver {
   public:
    // Records the path of each issue as it is told. The list has no lock, so this relies on the
    // run telling its issues one after another, even with four writers.
    void OnIssue(const PathIssue& issue) override { paths.push_back(issue.path); }
    std::vector<std::string> paths;
  };
  constexpr int kPairs = 100;
  // The test needs more issues than the report keeps. If kKept were raised to 200 or more, the
  // build would stop here, and kPairs would have to grow with it.
  static_assert(2 * kPairs > IssueList::kKept);
  // Files whose writes fail, on the writers, between names refused on the
  // parsing thread.
  std::string stream;
  std::vector<std::string> expected;
  for (int i = 0; i < kPairs; ++i) {
    // Each pair fails in two places: 600 bytes pass the 500-byte limit on a writer, while the
    // absolute name is refused on the parsing thread without waiting for any write. The refusals
    // are known sooner, so stream order holds only if they are held back.
    stream += F("big" + std::to_string(i), std::string(600, 'b')) + F("\\abs" + std::to_string(i), "x");
    expected.push_back("big" + std::to_string(i));
    // The observer reports host paths, so the expected name goes through the same conversion as a
    // stored name. The "big" names have no separator and need none.
    expected.push_back(HostPathFromStoredName("\\abs" + std::to_string(i)));
  }
  stream += "e";
  MemoryFileSystem fs;
  fs.AddFolder(at("out"));
  fs.AddFile(at("a.qvn"), GzipWithZlib(stream));
  fs.per_file_write_limit = 500;
  fs.write_failure = IoStatus::Error(IoErrorKind::kOther, "input/output error");
  IssueRecorder recorder;
  ExtractOptions options;
  options.file_system = &fs;
  options.observer = &recorder;
  options.writers = 4;
  ExtractReport report = ExtractArchiveInto(at("a.qvn"), at("out"), options);
  EXPECT_EQ(recorder.paths, expected);
  EXPECT_EQ(report.issues.total(), 2u * kPairs);
  // The counts by kind cover all the issues and not only those kept as examples, so each is the
  // full 100 even though the kept list is shorter.
  EXPECT_EQ(report.issues.count(IssueKind::kCannotWrite), std::uint64_t{kPairs});
  EXPECT_EQ(report.issues.count(IssueKind::kRefusedName), std::uint64_t{kPairs});
  ASSERT_EQ(report.issues.kept().size(), IssueList::kKept);
  for (std::size_t i = 0; i < IssueList::kKept; ++i) EXPECT_EQ(report.issues.kept()[i].path, expected[i]);
  // Taking one kind out leaves the other's counts and examples.
  EXPECT_EQ(report.issues.Remove(IssueKind::kRefusedName), std::uint64_t{kPairs});
  EXPECT_EQ(report.issues.total(), std::uint64_t{kPairs});
  EXPECT_EQ(report.issues.count(IssueKind::kRefusedName), 0u);
  // The kept issues alternate between the two kinds, starting with a failed write, so taking out
  // the refused names leaves half of them. The freed places are not filled again, because the
  // later issues were only counted.
  EXPECT_EQ(test::KindsOf(report.issues), std::vector<IssueKind>(IssueList::kKept / 2, IssueKind::kCannotWrite));
}

// Opening the archive must ask for reading alone. An open that also wanted write access would fail
// on this file.
TEST(Extractor, ReadOnlyArchiveExtracts) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "ro.qvn", GzipWithZlib(F("f", "x") + "e"));
  test::MakeReadOnly(scratch / "ro.qvn");
  test::MakeFolder(scratch / "out");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "ro.qvn", scratch / "out").complete());
  EXPECT_EQ(ReadWholeFile(scratch / "out/f"), "x");
}

TEST(Extractor, PlainCallExtractsIntoTheCurrentFolder) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "here");
  WriteWholeFile(scratch / "good.qvn", GzipWithZlib(F("f", "x") + "e"));
  WriteWholeFile(scratch / "cut.qvn", GzipWithZlib(F("g", "y")));
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // listing. The checks in between are EXPECT and not ASSERT, so a failure still reaches the line
  // that restores it.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(scratch / "here");
  EXPECT_EQ(ExtractArchive(scratch / "good.qvn"), 0);
  // The cut archive holds a whole file record but no end record. The call returns -1, yet "g"
  // stays on disk, as the listing at the end shows: a failed result does not mean that nothing was
  // extracted.
  EXPECT_EQ(ExtractArchive(scratch / "cut.qvn"), -1);
  EXPECT_EQ(ExtractArchive(scratch / "missing.qvn"), -1);
  std::filesystem::current_path(before);
  EXPECT_EQ(ListTree(scratch / "here"), (std::vector<std::string>{"f", "g"}));
}

TEST(Extractor, MissingArchiveCreatesNothing) {
  ScratchFolder scratch;
  const ExtractReport report = ExtractArchiveInto(scratch / "missing.qvn", scratch.path());
  // When the archive can't be opened, `opened` is false and the reason is in open_failure. The
  // target here is the scratch folder itself, so even a temporary file left by the attempt would
  // show.
  EXPECT_FALSE(report.opened);
  EXPECT_EQ(report.open_failure.kind, IoErrorKind::kNotFound);
  EXPECT_EQ(ListTree(scratch.path()), std::vector<std::string>{});
}


// The stream the damage tests share. It has a nested folder, an empty file and a file back at the
// top, and it ends with the end record, so any shorter prefix is incomplete.
const std::string kSmallStream = D("d") + F("d\\a", "alpha") + F("d\\b", "") + D("d\\e") + F("c", "gamma") + "e";

TEST(Extractor, CancelledRunKeepsWhatItMadeAndRemovesTheFileInProgress) {
  // Cancels once the big file's record begins; its data spans many pieces.
  class CancelAtEntry final : public JobObserver {
   public:
    void OnEntry(const std::string& path, bool) override {
      if (path == "big") cancel.Request();
    }
    // The options below point at this flag, so the observer that holds it has to live until the
    // run has returned.
    CancelFlag cancel;
  } observer;
  ScratchFolder scratch;
  WriteWholeFile(scratch / "archive.qvn",
                 GzipWithZlib(D("d") + F("d/a", "kept") + F("big", RandomBytes(4 << 20, 7)) + F("after", "x") + "e"));
  test::MakeFolder(scratch / "out");
  ExtractOptions options;
  options.observer = &observer;
  options.cancel = &observer.cancel;
  const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kCancelled);
  EXPECT_FALSE(report.complete());
  // A cancel is told through the read outcome alone. The file it interrupted is removed without a
  // line of its own, and "after" was never reached.
  EXPECT_TRUE(report.issues.empty());
  EXPECT_EQ(ListTree(scratch / "out"), (std::vector<std::string>{"d/", "d/a"}));
  // The two records are the folder d and the file d/a. The big file had begun but was not
  // finished, so it doesn't count.
  EXPECT_EQ(DescribeReadOutcome(report.read), "cancelled after 2 records");
}

TEST(DamagedArchive, CutAtEveryOffset) {
  const std::string archive = GzipWithZlib(kSmallStream);
  for (const bool compressed : {true, false}) {
    const std::string& whole = compressed ? archive : kSmallStream;
    // The full length is left out, so each prefix lacks at least its last byte: the end record of
    // the plain stream, or part of the gzip trailer. Even with all records present, such a prefix
    // must not count as complete.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE((compressed ? "gzip cut at " : "plain cut at ") + std::to_string(length));
      ScratchFolder scratch;
      const ExtractReport report = ExtractBytes(scratch, whole.substr(0, length));
      EXPECT_FALSE(report.read.intact());
      EXPECT_NE(report.read.kind, ReadOutcome::Kind::kComplete);
      // What is extracted from a prefix may vary with the cut. The one thing checked is that each
      // path lies under out/.
      for (const std::string& path : Extracted(scratch)) EXPECT_EQ(path.rfind("out/", 0), 0u) << path;
    }
  }
}

TEST(DamagedArchive, EveryFlippedByteOfDataOrTrailerIsFound) {
  const std::string archive = GzipWithZlib(kSmallStream);
  // A gzip header without optional fields takes ten bytes, and some of them, such as the
  // modification time, can change without touching the content. From byte 10 on come the
  // compressed data and the trailer, where the CRC-32 and the length expose a change.
  for (std::size_t at = 10; at < archive.size(); ++at) {
    SCOPED_TRACE("flipped byte " + std::to_string(at));
    std::string damaged = archive;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    ScratchFolder scratch;
    const ExtractReport report = ExtractBytes(scratch, damaged);
    EXPECT_FALSE(report.read.intact()) << DescribeReadOutcome(report.read);
  }
}

TEST(DamagedArchive, OutcomesByKind) {
  const std::string member = GzipWithZlib(kSmallStream);
  // Splits the stream after 14 bytes, so the second gzip member doesn't start at the beginning of
  // the stream. The parser has to keep its state across the border between members.
  const std::string half = kSmallStream.substr(0, 14);
  const struct {
    const char* what;
    std::string archive;
    ReadOutcome::Kind kind;
    // Kept apart from `kind` because a run can reach the end record and still be flawed: trailing
    // junk or garbage between records gives kComplete with intact() false. The tree then still
    // holds all the records that were read.
    bool intact;
    std::vector<std::string> tree;
  } cases[] = {
      {"a plain record stream", kSmallStream, ReadOutcome::Kind::kComplete, true,
       {"out/", "out/c", "out/d/", "out/d/a", "out/d/b", "out/d/e/"}},
      {"two members continue one stream", GzipWithZlib(half) + GzipWithZlib(kSmallStream.substr(14)),
       ReadOutcome::Kind::kComplete, true, {"out/", "out/c", "out/d/", "out/d/a", "out/d/b", "out/d/e/"}},
      {"bytes after the end record", GzipWithZlib(kSmallStream + "junk"), ReadOutcome::Kind::kComplete, false,
       {"out/", "out/c", "out/d/", "out/d/a", "out/d/b", "out/d/e/"}},
      {"bytes after the gzip member", GzipWithZlib(kSmallStream) + "more junk", ReadOutcome::Kind::kComplete, false,
       {"out/", "out/c", "out/d/", "out/d/a", "out/d/b", "out/d/e/"}},
      {"garbage between records is passed over", GzipWithZlib(D("d") + "\x01\x02zz" + F("d\\a", "alpha") + "e"),
       ReadOutcome::Kind::kComplete, false, {"out/", "out/d/", "out/d/a"}},
      {"no end record", GzipWithZlib(D("d") + F("d\\a", "alpha")), ReadOutcome::Kind::kTruncated, false,
       {"out/", "out/d/", "out/d/a"}},
      {"a text file is no archive", "hello, world\n", ReadOutcome::Kind::kNotAnArchive, false, {"out/"}},
      {"an empty file is no archive", "", ReadOutcome::Kind::kNotAnArchive, false, {"out/"}},
      {"a gzip file of something else is no archive", GzipWithZlib("#!/bin/sh\n"), ReadOutcome::Kind::kNotAnArchive,
       false, {"out/"}},
      {"a broken gzip header", member.substr(0, 3) + "\xE0" + member.substr(4), ReadOutcome::Kind::kNotAnArchive,
       false, {"out/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    const ExtractReport report = ExtractBytes(scratch, c.archive);
    EXPECT_EQ(report.read.kind, c.kind) << DescribeReadOutcome(report.read);
    EXPECT_EQ(report.read.intact(), c.intact);
    EXPECT_EQ(Extracted(scratch), c.tree);
  }
}

TEST(DamagedArchive, HugeDeclaredSizeInATinyArchive) {
  ScratchFolder scratch;
  // The length byte 2 stands for "h" and its closing zero, and the size is 0xFFFFFFFF, one byte
  // short of 4 GiB. Only 16 bytes of data follow.
  const std::string stream = Bytes({0x66, 2}) + "h" + Bytes({0, 0xFF, 0xFF, 0xFF, 0xFF}) + "only a few bytes";
  const ExtractReport report = ExtractBytes(scratch, GzipWithZlib(stream));
  EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kTruncated);
  EXPECT_EQ(report.read.position, RecordParser::Position::kInData);
  ASSERT_EQ(report.issues.total(), 1u);
  EXPECT_EQ(report.issues.kept()[0].kind, IssueKind::kCutShort);
  // Kept at its declared size, the missing tail zero, as a sparse file.
  EXPECT_EQ(std::filesystem::file_size(scratch / "out/h"), 0xFFFFFFFFull);
  // The offset is where the stream ran out: 2 bytes of type and name length, 2 of name with its
  // zero, 4 of size and 16 of data make 24.
  EXPECT_EQ(DescribeReadOutcome(report.read),
            "truncated: archive ends inside the data of record 1 (h), at stream offset 24");
}

TEST(DamagedArchive, CrcMismatchAfterTheEndRecordIsReported) {
  std::string archive = GzipWithZlib(kSmallStream);
  // The gzip trailer is eight bytes, the CRC-32 and then the length, so this is the first byte of
  // the CRC. The data and the length stay right, and the checksum alone is left to tell of the
  // damage.
  archive[archive.size() - 8] = static_cast<char>(archive[archive.size() - 8] ^ 0x40);
  ScratchFolder scratch;
  const ExtractReport report = ExtractBytes(scratch, archive);
  // The end record was read without trouble, but the mismatch behind it decides the outcome, so
  // the kind is kDamaged and not kComplete.
  EXPECT_EQ(report.read.kind, ReadOutcome::Kind::kDamaged);
  EXPECT_EQ(DescribeReadOutcome(report.read), "damaged: CRC-32 mismatch");
  // Everything was written before the trailer was reached.
  EXPECT_EQ(ReadWholeFile(scratch / "out/c"), "gamma");
}

}  // namespace
}  // namespace qvn
