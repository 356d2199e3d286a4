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

// Deflate blocks written bit by bit, for codes and symbols no compressor
// is likely to produce.
class BlockWriter {
 public:
  // One code of a block, or raw bits (`code` < 0) that need be no code at all.
  struct Token {
    int code;  // 0: literal/length, 1: distance
    int symbol;
    int extra_bits = 0;
    std::uint32_t extra = 0;
  };

  // Starts a final block: fixed when `distance_lengths` is empty (the
  // fixed code's lengths are then used), dynamic otherwise.
  BlockWriter(std::vector<int> literal_length_lengths, std::vector<int> distance_lengths) {
    Put(1, 1);
    if (distance_lengths.empty()) {
      Put(1, 2);
      for (int s = 0; s < 288; ++s) literal_length_lengths.push_back(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
      distance_lengths.assign(32, 5);
    } else {
      Put(2, 2);
      Put(static_cast<std::uint32_t>(literal_length_lengths.size() - 257), 5);
      Put(static_cast<std::uint32_t>(distance_lengths.size() - 1), 5);
      Put(15, 4);
      // A code-length code of 4 bits for each length 0 to 15, in its order of lengths.
      for (const int symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) Put(symbol < 16 ? 4 : 0, 3);
      for (const int length : literal_length_lengths) PutCode(static_cast<std::uint32_t>(length), 4);
      for (const int length : distance_lengths) PutCode(static_cast<std::uint32_t>(length), 4);
    }
    codes_[0] = Canonical(literal_length_lengths);
    codes_[1] = Canonical(distance_lengths);
  }

  void Write(const Token& token) {
    if (token.code < 0) {
      Put(token.extra, token.extra_bits);
      return;
    }
    const auto& [code, length] = codes_[token.code].at(static_cast<std::size_t>(token.symbol));
    ASSERT_GT(length, 0) << "symbol " << token.symbol << " has no code";
    PutCode(code, length);
    Put(token.extra, token.extra_bits);
  }
  std::uint64_t bits() const { return bits_; }
  const std::string& bytes() const { return bytes_; }

 private:
  // Each symbol's code and its length, given the lengths.
  static std::vector<std::pair<std::uint32_t, int>> Canonical(const std::vector<int>& lengths) {
    std::vector<std::pair<std::uint32_t, int>> codes(lengths.size());
    std::uint32_t code = 0;
    for (int length = 1; length <= 15; ++length, code <<= 1) {
      for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == length) codes[s] = {code++, length};
      }
    }
    return codes;
  }
  void Put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back('\0');
      bytes_.back() = static_cast<char>(bytes_.back() | (((value >> i) & 1) << (bits_ % 8)));
    }
  }
  // Huffman codes go most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Put(code >> i, 1);
  }

  std::string bytes_;
  std::uint64_t bits_ = 0;
  std::vector<std::pair<std::uint32_t, int>> codes_[2];
};

// Code lengths 1, 2, ..., 14 for the first 14 `symbols`, and 15 for the
// two in `last_two` (a complete code), or for the first only (one code short).
std::vector<int> LengthsOneToFifteen(std::size_t symbols, int last_one, int last_two) {
  std::vector<int> lengths(symbols, 0);
  for (int s = 0; s < 14; ++s) lengths[static_cast<std::size_t>(s)] = s + 1;
  lengths[static_cast<std::size_t>(last_one)] = 15;
  if (last_two >= 0) lengths[static_cast<std::size_t>(last_two)] = 15;
  return lengths;
}

// A final block of `lengths`' codes holding `repeats` times `tokens`, then
// `last` and, unless `last` is raw bits, the end-of-block code.
std::pair<std::string, std::uint64_t> Block(const std::vector<int>& literal_length_lengths,
                                            const std::vector<int>& distance_lengths,
                                            const std::vector<BlockWriter::Token>& tokens, int repeats,
                                            const std::vector<BlockWriter::Token>& last = {}) {
  BlockWriter writer(literal_length_lengths, distance_lengths);
  for (int r = 0; r < repeats; ++r) {
    for (const BlockWriter::Token& token : tokens) writer.Write(token);
  }
  for (const BlockWriter::Token& token : last) writer.Write(token);
  writer.Write({0, 256});
  return {writer.bytes(), writer.bits()};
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

// Each case once so short that the walk checks every code against the
// data's end, and once repeated so that most of it is walked a word at a time.
TEST(DeflateJoin, WalkStepsOverCodesOfEveryLength) {
  using Token = BlockWriter::Token;
  // Literal/length codes of 1 to 15 bits (symbols 0-13, then the end of
  // block and length 258); distance codes of 1 to 15 bits, the two longest
  // those of the most extra bits. A code longer than a lookup's index sits
  // on both sides of it.
  const std::vector<int> dynamic_literal_lengths = LengthsOneToFifteen(286, 256, 285);
  const std::vector<int> dynamic_distance_lengths = LengthsOneToFifteen(30, 28, 29);
  std::vector<Token> every_code;
  for (int s = 0; s < 14; ++s) every_code.push_back({0, s});
  for (int d = 0; d < 14; ++d) {
    every_code.push_back({0, 285});
    every_code.push_back({1, d, d < 4 ? 0 : d / 2 - 1, 1});
  }
  for (const int d : {28, 29}) {
    every_code.push_back({0, 285});
    every_code.push_back({1, d, d / 2 - 1, (1u << (d / 2 - 1)) - 1});
  }
  // The fixed code's literals and lengths of 7, 8 and 9 bits, and its
  // longest symbol: length 284 with 5 extra bits and distance 29 with 13.
  const std::vector<Token> fixed_codes = {
      {0, 0}, {0, 143}, {0, 144}, {0, 255}, {0, 257}, {1, 0}, {0, 279, 4, 9}, {1, 17, 7, 100},
      {0, 280, 4, 15}, {1, 5, 1, 0}, {0, 284, 5, 31}, {1, 29, 13, 8191}, {0, 285}, {1, 3},
  };
  struct Case {
    const char* what;
    std::vector<int> literal_lengths, distance_lengths;
    std::vector<Token> tokens;
  };
  const Case cases[] = {
      {"dynamic codes of 1 to 15 bits", dynamic_literal_lengths, dynamic_distance_lengths, every_code},
      {"the fixed codes", {}, {}, fixed_codes},
  };
  for (const Case& c : cases) {
    for (const int repeats : {1, 50}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(repeats) + " times");
      const auto [bytes, end_bit] = Block(c.literal_lengths, c.distance_lengths, c.tokens, repeats);
      DeflateEnd end;
      ASSERT_TRUE(WalkDeflateBlocks(AsBytes(bytes), end));
      EXPECT_EQ(end.final_header_bit, 0u);
      EXPECT_EQ(end.end_bit, end_bit);
      // Cut anywhere, down to the last bit of the end-of-block code, the block is no whole stream.
      for (std::size_t cut = bytes.size() >= 16 ? bytes.size() - 16 : 0; cut < bytes.size(); ++cut) {
        EXPECT_FALSE(WalkDeflateBlocks(AsBytes(bytes.substr(0, cut)), end)) << "cut at byte " << cut;
      }
    }
  }
}

TEST(DeflateJoin, WalkRefusesSymbolsAndBitsThatAreNoCode) {
  using Token = BlockWriter::Token;
  const std::vector<Token> some_codes = {{0, 'a'}, {0, 257}, {1, 4, 1, 1}, {0, 'b'}};
  // Complete but for the code of 15 one bits, and (below) for the code 11.
  const std::vector<int> one_short = LengthsOneToFifteen(286, 256, -1);
  std::vector<int> literal_and_end(257, 0);
  literal_and_end[0] = 1;
  literal_and_end[256] = 2;
  std::vector<int> one_distance(30, 0);
  one_distance[0] = 1;
  struct Case {
    const char* what;
    std::vector<int> literal_lengths, distance_lengths;
    std::vector<Token> before, bad;
  };
  const Case cases[] = {
      {"the fixed code's literal/length 286", {}, {}, some_codes, {{0, 286}}},
      {"the fixed code's literal/length 287", {}, {}, some_codes, {{0, 287}}},
      {"the fixed code's distance 30", {}, {}, some_codes, {{0, 258}, {1, 30}}},
      {"the fixed code's distance 31", {}, {}, some_codes, {{0, 258}, {1, 31}}},
      {"15 bits that are no code of an incomplete set", one_short, one_distance, {{0, 13}, {0, 0}}, {{-1, 0, 15, 0x7FFF}}},
      {"2 bits that are no code of an incomplete set", literal_and_end, one_distance, {{0, 0}}, {{-1, 0, 2, 3}}},
  };
  for (const Case& c : cases) {
    for (const int repeats : {0, 50}) {
      SCOPED_TRACE(std::string(c.what) + ", after " + std::to_string(repeats) + " runs of other codes");
      const auto [bytes, end_bit] = Block(c.literal_lengths, c.distance_lengths, c.before, repeats, c.bad);
      DeflateEnd end;
      EXPECT_FALSE(WalkDeflateBlocks(AsBytes(bytes), end));
    }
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
