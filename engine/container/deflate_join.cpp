// The walk reads bits least significant first from a 64-bit buffer that
// holds at least 56 bits before each symbol, enough for a length code, its
// extra bits, a distance code and its extra bits together. While eight
// more bytes of data lie ahead the buffer is refilled a word at a time and
// holds only bits of the data, so a symbol cannot run past its end; over
// the last bytes the buffer fills with zero bits past the end, and the walk
// fails as soon as it has used more bits than there are.
//
// Both codes of a block share one table, whose entry for a code says how
// many bits the symbol takes in all (for a length, its extra bits too, and
// for a distance likewise) and where the table of the code after it
// starts: the distance code's after a length, the literal/length code's
// otherwise. Stepping over a symbol is one lookup and one shift, so the
// walk's speed is the latency of one load per code. Codes longer than the
// table's index resolve through a second lookup in a subtable of the bits
// after it, up to the longest code of 15 bits.
#include "container/deflate_join.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qvn {
namespace {

constexpr int kMostCodeBits = 15;
constexpr std::size_t kLiteralLengthSymbols = 288;
constexpr std::size_t kDistanceSymbols = 32;
constexpr std::size_t kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;

// An entry of a decode table: in its low byte the bits the symbol takes;
// then the length of its code alone, and flags; in the upper half where
// the next code's table starts, or a subtable's offset, or the symbol of a
// code-length code.
constexpr std::uint32_t kBitsMask = 0xFF;
constexpr int kCodeBitsShift = 8;
constexpr std::uint32_t kEndOfBlockCode = 1u << 12;
constexpr std::uint32_t kNoCode = 1u << 13;  // bits that are no code, or a symbol deflate does not use
constexpr std::uint32_t kSubtable = 1u << 14;
constexpr std::uint32_t kLiteral = 1u << 15;
constexpr int kValueShift = 16;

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

  // Whether a whole word of data lies ahead, for RefillWord.
  bool WordAhead() const { return next_ + 8 <= data_.size(); }
  // Fills the buffer to at least 56 bits of data; only when WordAhead().
  void RefillWord() {
    std::uint64_t word;
    std::memcpy(&word, data_.data() + next_, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    buffer_ |= word << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }
  // Fills the buffer to at least 56 bits, with zero bits past the data's end.
  void Refill() {
    if (WordAhead()) return RefillWord();
    while (count_ <= 56) {
      const std::uint64_t byte = next_ < data_.size() ? data_[next_] : 0;
      buffer_ |= byte << count_;
      ++next_;
      count_ += 8;
    }
  }
  // The buffered bits, the next one lowest; at least as many as were refilled.
  std::uint64_t buffer() const { return buffer_; }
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

// `code`'s low `bits` bits in reverse order: a Huffman code as it is read.
std::uint32_t Reverse(std::uint32_t code, int bits) {
  static const std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> reversed{};
    for (unsigned b = 0; b < 256; ++b) {
      for (int i = 0; i < 8; ++i) reversed[b] |= static_cast<std::uint8_t>(((b >> i) & 1) << (7 - i));
    }
    return reversed;
  }();
  const std::uint32_t reversed16 = (std::uint32_t{kReversedBytes[code & 0xFF]} << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return reversed16 >> (16 - bits);
}

// Fills a decode table of a canonical Huffman code, indexed by its first
// `kBits` bits, at `table[main]`; a longer code's entry there links a
// subtable of the bits after them, placed at `next_subtable` and on.
// `lengths` gives each symbol's code length (0: no code), `entry_of(symbol,
// length)` each code's entry. False when the lengths ask for more codes
// than there are; bits that are no code of an incomplete set get kNoCode.
template <int kBits, class EntryOf>
bool BuildCode(const std::uint8_t* lengths, std::size_t symbols, EntryOf entry_of, std::uint32_t* table,
               std::uint32_t main, std::uint32_t& next_subtable) {
  constexpr std::uint32_t kMain = 1u << kBits;
  constexpr std::uint32_t kSub = kBits < kMostCodeBits ? 1u << (kMostCodeBits - kBits) : 0;
  std::array<std::uint16_t, kMostCodeBits + 1> count{};
  for (std::size_t s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  int left = 1;
  for (int bits = 1; bits <= kMostCodeBits; ++bits) {
    left = (left << 1) - count[bits];
    if (left < 0) return false;
  }
  std::array<std::uint16_t, kMostCodeBits + 2> offset{};
  for (int bits = 1; bits <= kMostCodeBits; ++bits) offset[bits + 1] = static_cast<std::uint16_t>(offset[bits] + count[bits]);
  std::array<std::uint16_t, kLiteralLengthSymbols> by_length;  // the symbols in the order of their codes
  for (std::size_t s = 0; s < symbols; ++s) {
    if (lengths[s] != 0) by_length[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
  const bool complete = left == 0;
  if (!complete) std::fill(table + main, table + main + kMain, kNoCode);

  // The codes in increasing order: those longer than kBits that share
  // their first kBits bits come one after another.
  std::uint32_t code = 0;
  int length = 1;
  std::uint32_t subtable = 0;
  std::uint32_t prefix = ~0u;
  const std::size_t coded = offset[kMostCodeBits + 1];
  for (std::size_t i = 0, in_length = 0; i < coded; ++i, ++in_length, ++code) {
    while (in_length == count[length]) {
      code <<= 1;
      ++length;
      in_length = 0;
    }
    const std::uint32_t entry = entry_of(by_length[i], length);
    const std::uint32_t reversed = Reverse(code, length);
    if (length <= kBits) {
      for (std::uint32_t at = reversed; at < kMain; at += 1u << length) table[main + at] = entry;
      continue;
    }
    if ((reversed & (kMain - 1)) != prefix) {
      prefix = reversed & (kMain - 1);
      subtable = next_subtable;
      next_subtable += kSub;
      table[main + prefix] = kSubtable | (subtable << kValueShift);
      if (!complete) std::fill(table + subtable, table + subtable + kSub, kNoCode);
    }
    for (std::uint32_t at = reversed >> kBits; at < kSub; at += 1u << (length - kBits)) table[subtable + at] = entry;
  }
  return true;
}

// The entry at `table[main]` of the code at the front of `bits`, which
// holds at least 15 bits.
template <int kBits>
std::uint32_t Lookup(const std::uint32_t* table, std::uint32_t main, std::uint64_t bits) {
  std::uint32_t entry = table[main + (bits & ((1u << kBits) - 1))];
  if (entry & kSubtable) [[unlikely]] {
    entry = table[(entry >> kValueShift) + ((bits >> kBits) & ((1u << (kMostCodeBits - kBits)) - 1))];
  }
  return entry;
}

// The two codes of a block in one table: the literal/length code's at 0,
// the distance code's at kDistances.
constexpr int kBlockTableBits = 11;
constexpr std::uint32_t kLiteralsAndLengths = 0;
constexpr std::uint32_t kDistances = 1u << kBlockTableBits;
// Each subtable holds at least one code, so a code has fewer subtables than symbols.
constexpr std::size_t kBlockTableSize =
    2 * kDistances + (kLiteralLengthSymbols + kDistanceSymbols) * (1u << (kMostCodeBits - kBlockTableBits));

// Entries: a literal or the end-of-block code takes its code's bits; a
// length its code's and its extra bits, and a distance likewise.
std::uint32_t LiteralLengthEntry(std::size_t symbol, int length) {
  const std::uint32_t bits = static_cast<std::uint32_t>(length) | static_cast<std::uint32_t>(length) << kCodeBitsShift;
  if (symbol < kEndOfBlock) return bits | kLiteral | kLiteralsAndLengths << kValueShift;
  if (symbol == kEndOfBlock) return bits | kEndOfBlockCode;
  const std::size_t length_index = symbol - 257;
  if (length_index >= kLengthExtraBits.size()) return kNoCode;
  return (bits + kLengthExtraBits[length_index]) | kDistances << kValueShift;
}

std::uint32_t DistanceEntry(std::size_t symbol, int length) {
  if (symbol >= kDistanceExtraBits.size()) return kNoCode;
  const std::uint32_t bits = static_cast<std::uint32_t>(length) | static_cast<std::uint32_t>(length) << kCodeBitsShift;
  return (bits + kDistanceExtraBits[symbol]) | kLiteralsAndLengths << kValueShift;
}

std::uint32_t CodeLengthEntry(std::size_t symbol, int length) {
  return static_cast<std::uint32_t>(length) | (static_cast<std::uint32_t>(symbol) << kValueShift);
}

struct BlockCodes {
  // Builds both codes; false when either asks for more codes than there are.
  bool Build(const std::uint8_t* literal_length_lengths, std::size_t literal_lengths,
             const std::uint8_t* distance_lengths, std::size_t distances) {
    std::uint32_t next_subtable = 2 * kDistances;
    return BuildCode<kBlockTableBits>(literal_length_lengths, literal_lengths, LiteralLengthEntry, table.data(),
                                      kLiteralsAndLengths, next_subtable) &&
           BuildCode<kBlockTableBits>(distance_lengths, distances, DistanceEntry, table.data(), kDistances,
                                      next_subtable);
  }
  std::array<std::uint32_t, kBlockTableSize> table;
};

const BlockCodes& FixedCodes() {
  static const BlockCodes codes = [] {
    BlockCodes fixed;
    std::array<std::uint8_t, kLiteralLengthSymbols> lengths{};
    for (std::size_t s = 0; s < kLiteralLengthSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::array<std::uint8_t, kDistanceSymbols> distance_lengths;
    distance_lengths.fill(5);
    fixed.Build(lengths.data(), lengths.size(), distance_lengths.data(), distance_lengths.size());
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
  std::array<std::uint8_t, kCodeLengthSymbols> code_length_lengths{};
  for (std::size_t i = 0; i < code_lengths; ++i) {
    bits.Refill();
    code_length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
  }
  constexpr int kCodeLengthBits = 7;  // the longest code a 3-bit length can give
  std::array<std::uint32_t, 1u << kCodeLengthBits> code_length_code;
  std::uint32_t no_subtable = 0;
  if (!BuildCode<kCodeLengthBits>(code_length_lengths.data(), code_length_lengths.size(), CodeLengthEntry,
                                  code_length_code.data(), 0, no_subtable)) {
    return false;
  }

  std::array<std::uint8_t, 286 + 30> lengths{};
  const std::size_t total = literal_lengths + distances;
  for (std::size_t i = 0; i < total;) {
    bits.Refill();
    const std::uint32_t entry = code_length_code[bits.Peek(kCodeLengthBits)];
    if (entry & kNoCode) return false;
    bits.Drop(entry & kBitsMask);
    const std::uint32_t symbol = entry >> kValueShift;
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
  return codes.Build(lengths.data(), literal_lengths, lengths.data() + literal_lengths, distances);
}

// Steps over the codes of a Huffman-coded block up to its end-of-block
// code; false when a code is invalid or the data ends first.
bool SkipSymbols(BitReader& reader, const BlockCodes& codes) {
  BitReader bits = reader;  // a copy the compiler can keep in registers
  const std::uint32_t* table = codes.table.data();
  std::uint32_t next_code = kLiteralsAndLengths;
  bool ended = false;
  // Two codes per refill: any two codes in a row, with their extra bits,
  // take at most 20 + 28 bits of the 56. Refilling only every other code
  // keeps the load of the next word off half the chain of dependent steps.
  const auto step = [&]() {
    const std::uint32_t entry = Lookup<kBlockTableBits>(table, next_code, bits.buffer());
    if (entry & (kEndOfBlockCode | kNoCode)) [[unlikely]] {
      if (entry & kNoCode) return false;
      ended = true;
    }
    bits.Drop(entry & kBitsMask);
    next_code = entry >> kValueShift;
    return true;
  };
  while (bits.WordAhead()) {
    bits.RefillWord();
    if (!step()) return false;
    if (ended) break;
    if (!step()) return false;
    if (ended) break;
  }
  // Over the last bytes, each code is checked against the data's end.
  while (!ended) {
    if (bits.overrun()) return false;
    bits.Refill();
    const std::uint32_t entry = Lookup<kBlockTableBits>(table, next_code, bits.buffer());
    if (entry & kNoCode) return false;
    bits.Drop(entry & kBitsMask);
    next_code = entry >> kValueShift;
    ended = (entry & kEndOfBlockCode) != 0;
  }
  if (bits.overrun()) return false;
  reader = bits;
  return true;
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
