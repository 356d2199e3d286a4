#include "container/split_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <thread>

#include "container/container_writer.h"
#include "container/raw_inflater.h"
#include "start_threads.h"

namespace qvn {
namespace {

constexpr std::size_t kHistoryBytes = 32 * 1024;
// A piece holds at most this much input, and its speculative output at most
// this much: one of our blocks and some room, so each of ours fits.
constexpr std::size_t kMostPieceInput = kBlockBytes + 64 * 1024;
constexpr std::size_t kMostPieceOutput = kBlockBytes + 64 * 1024;
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr unsigned kMostWorkers = 6;
// Pieces cut ahead of the one being given out: a few more than workers, so
// that each has one to take while the oldest are given out.
constexpr std::size_t kSpareInFlight = 2;
// Before any worker runs, what is cut ahead is read ahead only.
constexpr std::size_t kInFlightAlone = 2;
// The empty stored block's length and its complement, which end it on a
// byte boundary: the next block begins at the byte after.
constexpr std::uint8_t kMark[4] = {0x00, 0x00, 0xFF, 0xFF};

// The offset just after the first mark in bytes[from, size), or 0 when
// there is none: the FF FF half is looked for, then the zeros before it.
std::size_t AfterMark(const std::uint8_t* bytes, std::size_t from, std::size_t size) {
  for (std::size_t at = from + 2; at + 1 < size; ++at) {
    const void* found = std::memchr(bytes + at, 0xFF, size - 1 - at);
    if (found == nullptr) return 0;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
    if (bytes[at + 1] == kMark[3] && bytes[at - 1] == kMark[1] && bytes[at - 2] == kMark[0]) return at + 2;
  }
  return 0;
}

// Consecutive pieces inflated alone that could not be used, with none used
// before, after which the member is taken for one of another producer and
// read on the reader's thread alone.
constexpr unsigned kMissesBeforeGivingUp = 8;

ContainerStatus Truncated() { return {ContainerStatus::Kind::kTruncated, {}}; }

struct Piece {
  std::vector<std::uint8_t> input;
  // Whether the piece begins where a block may begin: the deflate data's
  // first byte or right after a mark. Only those are inflated alone.
  bool at_mark = false;

  enum class State { kWaiting, kInflating, kDone, kTakenOver };
  State state = State::kWaiting;  // under the mutex

  // The worker's, until kDone.
  enum class Result { kUnusable, kAtBoundary, kFinal };
  Result result = Result::kUnusable;
  std::unique_ptr<std::uint8_t[]> output;  // kMostPieceOutput bytes, made once
  std::size_t produced = 0;
  std::size_t deflate_bytes = 0;  // kFinal: the input bytes that are deflate data
  std::uint32_t crc = 0;
};

}  // namespace

unsigned InflatingThreads(unsigned threads) {
  if (threads == 0) threads = std::min(std::max(1u, std::thread::hardware_concurrency()), kMostWorkers);
  return threads;
}

class SplitInflater::Impl {
 public:
  Impl(ReadableFile& file, std::span<const std::uint8_t> pending, bool at_eof, unsigned threads)
      : file_(file),
        scan_capacity_(pending.size() + kMostPieceInput + kReadChunk),
        scan_(new std::uint8_t[scan_capacity_]),
        scan_end_(pending.size()),
        at_eof_(at_eof),
        most_workers_(std::max(1u, threads)) {
    if (!pending.empty()) std::memcpy(scan_.get(), pending.data(), pending.size());
  }

  ~Impl() { StopWorkers(); }

  ContainerStatus Inflate(std::span<std::uint8_t> buffer, std::size_t& count, SplitInflater::Stop& stop) {
    count = 0;
    while (count == 0 && stop_ == SplitInflater::Stop::kNone) {
      if (!current_) {
        if (ContainerStatus status = TakeNextPiece(); !status.ok()) return status;
        if (stop_ != SplitInflater::Stop::kNone) break;
      }
      ContainerStatus status = giving_out_ ? GiveOut(buffer, count) : Feed(buffer, count);
      if (!status.ok()) return status;
      if (buffer.empty()) break;
    }
    stop = stop_;
    return {};
  }

  std::unique_ptr<RawInflater> TakeInflater(std::uint32_t& crc, std::uint64_t& crc_length) {
    crc = static_cast<std::uint32_t>(crc_);
    crc_length = length_ - serial_length_;
    return std::move(serial_);
  }

  std::uint32_t crc() const { return static_cast<std::uint32_t>(crc_); }
  std::uint64_t length() const { return length_; }
  std::vector<std::uint8_t> TakeRest(std::size_t& start) {
    start = rest_start_;
    return std::move(rest_);
  }
  std::uint64_t file_bytes_read() const { return file_bytes_read_; }
  bool at_eof() const { return at_eof_; }

 private:
  // Makes the next piece current and decides how it is read: its worker's
  // output when that is proved the serial one, the serial inflater otherwise.
  ContainerStatus TakeNextPiece() {
    TopUp();
    // A member whose first piece holds no mark is not of our writer's
    // making, nor is one whose pieces inflated alone never fit: the
    // reader's thread goes on alone, as for any other.
    const bool foreign = (pieces_taken_ == 0 && !first_piece_marked_) || (used_ == 0 && misses_ >= kMissesBeforeGivingUp);
    if (foreign) return HandOver();
    if (pieces_.empty()) {
      if (!read_failure_.ok()) return read_failure_;
      return Truncated();
    }
    current_ = std::move(pieces_.front());
    pieces_.pop_front();
    ++pieces_taken_;
    const bool inflated = Claim(*current_);
    const bool usable = inflated && at_boundary_ && current_->result != Piece::Result::kUnusable &&
                        (history_valid_ || current_->produced >= kHistoryBytes || current_->result == Piece::Result::kFinal);
    if (inflated && at_boundary_ && !usable) ++misses_;
    if (usable) {
      ++used_;
      LeaveSerial();
      giving_out_ = true;
      given_out_ = 0;
      return {};
    }
    giving_out_ = false;
    fed_ = 0;
    return ReadySerial();
  }

  // Gives out the current piece's worker output.
  ContainerStatus GiveOut(std::span<std::uint8_t> buffer, std::size_t& count) {
    Piece& piece = *current_;
    const std::size_t n = std::min(buffer.size(), piece.produced - given_out_);
    std::memcpy(buffer.data(), piece.output.get() + given_out_, n);
    given_out_ += n;
    count = n;
    length_ += n;
    if (given_out_ < piece.produced) return {};
    crc_ = crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.produced));
    AppendHistory({piece.output.get(), piece.produced});
    history_valid_ = true;
    if (piece.result == Piece::Result::kFinal) {
      End(piece.deflate_bytes, 0);
    } else {
      FinishPiece();
    }
    return {};
  }

  // Inflates the current piece's input on the serial inflater, straight into `buffer`.
  ContainerStatus Feed(std::span<std::uint8_t> buffer, std::size_t& count) {
    Piece& piece = *current_;
    std::size_t consumed = 0, given_back = 0;
    bool ended = false;
    const ContainerStatus status =
        serial_->Inflate({piece.input.data() + fed_, piece.input.size() - fed_}, buffer, consumed, count, ended, given_back);
    fed_ += consumed;
    length_ += count;
    serial_length_ += count;
    if (!workers_.empty()) {
      AppendHistory(buffer.first(count));
    } else {
      history_valid_ = false;
    }
    if (!status.ok()) return status;
    if (ended) {
      LeaveSerial();
      End(fed_, given_back);
      return {};
    }
    if (fed_ == piece.input.size() && count == 0) {
      // Fed and drained: nothing more comes of this piece.
      at_boundary_ = serial_->AtBlockBoundary();
      FinishPiece();
    } else if (consumed == 0 && count == 0 && !buffer.empty()) {
      // The inflater wants more than the piece has left: the rest goes
      // before the next piece's bytes.
      return CarryRest();
    }
    return {};
  }

  // Moves the current piece's unfed bytes to the front of the next piece,
  // which is then fed serially too.
  ContainerStatus CarryRest() {
    std::vector<std::uint8_t> left(current_->input.begin() + static_cast<std::ptrdiff_t>(fed_), current_->input.end());
    fed_ = current_->input.size();
    at_boundary_ = false;
    FinishPiece();
    TopUp();
    if (pieces_.empty()) {
      if (!read_failure_.ok()) return read_failure_;
      return Truncated();
    }
    Claim(*pieces_.front());
    std::vector<std::uint8_t>& next = pieces_.front()->input;
    next.insert(next.begin(), left.begin(), left.end());
    return {};
  }

  // Readies the serial inflater to go on from the true state where the
  // current piece would begin, and hands it, with every byte not yet fed,
  // over to the reader.
  ContainerStatus HandOver() {
    StopWorkers();
    if (ContainerStatus status = ReadySerial(); !status.ok()) return status;
    std::vector<std::uint8_t> rest(tail_);
    for (const std::unique_ptr<Piece>& piece : pieces_) rest.insert(rest.end(), piece->input.begin(), piece->input.end());
    rest.insert(rest.end(), scan_.get() + scan_begin_, scan_.get() + scan_end_);
    pieces_.clear();
    scan_begin_ = scan_end_ = 0;
    rest_start_ = tail_.size();
    rest_ = std::move(rest);
    stop_ = SplitInflater::Stop::kHandedOver;
    return {};
  }

  // Makes the serial inflater hold the true state at the current piece's
  // start, when it does not already.
  ContainerStatus ReadySerial() {
    if (serial_live_) return {};
    if (!serial_) {
      try {
        serial_ = MakeRawInflater();
      } catch (const std::bad_alloc&) {
        return {ContainerStatus::Kind::kOutOfMemory, {}};
      }
    }
    if (ContainerStatus status = serial_->Reset(); !status.ok()) return status;
    if (ContainerStatus status = serial_->SetHistory({history_, history_size_}); !status.ok()) return status;
    serial_length_ = 0;
    serial_live_ = true;
    return {};
  }

  // The serial inflater's output so far joins the member's CRC-32; it must
  // be reset before it is used again.
  void LeaveSerial() {
    if (!serial_live_) return;
    crc_ = crc32_combine(crc_, serial_->crc(), static_cast<z_off_t>(serial_length_));
    serial_live_ = false;
    serial_length_ = 0;
  }

  // The deflate data ended `used` bytes into the current piece, less
  // `given_back` bytes (which may reach into the previous piece's last ones).
  void End(std::size_t used, std::size_t given_back) {
    StopWorkers();
    std::vector<std::uint8_t> rest;
    const std::vector<std::uint8_t>& input = current_->input;
    if (given_back > used) {
      const std::size_t from_tail = std::min(given_back - used, tail_.size());
      rest.insert(rest.end(), tail_.end() - static_cast<std::ptrdiff_t>(from_tail), tail_.end());
      used = 0;
    } else {
      used -= given_back;
    }
    rest.insert(rest.end(), input.begin() + static_cast<std::ptrdiff_t>(used), input.end());
    for (const std::unique_ptr<Piece>& piece : pieces_) rest.insert(rest.end(), piece->input.begin(), piece->input.end());
    rest.insert(rest.end(), scan_.get() + scan_begin_, scan_.get() + scan_end_);
    pieces_.clear();
    scan_begin_ = scan_end_ = 0;
    current_.reset();
    rest_ = std::move(rest);
    rest_start_ = 0;
    stop_ = SplitInflater::Stop::kEnded;
  }

  // Done with the current piece: keeps its last input bytes and recycles it.
  void FinishPiece() {
    const std::vector<std::uint8_t>& input = current_->input;
    const std::size_t keep = std::min<std::size_t>(input.size(), 8);
    tail_.assign(input.end() - static_cast<std::ptrdiff_t>(keep), input.end());
    spare_.push_back(std::move(current_));
  }

  // The last 32 KiB given out, once `bytes` have followed.
  void AppendHistory(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= kHistoryBytes) {
      std::memcpy(history_, bytes.data() + bytes.size() - kHistoryBytes, kHistoryBytes);
      history_size_ = kHistoryBytes;
      return;
    }
    const std::size_t keep = std::min(history_size_, kHistoryBytes - bytes.size());
    std::memmove(history_, history_ + history_size_ - keep, keep);
    std::memcpy(history_ + keep, bytes.data(), bytes.size());
    history_size_ = keep + bytes.size();
  }

  // Whether `piece`'s worker output may be looked at: waits for the worker
  // that inflates it, or takes it from the workers when none has begun.
  bool Claim(Piece& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (piece.state == Piece::State::kWaiting) {
      piece.state = Piece::State::kTakenOver;
      return false;
    }
    if (piece.state == Piece::State::kTakenOver) return false;
    done_.wait(lock, [&] { return piece.state == Piece::State::kDone; });
    return true;
  }

  // Cuts pieces until as many as may be are in flight, or the input ends.
  void TopUp() {
    const std::size_t most = workers_.empty() ? kInFlightAlone : workers_.size() + kSpareInFlight;
    while (pieces_.size() < most && CutPiece()) {
    }
  }

  // Cuts the next piece off what is read, reading more as needed; false
  // when there is nothing more to cut.
  bool CutPiece() {
    for (;;) {
      const std::size_t held = scan_end_ - scan_begin_;
      const std::uint8_t* base = scan_.get() + scan_begin_;
      const std::size_t window = std::min(held, kMostPieceInput);
      const std::size_t from = std::min(searched_, window);
      std::size_t cut = 0;
      bool mark = false;
      if (const std::size_t after = AfterMark(base, from, window); after > 0) {
        cut = after;
        mark = true;
      }
      if (!mark && held >= kMostPieceInput) cut = kMostPieceInput;
      if (!mark && cut == 0 && (at_eof_ || !read_failure_.ok())) {
        if (held == 0) return false;
        cut = held;
      }
      if (cut > 0) {
        MakePiece(cut, mark);
        return true;
      }
      searched_ = window >= sizeof kMark - 1 ? window - (sizeof kMark - 1) : 0;
      ReadMore();
    }
  }

  // Reads the next chunk of the file after what is held.
  void ReadMore() {
    // Less than a piece is held here, so there is room for a chunk once
    // the held bytes move to the front.
    if (scan_end_ + kReadChunk > scan_capacity_) {
      std::memmove(scan_.get(), scan_.get() + scan_begin_, scan_end_ - scan_begin_);
      scan_end_ -= scan_begin_;
      scan_begin_ = 0;
    }
    std::size_t got = 0;
    const IoStatus status = file_.Read({scan_.get() + scan_end_, kReadChunk}, got);
    scan_end_ += got;
    file_bytes_read_ += got;
    if (!status.ok()) {
      read_failure_ = {ContainerStatus::Kind::kReadError, status.reason};
    } else if (got == 0) {
      at_eof_ = true;
    }
  }

  // Cuts the first `size` bytes held into a piece; `mark` tells that the
  // next piece begins right after a mark.
  void MakePiece(std::size_t size, bool mark) {
    std::unique_ptr<Piece> piece;
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    } else {
      piece = std::make_unique<Piece>();
    }
    const std::uint8_t* base = scan_.get() + scan_begin_;
    piece->input.assign(base, base + size);
    piece->at_mark = next_at_mark_;
    piece->result = Piece::Result::kUnusable;
    piece->produced = 0;
    scan_begin_ += size;
    searched_ = 0;
    next_at_mark_ = mark;
    if (pieces_cut_ == 0) first_piece_marked_ = mark;
    ++pieces_cut_;
    // A member whose second piece also begins at a mark is worth the threads.
    if (piece->at_mark && pieces_cut_ > 1 && !workers_started_) StartWorkers();
    {
      // A worker may still look at the state of a piece it was once queued as.
      std::lock_guard<std::mutex> lock(mutex_);
      if (piece->at_mark && !workers_.empty()) {
        piece->state = Piece::State::kWaiting;
        queue_.push_back(piece.get());
      } else {
        piece->state = Piece::State::kTakenOver;
      }
    }
    work_.notify_one();
    pieces_.push_back(std::move(piece));
  }

  void StartWorkers() {
    workers_started_ = true;
    if (most_workers_ <= 1) return;  // the reader's thread alone
    // None started leaves the reading to this thread, as for any archive.
    StartThreads(most_workers_, workers_, [this] { Work(); });
  }

  void StopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // A worker: inflates the queued pieces alone, oldest first, until stopped.
  void Work() {
    std::unique_ptr<RawInflater> inflater;
    try {
      inflater = MakeZlibRawInflater();
    } catch (const std::bad_alloc&) {
      // Every piece this worker takes is then unusable.
    }
    for (;;) {
      Piece* piece = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        piece = queue_.front();
        queue_.pop_front();
        if (piece->state != Piece::State::kWaiting) continue;  // taken over by the reader
        piece->state = Piece::State::kInflating;
      }
      try {
        InflateAlone(inflater.get(), *piece);
      } catch (const std::bad_alloc&) {
        piece->result = Piece::Result::kUnusable;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        piece->state = Piece::State::kDone;
      }
      done_.notify_all();
    }
  }

  // Inflates `piece` as a stream of its own and says what came of it.
  static void InflateAlone(RawInflater* inflater, Piece& piece) {
    piece.result = Piece::Result::kUnusable;
    piece.produced = 0;
    if (inflater == nullptr || !inflater->Reset().ok()) return;
    if (!piece.output) piece.output.reset(new std::uint8_t[kMostPieceOutput]);
    std::size_t consumed = 0;
    for (;;) {
      std::size_t used = 0, made = 0, given_back = 0;
      bool ended = false;
      const ContainerStatus status =
          inflater->Inflate({piece.input.data() + consumed, piece.input.size() - consumed},
                            {piece.output.get() + piece.produced, kMostPieceOutput - piece.produced}, used, made,
                            ended, given_back);
      consumed += used;
      piece.produced += made;
      if (!status.ok()) return;
      if (ended) {
        piece.result = Piece::Result::kFinal;
        piece.deflate_bytes = consumed - given_back;
        piece.crc = inflater->crc();
        return;
      }
      if (used == 0 && made == 0) {
        // Nothing more comes of this input.
        if (consumed == piece.input.size() && inflater->AtBlockBoundary()) {
          piece.result = Piece::Result::kAtBoundary;
          piece.crc = inflater->crc();
        }
        return;
      }
      if (piece.produced == kMostPieceOutput) return;
    }
  }

  ReadableFile& file_;
  // Read, not yet cut: scan_[scan_begin_..]; searched_ of it looked through for a mark.
  const std::size_t scan_capacity_;
  std::unique_ptr<std::uint8_t[]> scan_;
  std::size_t scan_end_;
  std::size_t scan_begin_ = 0;
  std::size_t searched_ = 0;
  bool at_eof_;
  ContainerStatus read_failure_;
  std::uint64_t file_bytes_read_ = 0;
  bool next_at_mark_ = true;  // the deflate data's first byte begins a block
  std::uint64_t pieces_cut_ = 0;
  std::uint64_t pieces_taken_ = 0;  // made current
  std::uint64_t used_ = 0;          // pieces given out from their workers' output
  unsigned misses_ = 0;             // pieces inflated alone that could not be used
  bool first_piece_marked_ = false;  // the first piece ends just after a mark

  std::deque<std::unique_ptr<Piece>> pieces_;  // cut, not yet current, in order
  std::vector<std::unique_ptr<Piece>> spare_;  // for reuse
  std::unique_ptr<Piece> current_;
  bool giving_out_ = false;
  std::size_t given_out_ = 0;  // of the current piece's worker output
  std::size_t fed_ = 0;        // of the current piece's input, to the serial inflater
  std::vector<std::uint8_t> tail_;  // the last bytes of the previous piece's input

  // What is known of the true, serial state at the current piece's first byte.
  bool at_boundary_ = true;    // a block boundary on a byte boundary
  bool serial_live_ = false;   // the serial inflater holds it
  std::unique_ptr<RawInflater> serial_;
  std::uint64_t serial_length_ = 0;  // given out by the serial inflater since its reset
  std::uint8_t history_[kHistoryBytes];
  std::size_t history_size_ = 0;
  bool history_valid_ = true;  // history_ is the last bytes given out

  uLong crc_ = crc32(0L, Z_NULL, 0);
  std::uint64_t length_ = 0;
  SplitInflater::Stop stop_ = SplitInflater::Stop::kNone;
  std::vector<std::uint8_t> rest_;
  std::size_t rest_start_ = 0;

  const unsigned most_workers_;
  bool workers_started_ = false;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Piece*> queue_;  // pieces for the workers, oldest first
  bool stopping_ = false;
};

SplitInflater::SplitInflater(ReadableFile& file, std::span<const std::uint8_t> pending, bool at_eof, unsigned threads)
    : impl_(std::make_unique<Impl>(file, pending, at_eof, threads)) {}
SplitInflater::~SplitInflater() = default;

ContainerStatus SplitInflater::Inflate(std::span<std::uint8_t> buffer, std::size_t& count, Stop& stop) {
  return impl_->Inflate(buffer, count, stop);
}
std::unique_ptr<RawInflater> SplitInflater::TakeInflater(std::uint32_t& crc, std::uint64_t& crc_length) {
  return impl_->TakeInflater(crc, crc_length);
}
std::uint32_t SplitInflater::crc() const { return impl_->crc(); }
std::uint64_t SplitInflater::length() const { return impl_->length(); }
std::vector<std::uint8_t> SplitInflater::TakeRest(std::size_t& start) { return impl_->TakeRest(start); }
std::uint64_t SplitInflater::file_bytes_read() const { return impl_->file_bytes_read(); }
bool SplitInflater::at_eof() const { return impl_->at_eof(); }

}  // namespace qvn
