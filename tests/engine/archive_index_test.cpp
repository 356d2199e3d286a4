// The index of an archive's records: the folder tree it builds from names
// (with and without folder records), the entries it keeps at the top
// because they cannot stand in the tree, its counts and sizes, and the
// index an extraction leaves behind; whether an archive's top holds
// several items.
#include <gtest/gtest.h>

#include <algorithm>

#include "extract/extractor.h"
#include "index/archive_index.h"
#include "index/archive_top.h"
#include "test_support.h"

namespace qvn {
namespace {

using Kind = ArchiveIndex::Kind;

// The host form of `name`, written with '/'.
std::string Host(std::string name) {
  std::replace(name.begin(), name.end(), '/', HostSeparator());
  return name;
}

// Every entry below `folder` as "path" for files and "path/" (or "path/*"
// for an implied folder) for folders, depth first in each folder's order,
// with '/' separators.
void Walk(const ArchiveIndex& index, ArchiveIndex::Id folder, std::vector<std::string>& out) {
  for (const ArchiveIndex::Id id : index.Children(folder)) {
    std::string line = index.Path(id);
    std::replace(line.begin(), line.end(), '\\', '/');
    if (index.KindOf(id) == Kind::kFolder) line += "/";
    if (index.KindOf(id) == Kind::kImpliedFolder) line += "/*";
    out.push_back(line);
    if (index.IsFolder(id)) Walk(index, id, out);
  }
}

std::vector<std::string> Tree(const ArchiveIndex& index) {
  std::vector<std::string> out;
  Walk(index, ArchiveIndex::kRoot, out);
  return out;
}

TEST(ArchiveIndex, PlacesRecordsInTheirFoldersWithOrWithoutFolderRecords) {
  ArchiveIndex index;
  index.AddFolder(Host("docs"), 0, NameRefusal::kNone);
  index.AddFile(Host("docs/a.txt"), 3, 10, NameRefusal::kNone);
  index.AddFile(Host("x/y/z.bin"), 100, 20, NameRefusal::kNone);  // no records for x nor x/y
  index.AddFile(Host("docs/b.txt"), 4, 30, NameRefusal::kNone);
  index.AddFolder(Host("x"), 40, NameRefusal::kNone);  // x's own record, after its tree
  index.AddFolder(Host("docs"), 50, NameRefusal::kNone);  // again: the entry keeps the first
  index.AddFile("top", 7, 60, NameRefusal::kNone);
  EXPECT_EQ(Tree(index), (std::vector<std::string>{"docs/", "docs/a.txt", "docs/b.txt", "x/", "x/y/*", "x/y/z.bin",
                                                   "top"}));
  EXPECT_EQ(index.records(), 7u);
  EXPECT_EQ(index.files(), 4u);
  EXPECT_EQ(index.file_bytes(), 114u);
  EXPECT_EQ(index.entries(), 8u);  // the root, docs, two files, x, x/y, z.bin, top

  const auto find = [&](const std::string& path) {
    for (ArchiveIndex::Id id = 0; id < index.entries(); ++id) {
      if (index.Path(id) == Host(path)) return id;
    }
    return ArchiveIndex::kNoEntry;
  };
  const ArchiveIndex::Id docs = find("docs"), x = find("x"), y = find("x/y"), b = find("docs/b.txt");
  EXPECT_EQ(index.EntriesBelow(ArchiveIndex::kRoot), 7u);
  EXPECT_EQ(index.BytesBelow(ArchiveIndex::kRoot), 114u);
  EXPECT_EQ(index.EntriesBelow(docs), 2u);
  EXPECT_EQ(index.BytesBelow(docs), 7u);
  EXPECT_EQ(index.EntriesBelow(x), 2u);
  EXPECT_EQ(index.BytesBelow(y), 100u);
  EXPECT_EQ(index.Record(docs), 0u);
  EXPECT_EQ(index.Offset(docs), 0u);
  EXPECT_EQ(index.Record(x), 4u);
  EXPECT_EQ(index.Offset(x), 40u);
  EXPECT_EQ(index.Record(y), ArchiveIndex::kNoEntry);
  EXPECT_EQ(index.Name(b), "b.txt");
  EXPECT_EQ(index.Size(b), 4u);
  EXPECT_EQ(index.Offset(b), 30u);
  EXPECT_EQ(index.Parent(b), docs);
  EXPECT_EQ(index.Size(docs), 0u);
}

TEST(ArchiveIndex, NamesThatCannotStandInTheTreeStayWholeAtTheTop) {
  const struct {
    std::string name;
    NameRefusal refusal;
  } cases[] = {
      {"/etc/passwd", NameRefusal::kAbsolute}, {"../up", NameRefusal::kParentStep}, {"", NameRefusal::kEmpty},
      {"a//b", NameRefusal::kNone},            {"a/", NameRefusal::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool folder : {false, true}) {
      ArchiveIndex index;
      index.AddFolder("a", 0, NameRefusal::kNone);
      if (folder) {
        index.AddFolder(Host(c.name), 5, c.refusal);
      } else {
        index.AddFile(Host(c.name), 1, 5, c.refusal);
      }
      ASSERT_EQ(index.Children(ArchiveIndex::kRoot).size(), 2u);
      const ArchiveIndex::Id id = index.Children(ArchiveIndex::kRoot)[1];
      EXPECT_EQ(index.Path(id), Host(c.name));
      EXPECT_EQ(index.Refusal(id), c.refusal);
      EXPECT_EQ(index.IsFolder(id), folder);
      EXPECT_TRUE(index.Children(index.Children(ArchiveIndex::kRoot)[0]).empty());
    }
  }
}

TEST(ArchiveIndex, AnExtractionIndexesEveryRecordItReadsSelectedOrNot) {
  test::ScratchFolder scratch;
  const std::string stream = test::FolderRecord("docs") + test::FileRecord("docs\\a.txt", "abc") +
                             test::FileRecord("b.txt", "bb") + test::FileRecord("c.txt", "cccc");
  // Cut inside c.txt's data: the index marks it.
  std::string whole = test::GzipWithZlib(stream.substr(0, stream.size() - 2));
  test::WriteWholeFile(scratch / "archive.qvn", whole);
  test::MakeFolder(scratch / "out");
  ArchiveIndex index;
  ExtractOptions options;
  options.members = {"b.txt"};
  options.index = &index;
  const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_EQ(report.files, 1u);
  EXPECT_EQ(Tree(index), (std::vector<std::string>{"docs/", "docs/a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(index.file_bytes(), 9u);
  EXPECT_FALSE(index.Cut(index.Children(ArchiveIndex::kRoot)[1]));
  EXPECT_TRUE(index.Cut(index.Children(ArchiveIndex::kRoot)[2]));
}

TEST(ArchiveIndex, KeepsTheTimesRecordsCarryAndTheLinks) {
  test::ScratchFolder scratch;
  // A folder, a file and a link with times; a file without; then the
  // folder's second record, whose time is the one extraction leaves on it.
  const std::string stream = "aT100." + test::FolderRecord("d") + "aT200,P644." + test::FileRecord("d\\f", "x") +
                             "aL,T300." + test::FileRecord("d\\l", "f") + test::FileRecord("plain", "p") +
                             "aT400." + test::FolderRecord("d") + "e";
  test::WriteWholeFile(scratch / "archive.qvn", test::GzipWithZlib(stream));
  ArchiveIndex index;
  ExtractOptions options;
  options.index = &index;
  test::MakeFolder(scratch / "out");
  // Where no link can be made (Wine) the link is refused; the index holds it all the same.
  const ExtractReport report = ExtractArchiveInto(scratch / "archive.qvn", scratch / "out", options);
  EXPECT_EQ(report.files, 2u);
  EXPECT_EQ(Tree(index), (std::vector<std::string>{"d/", "d/f", "d/l", "plain"}));
  ASSERT_TRUE(index.has_dates());
  const ArchiveIndex::Id folder = index.Children(ArchiveIndex::kRoot)[0];
  std::int64_t seconds = 0;
  EXPECT_TRUE(index.Modified(folder, seconds));
  EXPECT_EQ(seconds, 400);
  EXPECT_TRUE(index.Modified(index.Children(folder)[0], seconds));
  EXPECT_EQ(seconds, 200);
  EXPECT_TRUE(index.Modified(index.Children(folder)[1], seconds));
  EXPECT_EQ(seconds, 300);
  EXPECT_FALSE(index.Modified(index.Children(ArchiveIndex::kRoot)[1], seconds));

  ArchiveIndex plain;
  plain.AddFile("x", 1, 0, NameRefusal::kNone);
  EXPECT_FALSE(plain.has_dates());
}

TEST(ArchiveTop, HoldsSeveralOnlyWhenTwoRecordsHaveDifferentTopNames) {
  const auto& D = test::FolderRecord;
  const auto& F = test::FileRecord;
  struct Case {
    const char* what;
    std::string stream;
    bool several;
  };
  const Case cases[] = {
      {"one file", F("a.txt", "x") + "e", false},
      {"one folder and its tree", D("d") + F("d\\a", "x") + D("d\\e") + F("d\\e\\b", "y") + "e", false},
      {"a tree without its folder record", F("d\\a", "x") + F("d\\b", "y") + "e", false},
      {"two files", F("a", "x") + F("b", "y") + "e", true},
      {"a folder, then a file beside it late", D("d") + F("d\\a", std::string(5000, 'x')) + F("z", "") + "e", true},
      {"no record", "e", false},
      {"no archive", "not an archive", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::StringReadableFile file(test::GzipWithZlib(c.stream), 7);
    EXPECT_EQ(TopHoldsSeveral(file), c.several);
  }
}

}  // namespace
}  // namespace qvn
