// The gzip writers: whatever the threads, block size and pattern of writes,
// the archive is the fixed header, deflate data that any gzip reader turns
// back into the input, and the trailer; and a failing output stops them.
// The reader: every optional field of a gzip header is passed over, and a
// header cut short anywhere is a truncated archive.
#include <gtest/gtest.h>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include <zlib.h>

#include "container/block_compressor.h"
#include "container/container_reader.h"
#include "container/container_writer.h"
#include "test_support.h"

namespace qvn {
namespace {

class StringFile final : public WritableFile {
 public:
  explicit StringFile(std::size_t fails_after = SIZE_MAX) : fails_after_(fails_after) {}
  IoStatus Write(std::span<const std::uint8_t> bytes) override {
    if (content.size() + bytes.size() > fails_after_) return IoStatus::Error(IoErrorKind::kNoSpace, "disk full");
    content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return IoStatus::Ok();
  }
  IoStatus Resize(std::uint64_t) override { return IoStatus::Ok(); }
  IoStatus Flush() override { return IoStatus::Ok(); }
  IoStatus Close() override { return IoStatus::Ok(); }
  FileIdentity Identity() const override { return {}; }
  std::string content;

 private:
  std::size_t fails_after_;
};

using MakeWriter = std::function<std::unique_ptr<ContainerWriter>(WritableFile&)>;

struct WriterKind {
  const char* name;
  MakeWriter make;
};

const WriterKind kWriters[] = {
    {"1 thread, default blocks", [](WritableFile& out) { return MakeGzipContainerWriter(out, 1); }},
    {"1 thread, 1000-byte blocks", [](WritableFile& out) { return MakeGzipContainerWriter(out, 1, kDefaultLevel, 1000); }},
    {"3 threads, 1000-byte blocks", [](WritableFile& out) { return MakeGzipContainerWriter(out, 3, kDefaultLevel, 1000); }},
    {"8 threads, 40000-byte blocks", [](WritableFile& out) { return MakeGzipContainerWriter(out, 8, kDefaultLevel, 40000); }},
    {"4 threads, default blocks", [](WritableFile& out) { return MakeGzipContainerWriter(out, 4); }},
};

std::string Input(std::size_t size, unsigned seed) {
  // Text-like with repeats far apart, so matches reach across block cuts.
  std::mt19937 random(seed);
  std::string out;
  const std::string words[] = {"alpha ", "beta ", "gamma ", "delta\n", "\x01\x02", "0123456789"};
  while (out.size() < size) {
    if (random() % 50 == 0 && out.size() > 5000) {
      out += out.substr(out.size() - 5000, 300);
    } else {
      out += words[random() % 6];
    }
  }
  out.resize(size);
  return out;
}

struct ReadResult {
  ContainerStatus status;
  std::string content;
};

ReadResult ReadAll(const std::string& file_bytes, std::size_t piece, std::size_t buffer_bytes = 1000,
                   unsigned threads = 0) {
  test::StringReadableFile file(file_bytes, piece);
  std::unique_ptr<ContainerReader> reader = MakeContainerReader(file, threads);
  ReadResult result;
  std::vector<std::uint8_t> buffer(buffer_bytes);
  for (;;) {
    std::size_t count = 0;
    result.status = reader->Read(buffer, count);
    result.content.append(reinterpret_cast<const char*>(buffer.data()), count);
    if (!result.status.ok() || count == 0) return result;
  }
}

// How the input reaches the writer: copied in by Write, or read straight
// into the writer's block through Borrow and Commit.
enum class Handing { kWrite, kBorrow };

std::string Compress(const WriterKind& kind, const std::string& input, std::size_t piece,
                     Handing handing = Handing::kWrite) {
  StringFile out;
  std::unique_ptr<ContainerWriter> writer = kind.make(out);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  for (std::size_t at = 0; at < input.size();) {
    std::size_t n = std::min(piece, input.size() - at);
    if (handing == Handing::kWrite) {
      EXPECT_TRUE(writer->Write({bytes + at, n}).ok());
    } else {
      const std::span<std::uint8_t> room = writer->Borrow();
      EXPECT_FALSE(room.empty());
      n = std::min(n, room.size());
      std::memcpy(room.data(), bytes + at, n);
      EXPECT_TRUE(writer->Commit(n).ok());
    }
    at += n;
  }
  EXPECT_TRUE(writer->Finish().ok());
  return out.content;
}

TEST(ContainerWriter, EveryWriterRoundTripsThroughZlib) {
  const std::size_t sizes[] = {0, 1, 999, 1000, 1001, 40000, 123457, 3 << 20};
  for (const WriterKind& kind : kWriters) {
    for (std::size_t size : sizes) {
      const std::string input = Input(size, static_cast<unsigned>(size));
      for (std::size_t piece : {std::size_t{1} << 30, std::size_t{777}}) {
        if (size > 200000 && piece < 1000) continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
        for (const Handing handing : {Handing::kWrite, Handing::kBorrow}) {
          const std::string archive = Compress(kind, input, piece, handing);
          ASSERT_GE(archive.size(), 18u);
          EXPECT_EQ(archive.substr(0, 10), test::Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0x0B}));
          EXPECT_TRUE(test::GunzipWithZlib(archive) == input);
        }
      }
    }
  }
}

TEST(ContainerWriter, OutputDoesNotDependOnThreads) {
  const std::string input = Input(2 << 20, 7);
  const std::string one = Compress(kWriters[1], input, 5000);
  EXPECT_EQ(Compress(kWriters[2], input, 100000), one);
  // With the default blocks, more than the pool holds, and more threads than it has blocks.
  const std::string large = Input(40 << 20, 8);
  const auto writer = [](unsigned threads) {
    return WriterKind{"threads", [threads](WritableFile& out) { return MakeGzipContainerWriter(out, threads); }};
  };
  const std::string single = Compress(writer(1), large, 1 << 20);
  for (const unsigned threads : {2u, 5u, 64u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_TRUE(Compress(writer(threads), large, 300000, Handing::kBorrow) == single);
  }
}

// Data that does not compress makes pieces as large as their blocks, so the
// pieces waiting for their turn use up the writer's store soonest; with 64
// threads most of them wait in the room of the thread that made them. The
// bytes stay those of one thread, a failing output still stops the writer,
// and one left unfinished still ends its threads.
TEST(ContainerWriter, PiecesThatOutgrowTheStoreKeepTheirOrder) {
  std::mt19937_64 random(21);
  std::string input(24 << 20, '\0');
  for (char& c : input) c = static_cast<char>(random());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto writer = [](unsigned threads) {
    return WriterKind{"threads", [threads](WritableFile& out) { return MakeGzipContainerWriter(out, threads); }};
  };
  const std::string single = Compress(writer(1), input, 1 << 20);
  EXPECT_TRUE(test::GunzipWithZlib(single) == input);
  for (const unsigned threads : {5u, 64u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EXPECT_TRUE(Compress(writer(threads), input, 1 << 20, Handing::kBorrow) == single);
    {
      StringFile out(3 << 20);
      std::unique_ptr<ContainerWriter> failing = MakeGzipContainerWriter(out, threads);
      IoStatus status = failing->Write({bytes, input.size()});
      if (status.ok()) status = failing->Finish();
      EXPECT_EQ(status.kind, IoErrorKind::kNoSpace);
    }
    StringFile out;
    std::unique_ptr<ContainerWriter> unfinished = MakeGzipContainerWriter(out, threads);
    EXPECT_TRUE(unfinished->Write({bytes, input.size()}).ok());
    unfinished.reset();
    EXPECT_TRUE(single.compare(0, out.content.size(), out.content) == 0);
  }
}

// Checks that the deflate data of `archive` is the pieces of `input` cut
// into blocks of `block_sizes` (the last one taking the rest), each made
// with nothing before it: every non-final one ends on the empty stored block.
void ExpectBlocks(const std::string& input, const std::string& archive, const std::vector<std::size_t>& block_sizes) {
  const std::string deflate = archive.substr(10, archive.size() - 18);
  std::unique_ptr<BlockCompressor> compressor = MakeBlockCompressor(kDefaultLevel);
  ASSERT_NE(compressor, nullptr);
  std::size_t at = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; start < input.size(); ++i) {
    SCOPED_TRACE("the block at " + std::to_string(start));
    const std::size_t block = i < block_sizes.size() ? block_sizes[i] : input.size() - start;
    const std::string part = input.substr(start, block);
    const bool last = start + block >= input.size();
    std::vector<std::uint8_t> output;
    std::size_t size = 0;
    ASSERT_TRUE(compressor->Compress({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()}, last, output, size));
    const std::string piece(reinterpret_cast<const char*>(output.data()), size);
    ASSERT_TRUE(deflate.compare(at, size, piece) == 0);
    if (!last) {
      EXPECT_EQ(piece.substr(size - 4), test::Bytes({0, 0, 0xFF, 0xFF}));
    }
    EXPECT_TRUE(test::InflateRawWithZlib(piece) == part);
    at += size;
    start += block;
  }
  EXPECT_EQ(at, deflate.size());
}

TEST(ContainerWriter, EachBlockIsAPieceThatInflatesAlone) {
  const std::size_t block = 50000;
  const std::string input = Input(7 * block + 123, 12);
  const WriterKind kind{"3 threads", [](WritableFile& out) { return MakeGzipContainerWriter(out, 3, kDefaultLevel, 50000); }};
  ExpectBlocks(input, Compress(kind, input, 4096), std::vector<std::size_t>(7, block));
}

TEST(ContainerWriter, TheFirstDefaultBlocksAreShorter) {
  // Four blocks of 128 KiB, four of 256 KiB, four of 512 KiB, then 1 MiB
  // ones, whatever the threads and however the bytes come.
  std::vector<std::size_t> sizes;
  for (const std::size_t size : {128u << 10, 256u << 10, 512u << 10}) sizes.insert(sizes.end(), 4, size);
  sizes.insert(sizes.end(), 2, kBlockBytes);
  const std::string input = Input((11u << 19) + 123, 13);
  for (const unsigned threads : {1u, 4u}) {
    for (const Handing handing : {Handing::kWrite, Handing::kBorrow}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + (handing == Handing::kWrite ? "written" : "borrowed"));
      const WriterKind kind{"default blocks", [threads](WritableFile& out) { return MakeGzipContainerWriter(out, threads); }};
      ExpectBlocks(input, Compress(kind, input, 300000, handing), sizes);
    }
  }
}

TEST(ContainerWriter, EveryLevelRoundTripsAndLevelZeroStores) {
  const std::string input = Input(300000, 11);
  for (int level = 0; level <= 9; ++level) {
    const WriterKind kinds[] = {
        {"1 thread", [level](WritableFile& out) { return MakeGzipContainerWriter(out, 1, level, 40000); }},
        {"3 threads", [level](WritableFile& out) { return MakeGzipContainerWriter(out, 3, level, 40000); }},
    };
    for (const WriterKind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " at level " + std::to_string(level));
      const std::string archive = Compress(kind, input, 7777);
      EXPECT_TRUE(test::GunzipWithZlib(archive) == input);
      EXPECT_TRUE(ReadAll(archive, archive.size()).content == input);
      // Stored blocks hold the input as it is; every other level shrinks this text.
      if (level == 0) {
        EXPECT_GT(archive.size(), input.size());
        EXPECT_NE(archive.find(input.substr(0, 1000)), std::string::npos);
      } else {
        EXPECT_LT(archive.size(), input.size() / 2);
      }
    }
  }
}

// Destroyed unfinished, as a cancelled pack leaves it: the writer returns
// (no hang), and what reached the output is a start of the archive that
// finishing would have made, in order, with its end and trailer missing.
TEST(ContainerWriter, AWriterLeftUnfinishedEndsItsThreads) {
  const std::string input = Input(3 << 20, 5);
  for (const WriterKind& kind : kWriters) {
    SCOPED_TRACE(kind.name);
    const std::string finished = Compress(kind, input, input.size());
    StringFile out;
    std::unique_ptr<ContainerWriter> writer = kind.make(out);
    EXPECT_TRUE(writer->Write({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}).ok());
    writer.reset();
    EXPECT_LT(out.content.size(), finished.size());
    EXPECT_TRUE(finished.compare(0, out.content.size(), out.content) == 0);
  }
}

TEST(ContainerWriter, FailingOutputStopsEveryWriter) {
  const std::string input = Input(500000, 3);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  for (const WriterKind& kind : kWriters) {
    for (std::size_t fails_after : {std::size_t{0}, std::size_t{5}, std::size_t{2000}}) {
      SCOPED_TRACE(std::string(kind.name) + ", failing after " + std::to_string(fails_after));
      StringFile out(fails_after);
      std::unique_ptr<ContainerWriter> writer = kind.make(out);
      IoStatus status = writer->Write({bytes, input.size()});
      if (status.ok()) status = writer->Finish();
      EXPECT_EQ(status.kind, IoErrorKind::kNoSpace);
    }
  }
}

TEST(ContainerReader, OptionalHeaderFieldsArePassedOverAndMayBeCutShort) {
  const std::string content = Input(50000, 11);
  const std::string deflated = test::GzipWithZlib(content).substr(10);  // data and trailer
  const std::string extra = test::Bytes({5, 0}) + std::string("ab\0cd", 5);
  const std::string name = std::string("name.txt") + '\0';
  const std::string comment = std::string("a comment") + '\0';
  const std::string header_crc = "\x12\x34";
  const struct {
    const char* what;
    std::uint8_t flags;
    std::string fields;  // what stands between the fixed ten bytes and the deflate data
  } cases[] = {
      {"no flags", 0x00, ""},
      {"FTEXT", 0x01, ""},
      {"FEXTRA", 0x04, extra},
      {"FEXTRA, empty", 0x04, test::Bytes({0, 0})},
      {"FNAME", 0x08, name},
      {"FCOMMENT", 0x10, comment},
      {"FHCRC", 0x02, header_crc},
      {"all of them", 0x1F, extra + name + comment + header_crc},
  };
  for (const auto& c : cases) {
    const std::string header = test::Bytes({0x1F, 0x8B, 8, c.flags, 0, 0, 0, 0, 0, 0x0B}) + c.fields;
    for (const std::size_t piece : {std::size_t{1}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.what) + ", read in pieces of " + std::to_string(piece));
      const ReadResult whole = ReadAll(header + deflated, piece);
      EXPECT_TRUE(whole.status.ok()) << whole.status.reason;
      EXPECT_TRUE(whole.content == content);
    }
    for (std::size_t length = 2; length <= header.size(); ++length) {
      SCOPED_TRACE(std::string(c.what) + ", cut after " + std::to_string(length) + " bytes");
      const ReadResult cut = ReadAll(header.substr(0, length), SIZE_MAX);
      EXPECT_EQ(cut.status.kind, ContainerStatus::Kind::kTruncated);
      EXPECT_EQ(cut.content, "");
    }
  }
}

TEST(ContainerReader, MembersFollowEachOtherWhateverThePiecesOfInput) {
  // The inflater may have read into the next trailer or header whatever the
  // cut of the input; every member must still start where the last one ended.
  std::string members, content;
  for (const std::size_t size : {0, 1, 100, 70000, 3, 0, 40000}) {
    const std::string part = Input(size, static_cast<unsigned>(size) + 1);
    members += test::GzipWithZlib(part);
    content += part;
  }
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{9}, SIZE_MAX}) {
    for (const std::size_t buffer_bytes : {std::size_t{1}, std::size_t{4096}}) {
      if (piece < 8 && buffer_bytes == 1) continue;  // slow and adds nothing
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", buffer of " + std::to_string(buffer_bytes));
      const ReadResult result = ReadAll(members, piece, buffer_bytes);
      EXPECT_TRUE(result.status.ok()) << result.status.reason;
      EXPECT_TRUE(result.content == content);
    }
  }
}

// Everything `reader` delivers until it stops, whatever the status.
std::string DrainReader(ContainerReader& reader) {
  std::string out;
  std::vector<std::uint8_t> buffer(4096);
  for (;;) {
    std::size_t count = 0;
    const ContainerStatus status = reader.Read(buffer, count);
    out.append(reinterpret_cast<const char*>(buffer.data()), count);
    if (!status.ok() || count == 0) return out;
  }
}

TEST(ContainerReader, ADistanceBeforeTheStreamsStartNeverCopiesStaleMemory) {
  // A damaged member whose first match reaches back before the first byte.
  const std::string member = test::Bytes({0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x4B, 0xE3,
                                          0x2E, 0x2E, 0x2E, 0x5C, 0xCF, 0x49, 0xD5, 0x2B, 0xA9, 0x28, 0x61, 0xE0,
                                          0x64, 0x60, 0x60, 0xC8, 0xCF, 0x4B, 0x55, 0x48, 0xCB, 0xCC, 0x49, 0xE5,
                                          0x42, 0x05, 0x00});
  std::vector<std::string> delivered;
  for (const int fill : {0x11, 0xEE}) {
#ifdef __GLIBC__
    // Every block malloc hands out is filled with this, so a read of
    // memory nobody wrote shows as a difference between the two runs.
    mallopt(M_PERTURB, fill);
#else
    (void)fill;
#endif
    test::StringReadableFile file(member);
    const std::unique_ptr<ContainerReader> reader = MakeContainerReader(file);
    delivered.push_back(DrainReader(*reader));
  }
#ifdef __GLIBC__
  mallopt(M_PERTURB, 0);
#endif
  EXPECT_EQ(delivered[0], delivered[1]);
}

TEST(ContainerReader, HeadersItCannotReadAreDamage) {
  const std::string deflated = test::GzipWithZlib("some content").substr(10);
  const struct {
    const char* what;
    std::string header;
  } cases[] = {
      {"a reserved flag", test::Bytes({0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 0x0B})},
      {"a compression method other than deflate", test::Bytes({0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 0x0B})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.header + deflated, SIZE_MAX).status.kind, ContainerStatus::Kind::kDamaged);
  }
}

// One gzip member made by zlib, flushed with `flush` after every `chunk`
// bytes: Z_SYNC_FLUSH leaves marks between blocks that reach back across
// them, Z_FULL_FLUSH between blocks that stand alone.
std::string GzipFlushedWithZlib(const std::string& input, std::size_t chunk, int flush) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(input.size())) + input.size() / chunk * 8 + 64, '\0');
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const std::size_t n = std::min(chunk, input.size() - at);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + at));
    stream.avail_in = static_cast<uInt>(n);
    EXPECT_EQ(deflate(&stream, at + n == input.size() ? Z_FINISH : flush), at + n == input.size() ? Z_STREAM_END : Z_OK);
  }
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

// The offsets just after each empty stored block's 00 00 FF FF in `bytes`.
std::vector<std::size_t> MarkEnds(const std::string& bytes) {
  std::vector<std::size_t> ends;
  for (std::size_t at = bytes.find(std::string("\0\0\xFF\xFF", 4)); at != std::string::npos;
       at = bytes.find(std::string("\0\0\xFF\xFF", 4), at + 1)) {
    ends.push_back(at + 4);
  }
  return ends;
}

TEST(ContainerReader, ReadingOnSeveralThreadsGivesWhatOneThreadGives) {
  // Every archive, whole, cut at and beside each block boundary and in the
  // trailer, and with a byte changed in each block or in the CRC-32: the
  // reader with four inflating threads gives the same bytes and stops the
  // same way as the one with one thread (the file read 7000 bytes at a time).
  std::string mixed = Input(300000, 21);
  std::mt19937 random(5);
  for (std::size_t i = 100000; i < 160000; ++i) mixed[i] = static_cast<char>(random());  // stored blocks
  const auto ours = [](const std::string& input, std::size_t block) {
    StringFile out;
    std::unique_ptr<ContainerWriter> writer = MakeGzipContainerWriter(out, 2, kDefaultLevel, block);
    EXPECT_TRUE(writer->Write({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}).ok());
    EXPECT_TRUE(writer->Finish().ok());
    return out.content;
  };
  const std::string second_member = test::GzipWithZlib("and a member after it");
  const struct {
    const char* what;
    std::string input;
    std::string archive;
  } cases[] = {
      {"ours", mixed, ours(mixed, 30000)},
      {"ours, then a second member and bytes after it", mixed + "and a member after it",
       ours(mixed, 30000) + second_member + "tail"},
      {"ours, one block", mixed.substr(0, 20000), ours(mixed.substr(0, 20000), 30000)},
      {"zlib, blocks reaching back across their marks", mixed, GzipFlushedWithZlib(mixed, 20000, Z_SYNC_FLUSH)},
      {"zlib, blocks standing alone", mixed, GzipFlushedWithZlib(mixed, 20000, Z_FULL_FLUSH)},
      {"zlib, no marks", mixed, test::GzipWithZlib(mixed)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::string, std::string>> variants = {{"whole", c.archive}};
    std::vector<std::size_t> cuts = MarkEnds(c.archive);
    for (const std::size_t cut : std::vector<std::size_t>(cuts)) {
      cuts.push_back(cut - 1);
      cuts.push_back(cut + 1);
    }
    cuts.push_back(c.archive.size() - 3);
    for (const std::size_t cut : cuts) {
      if (cut < c.archive.size()) variants.push_back({"cut at " + std::to_string(cut), c.archive.substr(0, cut)});
    }
    std::vector<std::size_t> flips = {c.archive.size() - 8};  // the CRC-32's first byte
    std::size_t from = 10;
    for (const std::size_t end : MarkEnds(c.archive)) {
      flips.push_back((from + end) / 2);
      from = end;
    }
    for (const std::size_t at : flips) {
      std::string flipped = c.archive;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
      variants.push_back({"byte changed at " + std::to_string(at), flipped});
    }
    for (const auto& [how, bytes] : variants) {
      SCOPED_TRACE(how);
      const ReadResult one = ReadAll(bytes, 7000, 4096, 1);
      const ReadResult four = ReadAll(bytes, 7000, 4096, 4);
      EXPECT_EQ(four.status.kind, one.status.kind);
      EXPECT_EQ(four.status.reason, one.status.reason);
      EXPECT_EQ(four.status.damage, one.status.damage);
      EXPECT_TRUE(four.content == one.content);
      if (how == "whole") {
        EXPECT_TRUE(one.status.ok());
        EXPECT_TRUE(one.content == c.input);
      }
    }
  }
}

}  // namespace
}  // namespace qvn
