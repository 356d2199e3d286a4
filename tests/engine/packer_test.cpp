// The packer over an in-memory file system: exact record streams for the
// layouts that matter, and each way a file or the output can fail.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <functional>
#include <new>
#include <optional>

#include "container/container_writer.h"
#include "memory_file_system.h"
#include "pack/packer.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::Bytes;
using test::GunzipWithZlib;
using test::MemoryFileSystem;

// Builds a host path below the memory root from a path written with '/', so the cases read alike
// whatever separator the host uses. P("") is the memory root itself, which is how a case further
// down drops an item without a name.
std::string P(const std::string& relative) {
  std::string host = relative;
  for (char& c : host) {
    if (c == '/') c = HostSeparator();
  }
  return test::MemoryRoot() + host;
}

const auto& D = test::FolderRecord;
const auto& F = test::FileRecord;

// The end record is this one byte, 0x65. It closes the expected streams here, so a run that packs
// nothing still has a stream of one byte.
const std::string E = "e";

// Result of one run through Pack. archive and stream stay empty unless report.written is true, so
// a test has to check that first or it compares against nothing.
struct Packed {
  PackReport report;
  std::string archive;  // the archive file's bytes
  std::string stream;   // its record stream
};

// Runs the packer with default options apart from the file system, writing to out.qvn at the
// memory root. Tests that need an observer, exclusions, readers or another output path call
// PackItems themselves.
Packed Pack(MemoryFileSystem& fs, const std::vector<std::string>& items) {
  PackOptions options;
  options.file_system = &fs;
  Packed packed;
  packed.report = PackItems(items, P("out.qvn"), options);
  // After a failed run out.qvn may be absent or still hold an older archive, so it is read back
  // only when this run wrote it.
  if (packed.report.written) {
    packed.archive = fs.Content(P("out.qvn"));
    packed.stream = GunzipWithZlib(packed.archive);
  }
  return packed;
}

std::vector<IssueKind> KindsOf(const PackReport& report) { return test::KindsOf(report.issues); }

TEST(Packer, WorkedExampleGivesExactBytes) {
  MemoryFileSystem fs;
  fs.AddFolder(P("work"));
  fs.AddFolder(P("work/docs"));
  fs.AddFile(P("work/docs/a.txt"), "abc");
  fs.AddFolder(P("work/docs/img"));
  fs.AddFile(P("work/note.txt"), "");

  Packed packed = Pack(fs, {P("work/docs"), P("work/note.txt")});
  ASSERT_TRUE(packed.report.written);
  EXPECT_TRUE(packed.report.issues.empty());

  // Spelled out byte by byte instead of through D and F, so the layout is pinned independently of
  // those helpers. Each name follows a type byte and a length that counts its closing zero: "docs"
  // is 4 bytes, so 0x05, and "docs\\a.txt" is 10, so 0x0B. A file adds a four-byte size, low byte
  // first, and then its data.
  const std::string expected =
      Bytes({0x64, 0x05}) + "docs" + Bytes({0}) +
      Bytes({0x66, 0x0B}) + "docs\\a.txt" + Bytes({0, 3, 0, 0, 0}) + "abc" +
      Bytes({0x64, 0x09}) + "docs\\img" + Bytes({0}) +
      Bytes({0x66, 0x09}) + "note.txt" + Bytes({0, 0, 0, 0, 0}) +
      Bytes({0x65});
  // Checks the hand-written bytes themselves: 7 for docs, 20 for a.txt, 11 for img, 15 for
  // note.txt and 1 for the end make 54. The trailer checks below rely on that number.
  ASSERT_EQ(expected.size(), 54u);
  EXPECT_EQ(packed.stream, expected);
  // The fixed ten-byte gzip header: magic, deflate method, no flags, a zero modification time, no
  // extra flags and the system byte. With no time in it, packing the same input again does not
  // change the header.
  EXPECT_EQ(packed.archive.substr(0, 10), Bytes({0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x0B}));
  // A gzip member ends with eight bytes: the CRC-32 of the uncompressed data, then its length,
  // both low byte first.
  const std::string trailer = packed.archive.substr(packed.archive.size() - 8);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(expected.data()), 54);
  EXPECT_EQ(trailer.substr(0, 4), Bytes({int(crc & 0xFF), int((crc >> 8) & 0xFF), int((crc >> 16) & 0xFF),
                                         int((crc >> 24) & 0xFF)}));
  // 0x36 is 54, the length of the record stream before compression.
  EXPECT_EQ(trailer.substr(4), Bytes({0x36, 0, 0, 0}));
  // Counts what was stored: docs and docs\img. The folder work only leads to the items and gets no
  // record.
  EXPECT_EQ(packed.report.folders, 2u);
  EXPECT_EQ(packed.report.files, 2u);
}

// One row of the table below: build fills an empty file system, items are dropped in the given
// order, and the run must give exactly this stream and these issues, in this order.
struct LayoutCase {
  const char* what;
  std::function<void(MemoryFileSystem&)> build;
  std::vector<std::string> items;  // relative to the memory root
  std::string stream;
  std::vector<IssueKind> issues;
};

// The longest name that fits: 254 bytes and the closing zero give 255, the most a one-byte length
// can hold. Both strings must stay above kLayouts, whose rows copy them during static
// initialisation.
const std::string kName254(254, 'n');
// Leaves room for a separator and three more bytes before the limit of 254 is reached.
const std::string kName250(250, 'n');

const LayoutCase kLayouts[] = {
    {"an empty list gives the end record alone", [](MemoryFileSystem&) {}, {}, E, {}},
    {"an empty folder stands alone", [](auto& fs) { fs.AddFolder(P("empty")); }, {"empty"}, D("empty") + E, {}},
    {"an empty file has size 0 and no data", [](auto& fs) { fs.AddFile(P("zero"), ""); }, {"zero"},
     F("zero", "") + E, {}},
    {"a 254-byte name fits with L = 255", [](auto& fs) { fs.AddFile(P(kName254), "x"); }, {kName254},
     Bytes({0x66, 0xFF}) + kName254 + Bytes({0, 1, 0, 0, 0}) + "x" + E, {}},
    {"a stored name of 255 bytes is left out",
     [](auto& fs) {
       // 250 + 1 + 4 = 255 bytes for the name ending in abcd, one too many, while abc comes to 254
       // and fits. The long one is listed first, so the row also shows that the walk goes on after
       // leaving an entry out.
       fs.AddFolder(P(kName250));
       fs.AddFile(P(kName250 + "/abcd"), "x");
       fs.AddFile(P(kName250 + "/abc"), "y");
     },
     {kName250}, D(kName250) + F(kName250 + "\\abc", "y") + E, {IssueKind::kNameTooLong}},
    {"a folder whose name is too long is left out with its tree",
     [](auto& fs) {
       // The stored name would be 3 + 1 + 254 = 258 bytes. One issue covers the whole subtree: f
       // below it is neither packed nor reported separately.
       fs.AddFolder(P("top"));
       fs.AddFolder(P("top/" + kName254));
       fs.AddFile(P("top/" + kName254 + "/f"), "z");
       fs.AddFile(P("top/ok"), "k");
     },
     {"top"}, D("top") + F("top\\ok", "k") + E, {IssueKind::kNameTooLong}},
    {"an item dropped twice is packed twice, in list order",
     [](auto& fs) {
       // The second pass over d writes its records again and raises no issue, since folders
       // already met are remembered within one item and not across the list.
       fs.AddFolder(P("d"));
       fs.AddFile(P("d/x"), "1");
       fs.AddFile(P("y"), "2");
     },
     {"d", "y", "d"}, D("d") + F("d\\x", "1") + F("y", "2") + D("d") + F("d\\x", "1") + E, {}},
    {"the same base name from two folders is stored twice",
     [](auto& fs) {
       // Items are stored under their base names, so both files become "same". The packer keeps
       // the two records and raises no issue; the clash shows up only in repeated_names, tested
       // further down.
       fs.AddFolder(P("a"));
       fs.AddFolder(P("b"));
       fs.AddFile(P("a/same"), "A");
       fs.AddFile(P("b/same"), "B");
     },
     {"a/same", "b/same"}, F("same", "A") + F("same", "B") + E, {}},
    {"only . and .. are skipped, ..settings and hidden files are packed",
     [](auto& fs) {
       // Starts with two dots but is not "..", so a check on the prefix alone would wrongly drop
       // it.
       fs.AddFolder(P("cfg"));
       fs.AddFile(P("cfg/..settings"), "s");
       fs.AddFile(P("cfg/.hidden"), "h");
     },
     {"cfg"}, D("cfg") + F("cfg\\..settings", "s") + F("cfg\\.hidden", "h") + E, {}},
    {"the walk is depth first in listing order",
     [](auto& fs) {
       // Listed as z, m, a and expected in that order, so a walk that sorts would fail here. All
       // of m, down to deep, comes before a.
       fs.AddFolder(P("w"));
       fs.AddFile(P("w/z"), "1");
       fs.AddFolder(P("w/m"));
       fs.AddFolder(P("w/m/n"));
       fs.AddFile(P("w/m/n/deep"), "2");
       fs.AddFile(P("w/a"), "3");
     },
     {"w"}, D("w") + F("w\\z", "1") + D("w\\m") + D("w\\m\\n") + F("w\\m\\n\\deep", "2") + F("w\\a", "3") + E, {}},
    {"a dropped file after a dropped folder uses its base name alone",
     [](auto& fs) {
       // The name prefix built up while walking q must be gone before the next item: the file is
       // stored as "out", not as "q\\out" or "p\\out".
       fs.AddFolder(P("p"));
       fs.AddFolder(P("p/q"));
       fs.AddFile(P("p/q/in"), "i");
       fs.AddFile(P("p/out"), "o");
     },
     {"p/q", "p/out"}, D("q") + F("q\\in", "i") + F("out", "o") + E, {}},
    {"trailing separators are ignored", [](auto& fs) { fs.AddFolder(P("t")); }, {"t//"}, D("t") + E, {}},
    {"a missing item is left out", [](MemoryFileSystem&) {}, {"gone"}, E, {IssueKind::kCannotLookUp}},
    {"an item named like a drive prefix would be refused on extraction",
     [](auto& fs) {
       // Dropped by itself the file would be stored as "c:notes", which begins like a drive. Met
       // inside w it becomes "w\\c:notes", which does not, so the same file is refused once and
       // packed once.
       fs.AddFolder(P("w"));
       fs.AddFile(P("w/c:notes"), "x");
       fs.AddFile(P("w/ok"), "y");
     },
     {"w/c:notes", "w"}, D("w") + F("w\\c:notes", "x") + F("w\\ok", "y") + E, {IssueKind::kNameLooksLikeDrive}},
    {"the root has no name to store", [](MemoryFileSystem&) {}, {""}, E, {IssueKind::kHasNoName}},
    {"a folder that cannot be listed keeps its record alone",
     [](auto& fs) {
       // The folder's own record is kept although its contents are unknown, so f is missing from
       // the stream and one issue explains why.
       fs.AddFolder(P("locked"));
       fs.AddFile(P("locked/f"), "x");
       fs.unlistable.insert(P("locked"));
     },
     {"locked"}, D("locked") + E, {IssueKind::kCannotList}},
    {"a file that cannot be opened gets no record",
     [](auto& fs) {
       // The item that fails comes first, to show that the one after it is still packed.
       fs.AddFile(P("secret"), "x");
       fs.AddFile(P("open"), "y");
       fs.unopenable.insert(P("secret"));
     },
     {"secret", "open"}, F("open", "y") + E, {IssueKind::kCannotOpen}},
    {"a FIFO or device is left out", [](auto& fs) { fs.AddSpecial(P("pipe")); }, {"pipe"}, E,
     {IssueKind::kNotRegular}},
    {"a file of 4 GiB is left out",
     [](auto& fs) {
       // Only the reported size is huge; the content is empty. 0x100000000 is one more than a
       // four-byte size field can hold, so the file has to be refused on its size.
       fs.AddFile(P("huge"), "");
       fs.reported_size[P("huge")] = 0x100000000ull;
     },
     {"huge"}, E, {IssueKind::kFileTooLarge}},
    {"a file that shrinks while read is padded with zeros",
     [](auto& fs) {
       // The hook cuts the content when the file is opened, after its size was listed. The record
       // still says 6 bytes, so four zeros follow "ab"; without them a reader would take the next
       // record for file data.
       fs.AddFile(P("s"), "abcdef");
       fs.on_open = [](const std::string&, std::string& content) { content.resize(2); };
     },
     {"s"}, F("s", std::string("ab") + Bytes({0, 0, 0, 0})) + E, {IssueKind::kShrank}},
    {"a file that grows while read is stored at its listed size",
     [](auto& fs) {
       // Of the seven bytes now there, only the three that were listed are stored, which keeps the
       // size field true.
       fs.AddFile(P("g"), "abc");
       fs.on_open = [](const std::string&, std::string& content) { content += "more"; };
     },
     {"g"}, F("g", "abc") + E, {IssueKind::kGrew}},
    {"an empty file that grows stays empty",
     [](auto& fs) {
       // A listed size of 0 is no reason to skip the check for growth: the extra byte is not
       // stored but must still be reported.
       fs.AddFile(P("g0"), "");
       fs.on_open = [](const std::string&, std::string& content) { content = "x"; };
     },
     {"g0"}, F("g0", "") + E, {IssueKind::kGrew}},
    // Files of 256 KiB and more are read straight into the archive's blocks.
    {"a large file that shrinks while read is padded with zeros",
     [](auto& fs) {
       // 300000 bytes is above the limit of 262144, and so are the 270000 that are left. The
       // missing 30000 come out as zeros, as for a small file.
       fs.AddFile(P("ls"), std::string(300000, 'b'));
       fs.on_open = [](const std::string&, std::string& content) { content.resize(270000); };
     },
     {"ls"}, F("ls", std::string(270000, 'b') + std::string(30000, '\0')) + E, {IssueKind::kShrank}},
    {"a large file that grows while read is stored at its size when opened",
     [](auto& fs) {
       // Exactly 256 * 1024 bytes, the smallest file that takes the path for large files.
       fs.AddFile(P("lg"), std::string(262144, 'g'));
       fs.on_open = [](const std::string&, std::string& content) { content += "more"; };
     },
     {"lg"}, F("lg", std::string(262144, 'g')) + E, {IssueKind::kGrew}},
    {"a read error in a large file pads the rest with zeros",
     [](auto& fs) {
       // The first 400000 bytes are kept and the 200000 after the error become zeros. The record
       // stays in the stream and the issue tells that its data is incomplete.
       fs.AddFile(P("lr"), std::string(600000, 'r'));
       fs.read_fails_after[P("lr")] = 400000;
     },
     {"lr"}, F("lr", std::string(400000, 'r') + std::string(200000, '\0')) + E, {IssueKind::kReadFailed}},
    {"a read error mid-file pads the rest with zeros",
     [](auto& fs) {
       fs.AddFile(P("r"), "abcd");
       fs.read_fails_after[P("r")] = 1;
     },
     {"r"}, F("r", std::string("a") + Bytes({0, 0, 0})) + E, {IssueKind::kReadFailed}},
    {"a file a reader gets no memory for is left out, and the rest packed",
     [](auto& fs) {
       // The hook throws while b is being opened. The exception must end as an issue for that one
       // file, and a and c must still come out in list order.
       fs.AddFile(P("a"), "1");
       fs.AddFile(P("b"), "2");
       fs.AddFile(P("c"), "3");
       fs.on_open = [](const std::string& path, std::string&) {
         if (path == P("b")) throw std::bad_alloc();
       };
     },
     {"a", "b", "c"}, F("a", "1") + F("c", "3") + E, {IssueKind::kCannotOpen}},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description for a
// failing case, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class PackerLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(PackerLayout, GivesExactStream) {
  const LayoutCase& c = GetParam();
  MemoryFileSystem fs;
  c.build(fs);
  std::vector<std::string> items;
  for (const std::string& item : c.items) items.push_back(P(item));
  Packed packed = Pack(fs, items);
  // Stops here on failure, because the stream is empty when nothing was written and the
  // comparisons below would only hide the reason.
  ASSERT_TRUE(packed.report.written) << packed.report.failure.reason;
  EXPECT_EQ(packed.stream, c.stream);
  EXPECT_EQ(KindsOf(packed.report), c.issues);
}

// Names each test after its description. GoogleTest takes letters, digits and underscores only, so
// other characters become '_': "an empty folder stands alone" turns into
// an_empty_folder_stands_alone. Names must also be unique, so two descriptions may not differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(Layouts, PackerLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& param_info) {
                           std::string name;
                           for (const char* p = param_info.param.what; *p; ++p) {
                             // The cast matters because isalnum is undefined for a negative char.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Keeps every event of a job, and cancels it at a chosen item.
class RecordingObserver final : public JobObserver {
 public:
  // Records the index before asking for the cancel, so the item that triggers it is still found in
  // items.
  void OnPackItem(std::uint32_t index) override {
    items.push_back(index);
    if (cancel_at_item && index == *cancel_at_item) cancel.Request();
  }
  void OnEntry(const std::string& path, bool) override { entries.push_back(path); }
  void OnIssue(const PathIssue& issue) override { issues.push_back(issue.kind); }

  std::vector<std::uint32_t> items;
  std::vector<std::string> entries;
  std::vector<IssueKind> issues;
  // When empty, the observer only records.
  std::optional<std::uint32_t> cancel_at_item;
  // Requesting it stops a run only if PackOptions::cancel points here; setting the observer alone
  // does not connect the two.
  CancelFlag cancel;
};

TEST(Packer, TellsTheObserverEachItemEntryAndIssueAsTheyHappen) {
  MemoryFileSystem fs;
  fs.AddFile(P("a"), "1");
  RecordingObserver observer;
  PackOptions options;
  options.file_system = &fs;
  options.observer = &observer;
  const PackReport report = PackItems({P("a"), P("missing"), P("a")}, P("out.qvn"), options);
  // The missing item is announced like the others, but has no entry below, only an issue. Entries
  // carry host paths, not stored names.
  EXPECT_EQ(observer.items, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(observer.entries, (std::vector<std::string>{P("a"), P("a")}));
  EXPECT_EQ(observer.issues, test::KindsOf(report.issues));
}

TEST(Packer, CancelledRunLeavesNoTemporaryAndKeepsTheOldArchive) {
  MemoryFileSystem fs;
  fs.AddFolder(P("dir"));
  fs.AddFile(P("dir/a"), "first");
  fs.AddFile(P("b"), std::string(3 * 1024 * 1024, 'b'));
  fs.AddFile(P("out.qvn"), "old archive");
  // Taken with the old archive in place, so an equal list afterwards shows both that no temporary
  // file stayed behind and that out.qvn was not removed.
  const std::vector<std::string> before = fs.Paths();
  RecordingObserver observer;
  observer.cancel_at_item = 1;
  PackOptions options;
  options.file_system = &fs;
  options.observer = &observer;
  options.cancel = &observer.cancel;
  const PackReport report = PackItems({P("dir"), P("b"), P("dir")}, P("out.qvn"), options);
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.written);
  // A cancelled run is not a failed one: written is false, yet failure stays ok, and callers have
  // to look at cancelled to tell the two apart.
  EXPECT_TRUE(report.failure.ok()) << report.failure.reason;
  // The cancel comes as item 1 is announced, so item 2 is not announced any more.
  EXPECT_EQ(observer.items, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(fs.Paths(), before);
  EXPECT_EQ(fs.Content(P("out.qvn")), "old archive");
}

// A tree of many files of mixed sizes, some of them failing or changing
// while read, for comparing runs with different numbers of readers.
void BuildBusyTree(MemoryFileSystem& fs) {
  // A fixed seed gives the same tree on each call, which the comparison needs because each run
  // builds its own file system. Another seed changes the sizes: d4/f0 has to stay above 100 bytes
  // and d1/f3 must not be empty, or their expected issues would not appear.
  std::uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  fs.AddFolder(P("busy"));
  for (int folder = 0; folder < 12; ++folder) {
    const std::string dir = "busy/d" + std::to_string(folder);
    fs.AddFolder(P(dir));
    for (int file = 0; file < 40; ++file) {
      // Mostly small files, now and then one of several read pieces.
      const std::size_t size = next() % 9 == 0 ? 300 * 1024 + next() % (500 * 1024) : next() % 5000;
      // Runs of one letter, so that compression stays quick.
      std::string content(size, static_cast<char>('a' + next() % 26));
      // Overwrites single bytes 1 to 4096 positions apart, so files of the same letter and size
      // still differ and mixed-up data would show.
      for (std::size_t at = 0; at < size; at += 1 + next() % 4096) content[at] = static_cast<char>(next());
      fs.AddFile(P(dir + "/f" + std::to_string(file)), std::move(content));
    }
  }
  fs.AddSpecial(P("busy/d3/pipe"));
  fs.unopenable.insert(P("busy/d2/f5"));
  fs.unlistable.insert(P("busy/d9"));
  fs.read_fails_after[P("busy/d4/f0")] = 100;
  // The hook depends only on the path and content it is given, so the order in which several
  // readers open the files cannot change its effect.
  fs.on_open = [](const std::string& path, std::string& content) {
    if (path == P("busy/d1/f3")) content.resize(content.size() / 2);
    if (path == P("busy/d6/f7")) content += "grown";
  };
}

TEST(Packer, ReadersAheadChangeNothingInTheArchiveOrTheReport) {
  for (const unsigned threads : {1u, 4u}) {
    // Starts afresh for each number of threads: archives are compared between reader counts, not
    // between thread counts.
    Packed first;
    // The single reader must come first, since its result is the reference for the other two.
    for (const unsigned readers : {1u, 2u, 8u}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", readers " + std::to_string(readers));
      MemoryFileSystem fs;
      BuildBusyTree(fs);
      PackOptions options;
      options.file_system = &fs;
      options.threads = threads;
      options.readers = readers;
      Packed packed;
      // d5 and f3 are packed a second time as items of their own. That is why the shrinking f3 is
      // expected twice, as the first issue and as the last.
      packed.report = PackItems({P("busy"), P("busy/d5"), P("busy/d1/f3")}, P("out.qvn"), options);
      ASSERT_TRUE(packed.report.written) << packed.report.failure.reason;
      packed.archive = fs.Content(P("out.qvn"));
      EXPECT_EQ(KindsOf(packed.report),
                (std::vector<IssueKind>{IssueKind::kShrank, IssueKind::kCannotOpen, IssueKind::kNotRegular,
                                        IssueKind::kReadFailed, IssueKind::kGrew, IssueKind::kCannotList,
                                        IssueKind::kShrank}));
      if (readers == 1) {
        first = std::move(packed);
        continue;
      }
      // A plain bool is checked, so a mismatch prints the message and not two whole archives.
      EXPECT_TRUE(packed.archive == first.archive) << "the archive differs from the one with one reader";
      // Has to stop the test on a mismatch, because the loop below indexes both lists with one
      // count.
      ASSERT_EQ(packed.report.issues.total(), first.report.issues.total());
      for (std::size_t i = 0; i < packed.report.issues.total(); ++i) {
        EXPECT_EQ(packed.report.issues.kept()[i].path, first.report.issues.kept()[i].path);
        EXPECT_EQ(packed.report.issues.kept()[i].number, first.report.issues.kept()[i].number);
      }
      EXPECT_EQ(packed.report.files, first.report.files);
      EXPECT_EQ(packed.report.data_bytes, first.report.data_bytes);
    }
  }
}

TEST(Packer, TheLevelReachesTheCompressor) {
  // The same stream at every level; stored blocks hold it as it is, level 9 no larger than level 1.
  std::string text;
  // The number repeats after 977 lines, which gives the compressor long matches to find.
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i % 977) + " of the text\n";
  std::string stream;
  std::size_t stored = 0, fastest = 0, smallest = 0;
  for (const int level : {0, 1, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    MemoryFileSystem fs;
    fs.AddFile(P("text"), text);
    PackOptions options;
    options.file_system = &fs;
    options.level = level;
    ASSERT_TRUE(PackItems({P("text")}, P("out.qvn"), options).written);
    const std::string archive = fs.Content(P("out.qvn"));
    // Level 0 runs first and supplies the stream that the other levels are held against.
    if (stream.empty()) stream = GunzipWithZlib(archive);
    EXPECT_TRUE(GunzipWithZlib(archive) == stream);
    (level == 0 ? stored : level == 1 ? fastest : smallest) = archive.size();
  }
  // Stored blocks do not shrink anything, so the record fields and the gzip framing make the
  // archive larger than the text.
  EXPECT_GT(stored, text.size());
  EXPECT_LT(fastest, text.size() / 4);
  EXPECT_LE(smallest, fastest);
}

TEST(Packer, OutputFailureRemovesTemporaryAndKeepsOldArchive) {
  struct OutputFault {
    const char* what;
    // Bytes a file accepts before writing fails. 0 stops even the ten-byte header, 40 lets it
    // through and fails later, and SIZE_MAX means no limit.
    std::size_t per_file_write_limit;
    bool fail_rename;
  };
  for (const OutputFault& fault : {OutputFault{"full disk at the header", 0, false},
                                   OutputFault{"full disk mid-stream", 40, false},
                                   OutputFault{"rename refused", SIZE_MAX, true}}) {
    SCOPED_TRACE(fault.what);
    MemoryFileSystem fs;
    // The run of one letter compresses well, but the archive must still come to more than 40 bytes
    // or the second fault would not strike.
    fs.AddFile(P("data"), std::string(100000, 'x') + "tail");
    fs.AddFile(P("out.qvn"), "old archive");
    fs.per_file_write_limit = fault.per_file_write_limit;
    fs.fail_rename = fault.fail_rename;
    const std::vector<std::string> before = fs.Paths();

    Packed packed = Pack(fs, {P("data")});
    EXPECT_FALSE(packed.report.written);
    EXPECT_FALSE(packed.report.failure.ok());
    // The error names the archive the caller asked for, not the temporary file that was being
    // written.
    EXPECT_EQ(packed.report.failure_path, P("out.qvn"));
    EXPECT_EQ(fs.Content(P("out.qvn")), "old archive");
    EXPECT_EQ(fs.Paths(), before) << "the temporary file must be gone";
  }
}

TEST(Packer, NeverPacksTheArchiveIntoItself) {
  MemoryFileSystem fs;
  fs.AddFolder(P("dir"));
  fs.AddFile(P("dir/keep"), "k");
  fs.AddFile(P("dir/out.qvn"), "previous archive");
  PackOptions options;
  options.file_system = &fs;
  PackReport report = PackItems({P("dir")}, P("dir/out.qvn"), options);
  ASSERT_TRUE(report.written);
  // The path now holds the archive just written, which has replaced the previous one.
  const std::string stream = GunzipWithZlib(fs.Content(P("dir/out.qvn")));
  EXPECT_EQ(stream, D("dir") + F("dir\\keep", "k") + E);
  // The temporary file and the archive it replaces are both left out,
  // reported once under the archive's name.
  ASSERT_EQ(report.issues.total(), 1u);
  EXPECT_EQ(report.issues.kept()[0].kind, IssueKind::kIsTheArchive);
  EXPECT_EQ(report.issues.kept()[0].path, P("dir/out.qvn"));
}

TEST(Packer, CannotCreateArchiveIsReported) {
  MemoryFileSystem fs;
  fs.AddFile(P("a"), "1");
  PackOptions options;
  options.file_system = &fs;
  PackReport report = PackItems({P("a")}, P("no/such/folder/out.qvn"), options);
  EXPECT_FALSE(report.written);
  EXPECT_EQ(report.failure.kind, IoErrorKind::kNotFound);
  EXPECT_EQ(report.failure_path, P("no/such/folder/out.qvn"));
}

TEST(Packer, DeviceAtTheArchivePathIsWrittenStraightInto) {
  // SIZE_MAX stands for a device that takes everything. 12 fails two bytes past the gzip header,
  // when output has already begun.
  for (const std::size_t fails_after : {SIZE_MAX, std::size_t{12}}) {
    SCOPED_TRACE(fails_after == SIZE_MAX ? "whole" : "failing mid-stream");
    MemoryFileSystem fs;
    fs.AddFile(P("a"), "1");
    fs.AddSpecial(P("device"));
    fs.fail_rename = true;  // no temporary file and no rename
    fs.per_file_write_limit = fails_after;
    const std::vector<std::string> before = fs.Paths();
    PackOptions options;
    options.file_system = &fs;
    const PackReport report = PackItems({P("a")}, P("device"), options);
    // Holds for both outcomes: no temporary file appears, and the device is not removed when
    // writing to it fails.
    EXPECT_EQ(fs.Paths(), before);
    if (fails_after == SIZE_MAX) {
      ASSERT_TRUE(report.written) << report.failure.reason;
      EXPECT_EQ(GunzipWithZlib(fs.Content(P("device"))), F("a", "1") + E);
    } else {
      EXPECT_FALSE(report.written);
      EXPECT_EQ(report.failure.kind, IoErrorKind::kNoSpace);
      EXPECT_EQ(report.failure_path, P("device"));
    }
  }
}

// A tree with the usual things to leave out; the two folders that cannot be
// listed show, by no issue, that an excluded folder is not walked.
void BuildProject(MemoryFileSystem& fs) {
  // The order of these calls is the order the expected streams rely on: .git, README, a.o, build,
  // then src with b.o before main.c.
  fs.AddFolder(P("proj"));
  fs.AddFolder(P("proj/.git"));
  fs.AddFile(P("proj/.git/config"), "g");
  fs.AddFile(P("proj/README"), "r");
  fs.AddFile(P("proj/a.o"), "o");
  fs.AddFolder(P("proj/build"));
  fs.AddFile(P("proj/build/out"), "b");
  fs.AddFolder(P("proj/src"));
  fs.AddFile(P("proj/src/b.o"), "p");
  fs.AddFile(P("proj/src/main.c"), "m");
  fs.AddFile(P("note.txt"), "n");
  // Assigns the whole set, so anything a test made unlistable before this call is lost.
  fs.unlistable = {P("proj/.git"), P("proj/build")};
}

TEST(Packer, ExclusionsLeaveOutEntriesQuietlyAndDoNotWalkExcludedFolders) {
  // Contains the record of .git, so the cases that exclude .git start from D("proj") instead.
  const std::string head = D("proj") + D("proj\\.git");
  const std::string readme = F("proj\\README", "r"), object = F("proj\\a.o", "o"), build = D("proj\\build");
  const std::string src = D("proj\\src"), src_object = F("proj\\src\\b.o", "p"), main_c = F("proj\\src\\main.c", "m");
  const std::string note = F("note.txt", "n");
  const struct {
    const char* what;
    // Written with '/' although stored names use '\\'. A pattern has to match the base name, the
    // whole stored name or a tail that starts at a separator: "src/main.c" matches
    // proj\src\main.c, while "roj" does not match proj.
    std::vector<std::string> exclusions;
    std::string stream;
    // An excluded folder counts once and its contents not at all. With "*.o", ".git" and "build"
    // the count is 4: .git, a.o, build and src\b.o. Excluding proj itself adds just 1.
    std::uint64_t excluded;
    std::vector<IssueKind> issues;
  } cases[] = {
      {"none: the folders that cannot be listed are reported", {},
       head + readme + object + build + src + src_object + main_c + note + E, 0,
       {IssueKind::kCannotList, IssueKind::kCannotList}},
      {"base names of folders", {".git", "build"},
       D("proj") + readme + object + src + src_object + main_c + note + E, 2, {}},
      {"a pattern at every depth", {"*.o", ".git", "build"}, D("proj") + readme + src + main_c + note + E, 4, {}},
      {"whole stored names", {"proj/.git", "proj/build", "proj/src/b.o"},
       D("proj") + readme + object + src + main_c + note + E, 3, {}},
      {"a tail of a stored name, and a set", {"src/main.c", "[.b]*"}, D("proj") + readme + object + src + note + E, 4,
       {}},
      {"a name that is no tail matches nothing", {"roj", "proj/src/b", "src/b"},
       head + readme + object + build + src + src_object + main_c + note + E, 0,
       {IssueKind::kCannotList, IssueKind::kCannotList}},
      {"a dropped item itself", {"proj", "*.txt"}, E, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    BuildProject(fs);
    PackOptions options;
    options.file_system = &fs;
    options.exclusions = c.exclusions;
    const PackReport report = PackItems({P("proj"), P("note.txt")}, P("out.qvn"), options);
    ASSERT_TRUE(report.written) << report.failure.reason;
    EXPECT_EQ(GunzipWithZlib(fs.Content(P("out.qvn"))), c.stream);
    EXPECT_EQ(report.excluded, c.excluded);
    EXPECT_EQ(KindsOf(report), c.issues);
  }
}

TEST(Packer, WithNothingToPackRefusingEmptyWritesNothing) {
  const struct {
    const char* what;
    std::vector<std::string> items;
    std::vector<std::string> exclusions;
    std::vector<IssueKind> issues;
  } cases[] = {
      {"no items", {}, {}, {}},
      {"every item missing", {"gone", "lost"}, {}, {IssueKind::kCannotLookUp, IssueKind::kCannotLookUp}},
      {"every item excluded", {"proj", "note.txt"}, {"proj", "note*"}, {}},
      {"every item refused", {"proj/.git/config"}, {}, {IssueKind::kCannotOpen}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool to_device : {false, true}) {
      MemoryFileSystem fs;
      BuildProject(fs);
      // The file is dropped directly, so the unlistable .git above it plays no part and the only
      // issue is the failed open.
      fs.unopenable = {P("proj/.git/config")};
      fs.AddFile(P("out.qvn"), "old archive");
      fs.AddSpecial(P("device"));
      const std::vector<std::string> before = fs.Paths();
      PackOptions options;
      options.file_system = &fs;
      options.exclusions = c.exclusions;
      options.refuse_empty = true;
      std::vector<std::string> items;
      for (const std::string& item : c.items) items.push_back(P(item));
      const PackReport report = PackItems(items, P(to_device ? "device" : "out.qvn"), options);
      EXPECT_FALSE(report.written);
      // A third outcome beside written and failed: failure stays ok, and nothing_packed tells why
      // there is no archive.
      EXPECT_TRUE(report.nothing_packed);
      EXPECT_TRUE(report.failure.ok());
      EXPECT_EQ(KindsOf(report), c.issues);
      EXPECT_EQ(fs.Paths(), before);
      EXPECT_EQ(fs.Content(P("out.qvn")), "old archive");
      // Not even a gzip header may reach the device, so output has to wait until there is a record
      // to store.
      EXPECT_EQ(fs.Content(P("device")), "");
    }
  }
  // Without refuse_empty the same run writes the end record alone.
  MemoryFileSystem fs;
  PackOptions options;
  options.file_system = &fs;
  const PackReport report = PackItems({P("gone")}, P("out.qvn"), options);
  ASSERT_TRUE(report.written);
  EXPECT_FALSE(report.nothing_packed);
  EXPECT_EQ(GunzipWithZlib(fs.Content(P("out.qvn"))), E);
}

TEST(Packer, NamesEachNameMoreThanOneItemIsStoredUnderOnce) {
  const struct {
    std::vector<std::string> items;
    // Each clashing name is listed once, however often it is used: "same" comes from three items
    // in the first case. The order is that in which the names first repeat.
    std::vector<std::string> repeated;
  } cases[] = {
      {{"a/same", "b/same", "a/same", "proj", "x/proj"}, {"same", "proj"}},
      {{"proj", "proj", "note.txt"}, {"proj"}},
      {{"a/same", "gone/same", "a/unopenable/same"}, {}},  // only items actually stored count
      {{"proj", "src"}, {}},  // a name below an item (proj\\src) is not an item's name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.items));
    MemoryFileSystem fs;
    BuildProject(fs);
    for (const char* folder : {"a", "b", "x", "x/proj", "a/unopenable"}) fs.AddFolder(P(folder));
    // The file src at the top shares its name with the folder proj/src from BuildProject, which
    // the last case depends on.
    for (const char* file : {"a/same", "b/same", "a/unopenable/same", "src"}) fs.AddFile(P(file), "s");
    fs.unopenable = {P("a/unopenable/same")};
    std::vector<std::string> items;
    for (const std::string& item : c.items) items.push_back(P(item));
    PackOptions options;
    options.file_system = &fs;
    const PackReport report = PackItems(items, P("out.qvn"), options);
    ASSERT_TRUE(report.written);
    EXPECT_EQ(report.repeated_names, c.repeated);
  }
}

// Folders whose two links each lead to the folder below: every path down
// doubles with each level. Each folder is packed once, under the first
// name the walk meets it by; the second link to it is reported.
TEST(Packer, FolderMetAgainThroughALinkIsPackedOnce) {
  MemoryFileSystem fs;
  constexpr int kLevels = 24;  // 2^24 paths when every link is walked
  fs.AddFolder(P("bomb"));
  for (int level = 0; level < kLevels; ++level) {
    const std::string folder = "bomb/l" + std::to_string(level);
    fs.AddFolder(P(folder));
    fs.AddFile(P(folder + "/f"), "x");
    if (level + 1 < kLevels) {
      // "a" is added before "b", so the walk goes down through "a" and finds the folder already
      // packed when it reaches "b". The last level has no links.
      fs.AddLink(P(folder + "/a"), P("bomb/l" + std::to_string(level + 1)));
      fs.AddLink(P(folder + "/b"), P("bomb/l" + std::to_string(level + 1)));
    }
  }
  const Packed packed = Pack(fs, {P("bomb/l0")});
  ASSERT_TRUE(packed.report.written);
  EXPECT_EQ(packed.report.folders, std::uint64_t{kLevels});
  EXPECT_EQ(packed.report.files, std::uint64_t{kLevels});
  // Each level but the last has one "b" link that is left out, so 24 folders give 23 issues.
  ASSERT_EQ(packed.report.issues.total(), std::size_t{kLevels - 1});
  // The deepest first: the walk goes down the "a" links, then comes back up.
  const PathIssue& issue = packed.report.issues.kept().front();
  std::string a_path = "l0", a_stored = "l0";
  // Adds 22 steps and ends at l22, the deepest folder with links. Its "b" leads to l23, which was
  // stored one "a" further down, hence the extra "\\a" in the expected text.
  for (int level = 1; level < kLevels - 1; ++level) a_path += "/a", a_stored += "\\a";
  EXPECT_EQ(issue.path, P("bomb/" + a_path + "/b"));
  EXPECT_EQ(issue.kind, IssueKind::kAlreadyPacked);
  EXPECT_EQ(DescribeIssue(issue), "already packed as " + HostPathFromStoredName(a_stored + "\\a") + ", left out");
  const std::string head = D("l0") + F("l0\\f", "x") + D("l0\\a");
  EXPECT_EQ(packed.stream.substr(0, head.size()), head);
}

// Within one item a folder is packed once; an item dropped twice, or a
// folder dropped that is also inside another item, is packed again, as asked.
TEST(Packer, EachItemIsPackedWholeEvenWhenPackedBefore) {
  MemoryFileSystem fs;
  fs.AddFolder(P("d"));
  fs.AddFolder(P("d/sub"));
  fs.AddFile(P("d/sub/f"), "x");
  fs.AddLink(P("d/again"), P("d/sub"));
  const Packed packed = Pack(fs, {P("d"), P("d"), P("d/sub")});
  ASSERT_TRUE(packed.report.written);
  const std::string d = D("d") + D("d\\sub") + F("d\\sub\\f", "x");
  EXPECT_EQ(packed.stream, d + d + D("sub") + F("sub\\f", "x") + E);
  // One issue for each pass over d, both for the link. The third item raises none, though sub was
  // packed twice before.
  EXPECT_EQ(KindsOf(packed.report), (std::vector<IssueKind>{IssueKind::kAlreadyPacked, IssueKind::kAlreadyPacked}));
  EXPECT_EQ(packed.report.issues.kept()[0].path, P("d/again"));
}

TEST(BaseName, TakesTextAfterLastSeparator) {
  const char sep = HostSeparator();
  // A marker value, to show that a path without a separator gives -1 and leaves the output
  // untouched.
  std::string out = "unchanged";
  EXPECT_EQ(BaseName("plain", out), -1);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(BaseName(std::string("a") + sep + "b" + sep + "c.txt", out), 0);
  EXPECT_EQ(out, "c.txt");
  EXPECT_EQ(BaseName(std::string("a") + sep, out), 0);
  // A path ending in a separator succeeds with an empty name, so callers must check for that as
  // well as for -1.
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace qvn
