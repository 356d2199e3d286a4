// How far a window's running job has come, shared by the Windows dialog and
// the Linux window.
//
// The job's worker thread writes these counters through the engine's
// JobObserver calls; the window's thread reads them on a timer, a few times
// a second, so a burst of engine events costs the window nothing. Every
// field is an atomic of its own: the window may see `done` and `item` from
// slightly different moments, which a progress line does not mind; the
// total is published with release order, so a window that sees
// `total_known` sees the total too.
#pragma once

#include <atomic>
#include <cstdint>

#include "job.h"

namespace qvn {

// How far the running job has come, in bytes of `total`; written on the
// worker, read on the window's thread.
class JobProgress final : public JobObserver {
 public:
  // Remembers the item for the window's timer.
  void OnPackItem(std::uint32_t index) override;
  void OnData(std::uint64_t bytes) override { AddDone(bytes); }

  void AddDone(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  // Sets the whole that `done` counts towards; until then it is unknown.
  void SetTotal(std::uint64_t total);

  std::uint64_t done() const { return done_.load(std::memory_order_relaxed); }
  std::uint64_t total() const { return total_.load(std::memory_order_relaxed); }
  bool total_known() const { return total_known_.load(std::memory_order_acquire); }
  // The item being packed; 0 before the first.
  std::uint32_t item() const { return item_.load(std::memory_order_relaxed); }
  // Whether the packer has begun an item.
  bool item_begun() const { return item_begun_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> total_known_{false};
  std::atomic<std::uint32_t> item_{0};
  std::atomic<bool> item_begun_{false};
};

// The observer of a read of an archive (an extraction, a look inside):
// its progress is the share of the archive file read, not the bytes
// written out, so it counts into `progress` only what was read.
class ArchiveReadProgress final : public JobObserver {
 public:
  explicit ArchiveReadProgress(JobProgress& progress) : progress_(progress) {}
  void OnArchiveRead(std::uint64_t bytes) override { progress_.AddDone(bytes); }

 private:
  JobProgress& progress_;
};

}  // namespace qvn
