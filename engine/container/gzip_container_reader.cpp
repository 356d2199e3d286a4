#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "container/container_reader.h"

namespace qvn {
namespace {

constexpr std::size_t kInputChunk = 256 * 1024;

constexpr std::uint8_t kFlagText = 0x01;
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kKnownFlags = kFlagText | kFlagHeaderCrc | kFlagExtra | kFlagName | kFlagComment;

ContainerStatus Damaged(std::string reason) { return {ContainerStatus::Kind::kDamaged, std::move(reason)}; }
ContainerStatus OutOfMemory() { return {ContainerStatus::Kind::kOutOfMemory, "out of memory for the decompressor"}; }
ContainerStatus Truncated() { return {ContainerStatus::Kind::kTruncated, "archive ends early"}; }

class GzipContainerReader final : public ContainerReader {
 public:
  explicit GzipContainerReader(ReadableFile& file) : file_(file), input_(kInputChunk) {}
  ~GzipContainerReader() override {
    if (inflate_ready_) inflateEnd(&stream_);
  }
  GzipContainerReader(const GzipContainerReader&) = delete;
  GzipContainerReader& operator=(const GzipContainerReader&) = delete;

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
    std::vector<std::uint8_t> sink(64 * 1024);
    while (state_ == State::kInMember) {
      std::size_t count = 0;
      if (ContainerStatus status = InflateInto(sink, count); !status.ok()) return Fail(status);
    }
    // In a plain stream the file offset is the stream offset.
    trailing.offset = state_ == State::kPlain ? stream_end : FileOffset();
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

  ContainerStatus Fail(ContainerStatus status) {
    state_ = State::kFailed;
    failure_ = status;
    return status;
  }

  // Reads the next chunk of the file, keeping the bytes not yet used.
  ContainerStatus Refill() {
    if (position_ > 0) {
      std::memmove(input_.data(), input_.data() + position_, end_ - position_);
      end_ -= position_;
      position_ = 0;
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

  ContainerStatus Start() {
    if (ContainerStatus status = Want(2); !status.ok()) return status;
    if (!AtGzipMagic()) {
      state_ = State::kPlain;
      return {};
    }
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) return OutOfMemory();
    inflate_ready_ = true;
    return StartMember();
  }

  ContainerStatus StartNextMember(bool& another) {
    if (ContainerStatus status = Want(2); !status.ok()) return status;
    // Anything but another member after a complete one is not ours to read.
    another = AtGzipMagic();
    if (!another) return {};
    inflateReset(&stream_);
    return StartMember();
  }

  // Reads one byte of a gzip header.
  ContainerStatus HeaderByte(std::uint8_t& byte) {
    if (ContainerStatus status = Want(1); !status.ok()) return status;
    if (!Has(1)) return Truncated();
    byte = input_[position_++];
    return {};
  }

  ContainerStatus SkipHeaderBytes(std::size_t n) {
    std::uint8_t ignored;
    for (std::size_t i = 0; i < n; ++i) {
      if (ContainerStatus status = HeaderByte(ignored); !status.ok()) return status;
    }
    return {};
  }

  ContainerStatus SkipHeaderText() {
    std::uint8_t byte = 1;
    while (byte != 0) {
      if (ContainerStatus status = HeaderByte(byte); !status.ok()) return status;
    }
    return {};
  }

  ContainerStatus StartMember() {
    std::uint8_t fixed[10];
    for (std::uint8_t& byte : fixed) {
      if (ContainerStatus status = HeaderByte(byte); !status.ok()) return status;
    }
    if (fixed[2] != Z_DEFLATED) return Damaged("unknown compression method in the gzip header");
    const std::uint8_t flags = fixed[3];
    if ((flags & ~kKnownFlags) != 0) return Damaged("unknown flags in the gzip header");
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
    crc_ = crc32(0L, Z_NULL, 0);
    length_ = 0;
    state_ = State::kInMember;
    return {};
  }

  ContainerStatus CheckTrailer() {
    if (ContainerStatus status = Want(8); !status.ok()) return status;
    if (!Has(8)) return Truncated();
    std::uint32_t stored_crc = 0, stored_length = 0;
    for (int i = 0; i < 4; ++i) {
      stored_crc |= static_cast<std::uint32_t>(input_[position_ + i]) << (8 * i);
      stored_length |= static_cast<std::uint32_t>(input_[position_ + 4 + i]) << (8 * i);
    }
    position_ += 8;
    if (stored_crc != static_cast<std::uint32_t>(crc_)) return Damaged("CRC-32 mismatch");
    if (stored_length != static_cast<std::uint32_t>(length_)) return Damaged("length mismatch");
    state_ = State::kBetweenMembers;
    return {};
  }

  // Inflates into `buffer` until some output is produced or the member ends.
  ContainerStatus InflateInto(std::span<std::uint8_t> buffer, std::size_t& count) {
    count = 0;
    while (count == 0) {
      if (position_ == end_) {
        if (ContainerStatus status = Refill(); !status.ok()) return status;
        if (position_ == end_) return Truncated();
      }
      stream_.next_in = input_.data() + position_;
      stream_.avail_in = static_cast<uInt>(end_ - position_);
      stream_.next_out = buffer.data();
      // zlib's avail_out is 32 bits; a larger buffer is filled 1 GiB at a time.
      const std::size_t room = std::min<std::size_t>(buffer.size(), std::size_t{1} << 30);
      stream_.avail_out = static_cast<uInt>(room);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      position_ = end_ - stream_.avail_in;
      count = room - stream_.avail_out;
      crc_ = crc32_z(crc_, buffer.data(), count);
      length_ += count;
      if (result == Z_STREAM_END) return CheckTrailer();
      if (result == Z_DATA_ERROR) {
        return Damaged(std::string("compressed data is damaged (") + (stream_.msg ? stream_.msg : "invalid data") + ")");
      }
      if (result == Z_MEM_ERROR) return OutOfMemory();
      if (result == Z_NEED_DICT) return Damaged("compressed data asks for a dictionary");
      // Z_OK or Z_BUF_ERROR: more input or more room; loop or return output.
    }
    return {};
  }

  ReadableFile& file_;
  std::vector<std::uint8_t> input_;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool at_eof_ = false;
  std::uint64_t file_read_ = 0;
  State state_ = State::kStart;
  ContainerStatus failure_;
  z_stream stream_{};
  bool inflate_ready_ = false;
  uLong crc_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<ContainerReader> MakeContainerReader(ReadableFile& file) {
  return std::make_unique<GzipContainerReader>(file);
}

}  // namespace qvn
