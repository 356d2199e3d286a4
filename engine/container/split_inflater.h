// SplitInflater: inflates one gzip member's deflate data on several threads
// when it is made of blocks that stand alone, and on the caller's thread
// alone otherwise, giving out the same bytes either way.
//
// The file is cut, as it is read, into pieces that end just after each
// empty stored block (the bytes 00 00 FF FF, which end every block but the
// last that our writer makes) or, when none comes, after a fixed length.
// Worker threads inflate each piece that begins at such a mark as if it
// were a stream of its own, with zlib's inflater whatever the build's (it
// fails on every distance reaching back before the piece, where ISA-L may
// copy what it holds there and go on), with no history, and stopped when
// its output would outgrow a block. A piece's result is used only when it is proved the serial one:
// the whole stream so far was inflated to a block boundary exactly at the
// piece's first byte, and the piece itself was inflated to a block
// boundary exactly at its last byte (or to the end of the final block),
// using nothing from before it. Otherwise, and for any piece not inflated
// yet when its turn comes, the caller's thread inflates it on one inflater
// primed with the last 32 KiB given out, so an archive of any other
// producer, a wrong mark inside compressed data or damage is read exactly
// as the one-thread reader reads it, up to the same byte and failing the
// same way; results of pieces not used are dropped unseen.
//
// The reader's thread feeds the serial inflater piece by piece with one
// thread too, so that the inflater sees its input cut the same way whatever
// the threads: where ISA-L tells damage depends on where its input ends. A
// member whose first piece holds no mark, or whose first pieces inflated
// alone never fit, is handed back to the caller to read on alone.
//
// The CRC-32 of the member is combined from the pieces' (crc32_combine).
// Pieces in flight are bounded (kPiecesInFlight, each under about 2 MiB of
// input and output), and the workers start only once a second piece that
// begins at a mark has been cut, so a member of one block starts none.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "container/container_reader.h"
#include "container/raw_inflater.h"
#include "platform/file_system.h"

namespace qvn {

class SplitInflater {
 public:
  // Reads the deflate data from `file`, whose next bytes follow `pending`
  // (bytes already read past the gzip header); `at_eof` tells that the file
  // had nothing more. `threads` is the most worker threads; 1: none, every piece on the caller's.
  SplitInflater(ReadableFile& file, std::span<const std::uint8_t> pending, bool at_eof, unsigned threads);
  ~SplitInflater();
  SplitInflater(const SplitInflater&) = delete;
  SplitInflater& operator=(const SplitInflater&) = delete;

  enum class Stop {
    kNone,
    kEnded,       // the final block is complete
    kHandedOver,  // the member is not made of blocks that stand alone: see TakeInflater
  };

  // Gives out the next inflated bytes into `buffer` and sets `count`, and
  // `stop` once it will give no more (count may be 0 then). Fails with
  // kDamaged, kTruncated, kReadError or kOutOfMemory, as the serial reader
  // would at the same byte; nothing may be called after a failure.
  ContainerStatus Inflate(std::span<std::uint8_t> buffer, std::size_t& count, Stop& stop);

  // After kHandedOver: the inflater to go on with, which stands where the
  // rest (below) begins and counts its CRC-32 from there, and the CRC-32
  // and length of what was given out before it.
  std::unique_ptr<RawInflater> TakeInflater(std::uint32_t& crc, std::uint64_t& crc_length);

  // After kEnded: the CRC-32 and length of all bytes given out.
  std::uint32_t crc() const;
  std::uint64_t length() const;
  // After either stop: the bytes read from the file and not inflated
  // (after kEnded, those after the deflate data, the trailer first), which
  // begin at `start` (before it, bytes the inflater may give back), how
  // many bytes this reader read from the file in all, and whether it hit the end.
  std::vector<std::uint8_t> TakeRest(std::size_t& start);
  std::uint64_t file_bytes_read() const;
  bool at_eof() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// How many inflating threads a reader uses when asked for `threads` (0: as
// many as help, from the processor count).
unsigned InflatingThreads(unsigned threads);

}  // namespace qvn
