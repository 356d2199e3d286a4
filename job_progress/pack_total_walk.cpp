/*
 * Sums the sizes of the items on a second thread and hands the total to a callback, until the
 * destructor raises the stop flag and joins.
 */
#include "pack_total_walk.h"

#include <system_error>

#include "pack/total_size.h"

namespace qvn {

PackTotalWalk::PackTotalWalk(std::vector<std::string> items, const PackOptions& options,
                             std::function<void(std::uint64_t total)> set_total)
    : options_(options) {
  // The caller's observer and cancel flag are replaced in this copy, so only the destructor stops
  // the walk.
  options_.observer = nullptr;
  options_.cancel = &stop_;
  try {
    thread_ = std::thread([this, items = std::move(items), set_total = std::move(set_total)] {
      const std::uint64_t total = TotalFileBytes(items, options_);
      if (!stop_.requested()) set_total(total);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the progress goes without a total.
  }
}

PackTotalWalk::~PackTotalWalk() {
  stop_.Request();
  if (thread_.joinable()) thread_.join();
}

}  // namespace qvn
