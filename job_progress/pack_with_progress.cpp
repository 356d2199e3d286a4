/*
 * Wires the cancel flag and progress into the options and runs the pack beside the walk for its
 * total.
 */
#include "pack_with_progress.h"

#include "pack_total_walk.h"

namespace qvn {

PackReport PackWithProgress(const PackFunction& pack, const std::vector<std::string>& items,
                            const std::string& archive_path, const CancelFlag& cancel, JobProgress& progress,
                            bool keep_attributes) {
  PackOptions options;
  options.attributes = keep_attributes;
  options.cancel = &cancel;
  options.observer = &progress;
  // Destroyed after `pack` returns, which joins the walk before `progress` can go.
  const PackTotalWalk total(items, options, [&progress](std::uint64_t bytes) { progress.SetTotal(bytes); });
  return pack(items, archive_path, options);
}

}  // namespace qvn
