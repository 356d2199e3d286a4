// The engine's jobs as both windows' services tables hold them: the
// engine's own functions, which a test replaces with stand-ins that run as
// long as it wants. Called on a job's worker thread with its cancel flag;
// their reports are as the engine's.
#pragma once

#include "extract_with_progress.h"
#include "pack_with_progress.h"

namespace qvn {

struct EngineJobs {
  PackFunction pack_items = PackItems;
  ExtractFunction extract_archive_from = ExtractIntoMadeOrNamedFolder;
};

}  // namespace qvn
