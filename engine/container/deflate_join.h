// Joining deflate streams that were compressed apart into one stream.
//
// A compressor that knows nothing of what comes after it ends its stream
// with a final block, at whatever bit that block ends. To let another
// stream follow, that block's BFINAL bit is cleared and an empty stored
// block (three zero header bits, zero bits up to the byte boundary, then
// 00 00 FF FF) is put after its end-of-block code: the same bytes as a sync
// flush, so the next stream starts on a byte boundary and decodes as if the
// two had been one.
//
// Finding the final block's header, and the exact bit where its
// end-of-block code ends, takes a walk through the stream: a stored block
// says its length, but a Huffman-coded one ends only where its
// end-of-block symbol is met. WalkDeflateBlocks decodes just enough of each
// symbol to step over it (its code and its extra bits, never the bytes it
// stands for), so it costs a small part of what inflating would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvn {

// Where the last block of a deflate stream lies, in bits from the start of
// the stream's first byte (bit 0 is the least significant bit of byte 0).
struct DeflateEnd {
  std::uint64_t final_header_bit = 0;  // the BFINAL bit of the final block
  std::uint64_t end_bit = 0;           // the first bit after the final block
};

// Walks the deflate stream in `data` block by block up to the end of the
// first block marked final, and sets `end`. False when the data is not
// valid deflate, or ends before a final block does.
bool WalkDeflateBlocks(std::span<const std::uint8_t> data, DeflateEnd& end);

// The bytes after a non-final stream's last code: an empty stored block,
// byte aligned, at most this many past the stream's last byte.
inline constexpr std::size_t kJoinMarkerBytes = 5;

// Makes the first `size` bytes of `piece`, one whole deflate stream, into
// one that ends non-final with an empty stored block, and sets `size` to
// its new length; `piece` must hold at least size + kJoinMarkerBytes bytes.
// False, with `piece` unchanged, when the stream is not valid deflate.
bool EndWithoutFinalBlock(std::span<std::uint8_t> piece, std::size_t& size);

}  // namespace qvn
