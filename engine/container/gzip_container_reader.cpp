// The gzip reader: parses each member's header itself, hands the deflate
// data to a RawInflater (ISA-L's or zlib's), and checks the trailer against
// the inflater's CRC-32 and its own count of bytes.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "container/container_reader.h"
#include "container/gzip_member.h"
#include "container/raw_inflater.h"
#include "container/split_inflater.h"

namespace qvn {
namespace {

constexpr std::size_t kInputChunk = 256 * 1024;

constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kFlagText = 0x01;
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kKnownFlags = kFlagText | kFlagHeaderCrc | kFlagExtra | kFlagName | kFlagComment;

ContainerStatus Damaged(ContainerDamage damage) { return {ContainerStatus::Kind::kDamaged, {}, damage}; }
ContainerStatus Truncated() { return {ContainerStatus::Kind::kTruncated, {}}; }

class GzipContainerReader final : public ContainerReader {
 public:
  GzipContainerReader(ReadableFile& file, unsigned threads)
      : file_(file), input_(kInputChunk), threads_(InflatingThreads(threads)) {}

  ContainerStatus Read(std::span<std::uint8_t> buffer, std::size_t& count) override {
    count = 0;
    if (state_ == State::kStart) {
      if (ContainerStatus status = Start(); !status.ok()) return Fail(status);
    }
    for (;;) {
      switch (state_) {
        case State::kStart:
          break;
        case State::kPlain: {
          if (position_ == end_) {
            if (ContainerStatus status = Refill(); !status.ok()) return Fail(status);
            if (position_ == end_) {
              state_ = State::kDone;
              return {};
            }
          }
          count = std::min(buffer.size(), end_ - position_);
          std::memcpy(buffer.data(), input_.data() + position_, count);
          position_ += count;
          return {};
        }
        case State::kInMember: {
          ContainerStatus status = InflateInto(buffer, count);
          if (!status.ok()) return Fail(status);
          if (count > 0) return {};
          break;  // the member ended with nothing more to give: look for the next one
        }
        case State::kBetweenMembers: {
          bool another = false;
          if (ContainerStatus status = StartNextMember(another); !status.ok()) return Fail(status);
          if (!another) {
            state_ = State::kDone;
            return {};
          }
          break;
        }
        case State::kDone:
          return {};
        case State::kFailed:
          return failure_;
      }
    }
  }

  ContainerStatus FinishArchive(std::uint64_t stream_end, TrailingBytes& trailing) override {
    trailing = {};
    if (state_ == State::kFailed) return failure_;
    const bool plain = state_ == State::kPlain;
    std::vector<std::uint8_t> sink(64 * 1024);
    while (state_ == State::kInMember) {
      std::size_t count = 0;
      if (ContainerStatus status = InflateInto(sink, count); !status.ok()) return Fail(status);
    }
    if (!plain && inflated_ > stream_end) trailing.after_end_record = inflated_ - stream_end;
    // In a plain stream the file offset is the stream offset.
    trailing.offset = plain ? stream_end : FileOffset();
    while (!at_eof_) {
      position_ = end_;
      if (ContainerStatus status = Refill(); !status.ok()) return Fail(status);
    }
    trailing.count = file_read_ - trailing.offset;
    state_ = State::kDone;
    return {};
  }

 private:
  enum class State { kStart, kPlain, kInMember, kBetweenMembers, kDone, kFailed };

  // Makes `status` the reader's last word: every later call returns it.
  ContainerStatus Fail(ContainerStatus status) {
    state_ = State::kFailed;
    failure_ = status;
    return status;
  }

  // Reads the next chunk of the file, keeping the bytes not yet used and the
  // few before them that the inflater may give back.
  ContainerStatus Refill() {
    const std::size_t drop = position_ - std::min(position_, RawInflater::kMostGivenBack);
    if (drop > 0) {
      std::memmove(input_.data(), input_.data() + drop, end_ - drop);
      end_ -= drop;
      position_ -= drop;
    }
    if (end_ == input_.size() || at_eof_) return {};
    std::size_t count = 0;
    IoStatus status = file_.Read({input_.data() + end_, input_.size() - end_}, count);
    if (!status.ok()) return {ContainerStatus::Kind::kReadError, status.reason};
    if (count == 0) at_eof_ = true;
    end_ += count;
    file_read_ += count;
    return {};
  }

  // Makes at least `n` unread bytes available, unless the file ends first.
  ContainerStatus Want(std::size_t n) {
    while (end_ - position_ < n && !at_eof_) {
      if (ContainerStatus status = Refill(); !status.ok()) return status;
    }
    return {};
  }

  // File offset of the first byte not yet used.
  std::uint64_t FileOffset() const { return file_read_ - (end_ - position_); }

  bool Has(std::size_t n) const { return end_ - position_ >= n; }

  bool AtGzipMagic() const {
    return Has(2) && input_[position_] == 0x1F && input_[position_ + 1] == 0x8B;
  }

  // Looks at the file's first bytes: a gzip member begins, or the stream is plain.
  ContainerStatus Start() {
    if (ContainerStatus status = Want(2); !status.ok()) return status;
    if (!AtGzipMagic()) {
      state_ = State::kPlain;
      return {};
    }
    inflater_ = MakeRawInflater();
    return StartMember();
  }

  // After a member's trailer: sets `another` and reads its header when a
  // further member follows.
  ContainerStatus StartNextMember(bool& another) {
    if (ContainerStatus status = Want(2); !status.ok()) return status;
    // Anything but another member after a complete one is not ours to read.
    another = AtGzipMagic();
    if (!another) return {};
    return StartMember();
  }

  // Reads one byte of a gzip header.
  ContainerStatus HeaderByte(std::uint8_t& byte) {
    if (ContainerStatus status = Want(1); !status.ok()) return status;
    if (!Has(1)) return Truncated();
    byte = input_[position_++];
    return {};
  }

  // Passes over `n` bytes of a gzip header; truncated when the file ends first.
  ContainerStatus SkipHeaderBytes(std::size_t n) {
    std::uint8_t ignored;
    for (std::size_t i = 0; i < n; ++i) {
      if (ContainerStatus status = HeaderByte(ignored); !status.ok()) return status;
    }
    return {};
  }

  // Passes over a zero-terminated field of a gzip header (FNAME, FCOMMENT).
  ContainerStatus SkipHeaderText() {
    std::uint8_t byte = 1;
    while (byte != 0) {
      if (ContainerStatus status = HeaderByte(byte); !status.ok()) return status;
    }
    return {};
  }

  // Reads a member's header at the magic bytes and readies the inflater;
  // damaged for a method or flags this reader does not know.
  ContainerStatus StartMember() {
    std::uint8_t fixed[10];
    for (std::uint8_t& byte : fixed) {
      if (ContainerStatus status = HeaderByte(byte); !status.ok()) return status;
    }
    if (fixed[2] != kMethodDeflate) return Damaged(ContainerDamage::kUnknownMethod);
    const std::uint8_t flags = fixed[3];
    if ((flags & ~kKnownFlags) != 0) return Damaged(ContainerDamage::kUnknownFlags);
    if (flags & kFlagExtra) {
      std::uint8_t low, high;
      if (ContainerStatus status = HeaderByte(low); !status.ok()) return status;
      if (ContainerStatus status = HeaderByte(high); !status.ok()) return status;
      if (ContainerStatus status = SkipHeaderBytes(low | (high << 8)); !status.ok()) return status;
    }
    if (flags & kFlagName) {
      if (ContainerStatus status = SkipHeaderText(); !status.ok()) return status;
    }
    if (flags & kFlagComment) {
      if (ContainerStatus status = SkipHeaderText(); !status.ok()) return status;
    }
    if (flags & kFlagHeaderCrc) {
      if (ContainerStatus status = SkipHeaderBytes(2); !status.ok()) return status;
    }
    if (ContainerStatus status = inflater_->Reset(); !status.ok()) return status;
    length_ = 0;
    crc_before_ = 0;
    crc_before_length_ = 0;
    state_ = State::kInMember;
    {
      // The bytes read past the header go to the split inflater, which reads
      // on; with one thread too, so that ISA-L sees its input cut the same
      // way whatever the threads (where it tells damage depends on that).
      split_ = std::make_unique<SplitInflater>(
          file_, std::span<const std::uint8_t>(input_.data() + position_, end_ - position_), at_eof_, threads_);
      position_ = end_;
    }
    return {};
  }

  // Reads the trailer after a member's deflate data and checks it against
  // what the member gave; damaged on a mismatch, truncated when it is cut.
  ContainerStatus CheckTrailer(std::uint32_t crc) {
    if (ContainerStatus status = Want(kGzipTrailerBytes); !status.ok()) return status;
    if (!Has(kGzipTrailerBytes)) return Truncated();
    std::uint32_t stored_crc = 0, stored_length = 0;
    DecodeGzipTrailer(std::span<const std::uint8_t, kGzipTrailerBytes>(input_.data() + position_, kGzipTrailerBytes),
                      stored_crc, stored_length);
    position_ += kGzipTrailerBytes;
    if (stored_crc != crc) return Damaged(ContainerDamage::kCrcMismatch);
    if (stored_length != static_cast<std::uint32_t>(length_)) return Damaged(ContainerDamage::kLengthMismatch);
    state_ = State::kBetweenMembers;
    return {};
  }

  // Inflates into `buffer` until some output is produced or the member ends.
  ContainerStatus InflateInto(std::span<std::uint8_t> buffer, std::size_t& count) {
    count = 0;
    if (split_) return SplitInflateInto(buffer, count);
    while (count == 0) {
      // Called with no input left too: the inflater may still hold output,
      // all of which comes out before the end is called early, however the
      // file's bytes came in.
      std::size_t consumed = 0;
      std::size_t given_back = 0;
      bool ended = false;
      const ContainerStatus status = inflater_->Inflate({input_.data() + position_, end_ - position_}, buffer,
                                                        consumed, count, ended, given_back);
      position_ = position_ + consumed - given_back;
      length_ += count;
      inflated_ += count;
      if (!status.ok()) return status;
      if (ended) {
        return CheckTrailer(static_cast<std::uint32_t>(crc32_combine(
            crc_before_, inflater_->crc(), static_cast<z_off_t>(length_ - crc_before_length_))));
      }
      if (count == 0 && (consumed == 0 || position_ == end_)) {
        // The inflater wants bytes it has not seen yet.
        const std::size_t unread = end_ - position_;
        if (ContainerStatus wanted = Want(unread + 1); !wanted.ok()) return wanted;
        if (end_ - position_ == unread) return Truncated();
      }
    }
    return {};
  }

  // InflateInto on the split inflater; once the deflate data ends, the bytes
  // it read after them come back to input_ for the trailer and what follows.
  ContainerStatus SplitInflateInto(std::span<std::uint8_t> buffer, std::size_t& count) {
    SplitInflater::Stop stop = SplitInflater::Stop::kNone;
    const ContainerStatus status = split_->Inflate(buffer, count, stop);
    length_ += count;
    inflated_ += count;
    if (!status.ok() || stop == SplitInflater::Stop::kNone) return status;
    const bool ended = stop == SplitInflater::Stop::kEnded;
    const std::uint32_t crc = ended ? split_->crc() : 0;
    if (!ended) inflater_ = split_->TakeInflater(crc_before_, crc_before_length_);
    input_ = split_->TakeRest(position_);
    end_ = input_.size();
    if (input_.size() < kInputChunk) input_.resize(kInputChunk);
    file_read_ += split_->file_bytes_read();
    at_eof_ = split_->at_eof();
    split_.reset();
    if (ended) return CheckTrailer(crc);
    if (count > 0) return {};
    return InflateInto(buffer, count);
  }

  ReadableFile& file_;
  std::vector<std::uint8_t> input_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
  std::uint64_t file_read_ = 0;
  State state_ = State::kStart;
  ContainerStatus failure_;
  std::unique_ptr<RawInflater> inflater_;
  const unsigned threads_;                // inflating threads: 1, this one alone
  std::unique_ptr<SplitInflater> split_;  // the current member's, until it ends or hands over
  // What the split inflater gave out before it handed inflater_ over: its CRC-32 and length.
  std::uint32_t crc_before_ = 0;
  std::uint64_t crc_before_length_ = 0;
  std::uint64_t length_ = 0;    // decompressed bytes of the current member
  std::uint64_t inflated_ = 0;  // decompressed bytes of all members so far
};

}  // namespace

std::unique_ptr<ContainerReader> MakeContainerReader(ReadableFile& file, unsigned threads) {
  return std::make_unique<GzipContainerReader>(file, threads);
}

}  // namespace qvn
