// The fast inflater: ISA-L's isal_inflate on raw deflate data, keeping the
// CRC-32 of its output as it goes (crc_flag ISAL_GZIP_NO_HDR: no header
// parsed, no trailer checked; the gzip reader does both).
//
// isal_inflate reads ahead into a 64-bit bit buffer, so when the final block
// ends, whole bytes still held there belong to what follows the deflate
// data (the trailer): they are given back to the caller.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "container/raw_inflater.h"

namespace qvn {
namespace {

// ISA-L counts its buffers in 32 bits.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

ContainerDamage DamageOf(int result) {
  switch (result) {
    case ISAL_INVALID_BLOCK: return ContainerDamage::kBadBlock;
    case ISAL_INVALID_SYMBOL: return ContainerDamage::kBadCode;
    case ISAL_INVALID_LOOKBACK: return ContainerDamage::kBadDistance;
    case ISAL_NEED_DICT: return ContainerDamage::kNeedsDictionary;
    default: return ContainerDamage::kBadData;
  }
}

class IsalInflater final : public RawInflater {
 public:
  ContainerStatus Reset() override {
    if (!state_) {
      // Zeroed, history buffer included: a damaged stream whose distance
      // reaches back before its start then copies zeros, never stale memory.
      state_.reset(new (std::nothrow) inflate_state{});
      if (!state_) return {ContainerStatus::Kind::kOutOfMemory, {}};
      isal_inflate_init(state_.get());
    } else {
      isal_inflate_reset(state_.get());
    }
    state_->crc_flag = ISAL_GZIP_NO_HDR;
    state_->hist_bits = 0;  // the full 32 KiB window
    return {};
  }

  ContainerStatus Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::size_t& consumed,
                          std::size_t& produced, bool& ended, std::size_t& given_back) override {
    if (input.empty() && AtBlockBoundary()) {
      // Nothing is held to give out; a call would leave the boundary unseen.
      consumed = produced = given_back = 0;
      ended = false;
      return {};
    }
    inflate_state& state = *state_;
    const std::size_t offered = std::min(input.size(), kMostPerCall);
    const std::size_t room = std::min(output.size(), kMostPerCall);
    state.next_in = const_cast<std::uint8_t*>(input.data());
    state.avail_in = static_cast<std::uint32_t>(offered);
    state.next_out = output.data();
    state.avail_out = static_cast<std::uint32_t>(room);
    const int result = isal_inflate(&state);
    consumed = offered - state.avail_in;
    produced = room - state.avail_out;
    ended = state.block_state == ISAL_BLOCK_FINISH;
    given_back = 0;
    if (ended) {
      given_back = static_cast<std::size_t>(state.read_in_length / 8);
      state.read_in_length = 0;
      state.read_in = 0;
    }
    if (result < 0 || result == ISAL_NEED_DICT) return {ContainerStatus::Kind::kDamaged, {}, DamageOf(result)};
    return {};
  }

  std::uint32_t crc() const override { return state_->crc; }

  ContainerStatus SetHistory(std::span<const std::uint8_t> history) override {
    const std::span<const std::uint8_t> kept = history.last(std::min<std::size_t>(history.size(), ISAL_DEF_HIST_SIZE));
    if (kept.empty()) return {};
    if (isal_inflate_set_dict(state_.get(), const_cast<std::uint8_t*>(kept.data()),
                              static_cast<std::uint32_t>(kept.size())) != ISAL_DECOMP_OK) {
      return {ContainerStatus::Kind::kOutOfMemory, {}};
    }
    return {};
  }

  bool AtBlockBoundary() const override {
    const inflate_state& state = *state_;
    return state.block_state == ISAL_BLOCK_NEW_HDR && state.bfinal == 0 && state.avail_in == 0 &&
           state.read_in_length == 0 && state.tmp_in_size == 0 && state.tmp_out_valid == state.tmp_out_processed &&
           state.copy_overflow_length == 0 && state.write_overflow_len == 0;
  }

 private:
  std::unique_ptr<inflate_state> state_;
};

}  // namespace

std::unique_ptr<RawInflater> MakeRawInflater() { return std::make_unique<IsalInflater>(); }

}  // namespace qvn
