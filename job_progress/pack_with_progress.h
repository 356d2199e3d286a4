// A pack run from a window: the total walked beside it and the wiring of
// the cancel flag and the progress, the same for both windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job.h"
#include "job_progress.h"
#include "pack/packer.h"

namespace qvn {

// The packer a window calls: the engine's PackItems, or a test's stand-in.
using PackFunction = std::function<PackReport(const std::vector<std::string>& items, const std::string& archive_path,
                                              const PackOptions& options)>;

// Packs `items` into `archive_path` through `pack`, stopping when `cancel`
// is set and counting into `progress`, whose total the bytes of `items`'
// files become once a walk beside the pack has added them up
// (pack_total_walk.h); returns `pack`'s report as it stands. With
// `keep_attributes`, times, permission bits and links are kept (pack -a).
PackReport PackWithProgress(const PackFunction& pack, const std::vector<std::string>& items,
                            const std::string& archive_path, const CancelFlag& cancel, JobProgress& progress,
                            bool keep_attributes = false);

}  // namespace qvn
