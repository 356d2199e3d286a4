// Joining deflate streams compressed apart: the walk finds where a
// stream's final block starts and ends, to the bit, for stored, fixed and
// dynamic blocks, at every level and block size and at every bit position
// a stream can end on; and a joined stream reads back as one, by zlib and
// by the engine's own inflater (ISA-L's where the build has it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <set>

#include "container/block_compressor.h"
#include "container/deflate_join.h"
#include "container/raw_inflater.h"
#include "test_support.h"

namespace qvn {
namespace {

std::span<const std::uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::string words[] = {"walk ", "block ", "final ", "bit\n", "stored ", "0123456789 "};
  std::string out;
  while (out.size() < size) out += words[random() % 6];
  out.resize(size);
  return out;
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// The piece the build's block compressor makes of `input`.
std::string Piece(int level, const std::string& input, bool last) {
  std::unique_ptr<BlockCompressor> compressor = MakeBlockCompressor(level);
  EXPECT_NE(compressor, nullptr);
  std::vector<std::uint8_t> output;
  std::size_t size = 0;
  EXPECT_TRUE(compressor->Compress(AsBytes(input), last, output, size));
  return {reinterpret_cast<const char*>(output.data()), size};
}

// One whole raw deflate stream of `input` made by zlib with `strategy`.
std::string ZlibStream(const std::string& input, int level, int strategy) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(input.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The engine's inflater on one deflate stream that must end with a final block.
std::string InflateWithEngine(const std::string& deflate_bytes) {
  std::unique_ptr<RawInflater> inflater = MakeRawInflater();
  EXPECT_TRUE(inflater->Reset().ok());
  std::string out;
  std::vector<std::uint8_t> chunk(65536);
  std::span<const std::uint8_t> input = AsBytes(deflate_bytes);
  for (;;) {
    std::size_t consumed = 0, produced = 0, given_back = 0;
    bool ended = false;
    const ContainerStatus status = inflater->Inflate(input, chunk, consumed, produced, ended, given_back);
    EXPECT_TRUE(status.ok()) << status.reason;
    out.append(reinterpret_cast<const char*>(chunk.data()), produced);
    input = input.subspan(consumed);
    if (!status.ok() || ended) break;
    if (consumed == 0 && produced == 0) {
      ADD_FAILURE() << "the stream has no final block";
      break;
    }
  }
  return out;
}

// Walks `stream` and checks that its final block ends in its last byte;
// then joins it, made non-final, with a stream of `next`, and checks that
// zlib and the engine read the two back as one. Returns the end bit.
std::uint64_t CheckJoin(const std::string& stream, const std::string& input, const std::string& next) {
  DeflateEnd end;
  EXPECT_TRUE(WalkDeflateBlocks(AsBytes(stream), end));
  EXPECT_LT(end.final_header_bit, end.end_bit);
  EXPECT_EQ((end.end_bit + 7) / 8, stream.size()) << "the walk stopped short of the stream's last byte";
  std::string piece = stream + std::string(kJoinMarkerBytes, '\x55');
  std::size_t size = stream.size();
  EXPECT_TRUE(EndWithoutFinalBlock({reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()}, size));
  piece.resize(size);
  EXPECT_EQ(piece.substr(size - 4), test::Bytes({0, 0, 0xFF, 0xFF}));
  EXPECT_TRUE(test::InflateRawWithZlib(piece) == input) << "a non-final piece reads back alone";
  const std::string joined = piece + Piece(6, next, true);
  EXPECT_TRUE(test::InflateRawWithZlib(joined) == input + next);
  EXPECT_TRUE(InflateWithEngine(joined) == input + next);
  return end.end_bit;
}

TEST(DeflateJoin, WalkFindsTheFinalBlockOfSmallStreams) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t header, end;
  };
  const Case cases[] = {
      {"a fixed block with no symbols", test::Bytes({0x03, 0x00}), 0, 10},
      {"a fixed block with one literal", test::Bytes({0x4B, 0x04, 0x00}), 0, 18},
      {"a stored block", test::Bytes({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}), 0, 64},
      {"an empty stored block, then a final fixed one", test::Bytes({0x00, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00}), 40, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeflateEnd end;
    ASSERT_TRUE(WalkDeflateBlocks(AsBytes(c.bytes), end));
    EXPECT_EQ(end.final_header_bit, c.header);
    EXPECT_EQ(end.end_bit, c.end);
  }
}

TEST(DeflateJoin, WalkRefusesWhatIsNoWholeStream) {
  const std::string real = ZlibStream(Text(5000, 1), 6, Z_DEFAULT_STRATEGY);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"nothing", ""},
      {"the reserved block type", test::Bytes({0x07, 0x00})},
      {"a stored length and its complement that differ", test::Bytes({0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'})},
      {"a stored block longer than the data", test::Bytes({0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'})},
      {"no final block", test::Bytes({0x00, 0x00, 0x00, 0xFF, 0xFF})},
      {"a dynamic block whose bits are no code of its own", test::Bytes({0x05, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (std::size_t cut = 0; cut < real.size(); cut += 97) cases.push_back({"a stream cut short", real.substr(0, cut)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    DeflateEnd end;
    EXPECT_FALSE(WalkDeflateBlocks(AsBytes(c.bytes), end));
    std::string piece = c.bytes + std::string(kJoinMarkerBytes, '\0');
    std::size_t size = c.bytes.size();
    EXPECT_FALSE(EndWithoutFinalBlock({reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()}, size));
    EXPECT_EQ(size, c.bytes.size());
  }
}

TEST(DeflateJoin, PiecesOfEveryLevelAndSizeJoin) {
  const std::size_t sizes[] = {0, 1, 2, 3, 100, 4096, 65535, 65536, 65537, 300000, 1 << 20};
  for (int level = 0; level <= 9; ++level) {
    for (const std::size_t size : sizes) {
      const std::pair<const char*, std::string> inputs[] = {
          {"text", Text(size, static_cast<unsigned>(size))},
          {"noise", Noise(size, static_cast<unsigned>(size))},
          {"zeros", std::string(size, '\0')},
      };
      for (const auto& [what, input] : inputs) {
        SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(size) + " bytes of " + what);
        CheckJoin(Piece(level, input, true), input, "and the next piece");
        // The writer's own non-final piece, followed by a final one.
        const std::string joined = Piece(level, input, false) + Piece(level, input, true);
        EXPECT_TRUE(test::InflateRawWithZlib(joined) == input + input);
      }
    }
  }
}

TEST(DeflateJoin, ZlibsBlockKindsJoin) {
  // Fixed codes only, Huffman codes only and run lengths, besides the default.
  const std::string input = Text(200000, 3) + std::string(70000, 'z') + Noise(70000, 3);
  for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED}) {
    for (const int level : {0, 1, 6, 9}) {
      SCOPED_TRACE("strategy " + std::to_string(strategy) + ", level " + std::to_string(level));
      CheckJoin(ZlibStream(input, level, strategy), input, "next");
    }
  }
}

TEST(DeflateJoin, PiecesEndingAtEveryBitPositionJoin) {
  // Input lengths a byte apart move the end of the final block over every bit of its last byte.
  for (int level = 0; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::set<std::uint64_t> bits_seen;
    for (std::size_t size = 3000; size < 3200 && bits_seen.size() < 8; ++size) {
      const std::string input = Text(size, 5);
      bits_seen.insert(CheckJoin(Piece(level, input, true), input, Text(777, 6)) % 8);
    }
    if (level == 0) {
      EXPECT_EQ(bits_seen, std::set<std::uint64_t>{0}) << "stored blocks end on a byte boundary";
    } else {
      EXPECT_EQ(bits_seen.size(), 8u);
    }
  }
}

}  // namespace
}  // namespace qvn
