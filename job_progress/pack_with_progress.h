// A pack run from a window: the counting of the total and the wiring of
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

// Sets `progress`'s total to the bytes of `items`' files, then packs them
// into `archive_path` through `pack`, stopping when `cancel` is set and
// counting into `progress`; returns `pack`'s report as it stands. With
// `keep_attributes`, times, permission bits and links are kept (pack -a).
PackReport PackWithProgress(const PackFunction& pack, const std::vector<std::string>& items,
                            const std::string& archive_path, const CancelFlag& cancel, JobProgress& progress,
                            bool keep_attributes = false);

}  // namespace qvn
