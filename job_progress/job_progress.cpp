/*
 * Stores the item and the total for the window's thread, each value before the flag that announces
 * it.
 */
#include "job_progress.h"

namespace qvn {

void JobProgress::OnPackItem(std::uint32_t index) {
  item_.store(index, std::memory_order_relaxed);
  item_begun_.store(true, std::memory_order_relaxed);
}

void JobProgress::SetTotal(std::uint64_t total) {
  total_.store(total, std::memory_order_relaxed);
  total_known_.store(true, std::memory_order_release);
}

}  // namespace qvn
