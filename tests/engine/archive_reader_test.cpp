// ReadArchive over files held in memory: where the archive ends, and what
// the file holds after it.
#include <gtest/gtest.h>

#include "read/archive_reader.h"
#include "report_text.h"
#include "test_support.h"

namespace qvn {
namespace {

using test::GzipWithZlib;
const auto& D = test::FolderRecord;
const auto& F = test::FileRecord;

// Counts what it is shown, nothing more.
class CountingVisitor final : public RecordVisitor {
 public:
  // A folder counts when it is met and a file only at its end, so a file that was cut short would
  // be missing from the count. OnFileHead adds nothing, or a whole file would count twice.
  void OnFolder(const RecordEvent&) override { ++records; }
  void OnFileHead(const RecordEvent&) override {}
  void OnFileData(std::span<const std::uint8_t> data) override { data_bytes += data.size(); }
  void OnFileEnd() override { ++records; }
  void OnFileCut() override {}
  std::uint64_t records = 0;
  std::uint64_t data_bytes = 0;
};

// One folder, a file of 5 bytes and one of 100000, then the end record: three records and 100005
// bytes of data, the totals checked below.
const std::string kStream = D("d") + F("d\\a", "alpha") + F("c", std::string(100000, 'x')) + "e";

TEST(ArchiveReader, BytesAfterTheEndAreDamage) {
  const std::string member = GzipWithZlib(kStream);
  const std::string text = "root:x:0:0:root:/root:/bin/bash\n";
  // Where a byte lies decides which count it falls in. What is inflated after the end record,
  // inside the same member, goes to after_end_record; what the file holds past that member goes to
  // trailing_bytes, measured as it lies in the file. So a whole second archive is member.size()
  // trailing bytes that start at member.size().
  const struct {
    const char* what;
    std::string file;
    std::uint64_t trailing_bytes;   // after the archive, in the file
    std::uint64_t trailing_offset;
    std::uint64_t after_end_record = 0;  // inside the member, after the end record
  } cases[] = {
      {"one gzip member", member, 0, 0},
      {"text after the member", member + text, text.size(), member.size()},
      {"one byte after the member", member + "\n", 1, member.size()},
      {"the archive twice", member + member, member.size(), member.size()},
      {"two members, the end record in the second", GzipWithZlib(kStream.substr(0, 20)) +
                                                        GzipWithZlib(kStream.substr(20)), 0, 0},
      {"a plain stream", kStream, 0, 0},
      {"text after a plain stream", kStream + text, text.size(), kStream.size()},
      {"junk in the member", GzipWithZlib(kStream + "junk"), 0, 0, 4},
      {"a second end record in the member", GzipWithZlib(kStream + "e"), 0, 0, 1},
      {"more than a piece of junk in the member", GzipWithZlib(kStream + std::string(600 * 1024, 'j')), 0, 0,
       600 * 1024},
      {"junk in a later member", GzipWithZlib(kStream.substr(0, 20)) + GzipWithZlib(kStream.substr(20) + "xy"), 0, 0,
       2},
  };
  for (const auto& c : cases) {
    // Seven bytes are fewer than the ten of a fixed gzip header, so the header is split over
    // reads; SIZE_MAX sets no limit on a read.
    for (const std::size_t piece : {std::size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.what) + ", read in pieces of " + std::to_string(piece));
      test::StringReadableFile file(c.file, piece);
      CountingVisitor visitor;
      const ReadOutcome outcome = ReadArchive(file, visitor);
      // Bytes after the end leave the kind at kComplete; the damage shows in the two counts, and
      // intact() needs both at zero.
      EXPECT_EQ(outcome.kind, ReadOutcome::Kind::kComplete) << DescribeReadOutcome(outcome);
      EXPECT_EQ(outcome.trailing_bytes, c.trailing_bytes);
      EXPECT_EQ(outcome.bytes_after_end_record, c.after_end_record);
      EXPECT_EQ(outcome.intact(), c.trailing_bytes == 0 && c.after_end_record == 0);
      if (c.trailing_bytes > 0) {
        EXPECT_EQ(outcome.trailing_offset, c.trailing_offset);
      }
      // This offset counts inflated bytes from the start of the first member, so junk in a later
      // member is still placed at kStream.size().
      if (c.after_end_record > 0) {
        EXPECT_EQ(DescribeReadOutcome(outcome), "damaged: " + std::to_string(c.after_end_record) + " byte" +
                                                    (c.after_end_record == 1 ? "" : "s") +
                                                    " after the end record, at stream offset " +
                                                    std::to_string(kStream.size()));
      }
      // Everything before the end is read all the same.
      EXPECT_EQ(visitor.records, 3u);
      EXPECT_EQ(visitor.data_bytes, 100005u);
    }
  }
}

TEST(ArchiveReader, DescribesBytesAfterTheArchive) {
  const std::string member = GzipWithZlib(kStream);
  test::StringReadableFile file(member + "abc");
  CountingVisitor visitor;
  // Here the offset is one in the file, so it is the compressed size of the member and not
  // kStream.size().
  EXPECT_EQ(DescribeReadOutcome(ReadArchive(file, visitor)),
            "damaged: 3 bytes after the end of the archive, at offset " + std::to_string(member.size()));
}

TEST(ArchiveReader, TellsTheObserverHowMuchOfTheFileItRead) {
  class ReadCounter final : public JobObserver {
   public:
    // Reports are added up, so each must give the bytes read since the one before and not a
    // running total.
    void OnArchiveRead(std::uint64_t bytes) override { read += bytes; }
    std::uint64_t read = 0;
  } counter;
  const std::string member = GzipWithZlib(kStream);
  test::StringReadableFile file(member, 1000);
  CountingVisitor visitor;
  JobOptions job;
  job.observer = &counter;
  EXPECT_TRUE(ReadArchive(file, visitor, job).intact());
  EXPECT_EQ(counter.read, member.size());
}

}  // namespace
}  // namespace qvn
