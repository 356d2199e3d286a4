// The walk reads bits least significant first from a 64-bit buffer that
// holds at least 56 bits before each symbol, enough for a length code, its
// extra bits, a distance code and its extra bits together. Huffman codes
// are looked up kTableBits at a time; the rare longer code is decoded bit
// by bit the canonical way from the counts of each code length. Past the
// end of the data the buffer fills with zero bits, and the walk fails as
// soon as it has used more bits than there are.
#include "container/deflate_join.h"

#include <array>
#include <bit>
#include <cstring>

namespace qvn {
namespace {

constexpr int kMostCodeBits = 15;
constexpr int kTableBits = 10;
constexpr std::size_t kLiteralLengthSymbols = 288;
constexpr std::size_t kDistanceSymbols = 32;
constexpr int kEndOfBlock = 256;

// Entries of a lookup table: the symbol, and the code's length above it;
// kLongCode marks the first kTableBits bits of a longer code; 0 is no code.
constexpr std::uint32_t kLengthShift = 9;
constexpr std::uint32_t kSymbolMask = (1u << kLengthShift) - 1;
constexpr std::uint32_t kLongCode = 1u << 16;

constexpr std::array<std::uint8_t, 29> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                           11, 4, 12, 3, 13, 2, 14, 1, 15};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // Fills the buffer to at least 56 bits.
  void Refill() {
    if (next_ + 8 <= data_.size()) {
      std::uint64_t word;
      std::memcpy(&word, data_.data() + next_, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      buffer_ |= word << count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = next_ < data_.size() ? data_[next_] : 0;
      buffer_ |= byte << count_;
      ++next_;
      count_ += 8;
    }
  }
  // The next `n` bits (at most the buffer's count), not consumed.
  std::uint32_t Peek(unsigned n) const { return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1)); }
  void Drop(unsigned n) {
    buffer_ >>= n;
    count_ -= n;
  }
  std::uint32_t Take(unsigned n) {
    const std::uint32_t bits = Peek(n);
    Drop(n);
    return bits;
  }
  // Bits consumed since the start of the data.
  std::uint64_t position() const { return std::uint64_t{next_} * 8 - count_; }
  // Whether more bits were consumed than the data holds.
  bool overrun() const { return position() > std::uint64_t{data_.size()} * 8; }
  // Drops the bits up to the next byte boundary.
  void AlignToByte() { Drop(count_ & 7); }
  // Moves to the byte boundary `bytes` bytes ahead of an aligned position;
  // false past the end of the data.
  bool SkipBytes(std::size_t bytes) {
    const std::uint64_t at = position() / 8 + bytes;
    if (at > data_.size()) return false;
    next_ = static_cast<std::size_t>(at);
    buffer_ = 0;
    count_ = 0;
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t next_ = 0;  // the next byte to load into the buffer
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;  // bits in the buffer
};

std::uint32_t Reverse(std::uint32_t code, int bits) {
  std::uint32_t reversed = 0;
  for (int i = 0; i < bits; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
  return reversed;
}

// A canonical Huffman code, for decoding.
class HuffmanCode {
 public:
  // Builds the code from each symbol's code length (0: no code); false when
  // the lengths ask for more codes than there are.
  bool Build(const std::uint8_t* lengths, std::size_t symbols) {
    count_.fill(0);
    table_.fill(0);
    for (std::size_t s = 0; s < symbols; ++s) ++count_[lengths[s]];
    count_[0] = 0;
    int left = 1;
    for (int bits = 1; bits <= kMostCodeBits; ++bits) {
      left = (left << 1) - count_[bits];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, kMostCodeBits + 2> offset{};
    std::array<std::uint32_t, kMostCodeBits + 1> next_code{};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= kMostCodeBits; ++bits) {
      offset[bits + 1] = static_cast<std::uint16_t>(offset[bits] + count_[bits]);
      code = (code + count_[bits - 1]) << 1;
      next_code[bits] = code;
    }
    for (std::size_t s = 0; s < symbols; ++s) {
      const int bits = lengths[s];
      if (bits == 0) continue;
      sorted_[offset[bits]++] = static_cast<std::uint16_t>(s);
      const std::uint32_t reversed = Reverse(next_code[bits]++, bits);
      if (bits <= kTableBits) {
        const std::uint32_t entry = static_cast<std::uint32_t>(s) | (static_cast<std::uint32_t>(bits) << kLengthShift);
        for (std::uint32_t i = reversed; i < table_.size(); i += 1u << bits) table_[i] = entry;
      } else {
        table_[reversed & (table_.size() - 1)] = kLongCode;
      }
    }
    return true;
  }

  // Consumes the next code (the buffer holds at least 15 bits) and returns
  // its symbol; -1 when the bits are no code.
  int Decode(BitReader& bits) const {
    const std::uint32_t entry = table_[bits.Peek(kTableBits)];
    if (entry != 0 && entry != kLongCode) {
      bits.Drop(entry >> kLengthShift);
      return static_cast<int>(entry & kSymbolMask);
    }
    if (entry == 0) return -1;
    // Codes are canonical: those of one length are consecutive, after all shorter ones.
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMostCodeBits; ++length) {
      code |= static_cast<int>(bits.Take(1));
      const int count = count_[length];
      if (code - first < count) return sorted_[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }

 private:
  std::array<std::uint32_t, 1u << kTableBits> table_;
  std::array<std::uint16_t, kMostCodeBits + 1> count_;
  std::array<std::uint16_t, kLiteralLengthSymbols> sorted_;
};

struct BlockCodes {
  HuffmanCode literal_length;
  HuffmanCode distance;
};

const BlockCodes& FixedCodes() {
  static const BlockCodes codes = [] {
    BlockCodes fixed;
    std::array<std::uint8_t, kLiteralLengthSymbols> lengths{};
    for (std::size_t s = 0; s < kLiteralLengthSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    fixed.literal_length.Build(lengths.data(), lengths.size());
    lengths.fill(5);
    fixed.distance.Build(lengths.data(), kDistanceSymbols);
    return fixed;
  }();
  return codes;
}

// Reads a dynamic block's code definitions into `codes`; false when they are invalid.
bool ReadDynamicCodes(BitReader& bits, BlockCodes& codes) {
  bits.Refill();
  const std::size_t literal_lengths = bits.Take(5) + 257;
  const std::size_t distances = bits.Take(5) + 1;
  const std::size_t code_lengths = bits.Take(4) + 4;
  if (literal_lengths > 286 || distances > 30) return false;
  std::array<std::uint8_t, 19> code_length_lengths{};
  for (std::size_t i = 0; i < code_lengths; ++i) {
    bits.Refill();
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
  }
  HuffmanCode code_length_code;
  if (!code_length_code.Build(code_length_lengths.data(), code_length_lengths.size())) return false;

  std::array<std::uint8_t, 286 + 30> lengths{};
  const std::size_t total = literal_lengths + distances;
  for (std::size_t i = 0; i < total;) {
    bits.Refill();
    const int symbol = code_length_code.Decode(bits);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    std::size_t repeat;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + bits.Take(2);
    } else if (symbol == 17) {
      repeat = 3 + bits.Take(3);
    } else {
      repeat = 11 + bits.Take(7);
    }
    if (i + repeat > total) return false;
    for (; repeat > 0; --repeat) lengths[i++] = value;
  }
  if (bits.overrun() || lengths[kEndOfBlock] == 0) return false;
  return codes.literal_length.Build(lengths.data(), literal_lengths) &&
         codes.distance.Build(lengths.data() + literal_lengths, distances);
}

// Steps over the symbols of a Huffman-coded block up to its end-of-block
// code; false when a code is invalid or the data ends first.
bool SkipSymbols(BitReader& bits, const BlockCodes& codes) {
  for (;;) {
    if (bits.overrun()) return false;
    bits.Refill();
    const int symbol = codes.literal_length.Decode(bits);
    if (symbol < kEndOfBlock) {
      if (symbol < 0) return false;
      continue;
    }
    if (symbol == kEndOfBlock) return !bits.overrun();
    const std::size_t length_index = static_cast<std::size_t>(symbol) - 257;
    if (length_index >= kLengthExtraBits.size()) return false;
    bits.Drop(kLengthExtraBits[length_index]);
    const int distance = codes.distance.Decode(bits);
    if (distance < 0 || distance >= static_cast<int>(kDistanceExtraBits.size())) return false;
    bits.Drop(kDistanceExtraBits[static_cast<std::size_t>(distance)]);
  }
}

}  // namespace

bool WalkDeflateBlocks(std::span<const std::uint8_t> data, DeflateEnd& end) {
  BitReader bits(data);
  BlockCodes dynamic;
  for (;;) {
    const std::uint64_t header = bits.position();
    bits.Refill();
    const bool final_block = bits.Take(1) != 0;
    const std::uint32_t type = bits.Take(2);
    if (type == 0) {
      bits.AlignToByte();
      const std::uint32_t length = bits.Take(16);
      const std::uint32_t complement = bits.Take(16);
      if (length != (~complement & 0xFFFF) || !bits.SkipBytes(length)) return false;
    } else if (type == 1) {
      if (!SkipSymbols(bits, FixedCodes())) return false;
    } else if (type == 2) {
      if (!ReadDynamicCodes(bits, dynamic) || !SkipSymbols(bits, dynamic)) return false;
    } else {
      return false;
    }
    if (bits.overrun()) return false;
    if (final_block) {
      end.final_header_bit = header;
      end.end_bit = bits.position();
      return true;
    }
  }
}

bool EndWithoutFinalBlock(std::span<std::uint8_t> piece, std::size_t& size) {
  DeflateEnd end;
  if (size + kJoinMarkerBytes > piece.size() || !WalkDeflateBlocks(piece.first(size), end)) return false;
  piece[end.final_header_bit / 8] &= static_cast<std::uint8_t>(~(1u << (end.final_header_bit % 8)));
  // The stored block's three header bits are zero, and so is its padding.
  const std::size_t last = static_cast<std::size_t>(end.end_bit / 8);
  const unsigned used = static_cast<unsigned>(end.end_bit % 8);
  std::size_t at = last;
  if (used != 0) {
    piece[last] &= static_cast<std::uint8_t>((1u << used) - 1);
    at = last + 1;
  }
  const std::size_t aligned = static_cast<std::size_t>((end.end_bit + 3 + 7) / 8);
  for (; at < aligned; ++at) piece[at] = 0;
  const std::uint8_t marker[] = {0x00, 0x00, 0xFF, 0xFF};
  std::memcpy(piece.data() + aligned, marker, sizeof marker);
  size = aligned + sizeof marker;
  return true;
}

}  // namespace qvn
