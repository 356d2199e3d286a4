// What the worker thread runs for Pack and Extract: the engine's job, with
// the cancel flag and the progress the hint line shows, then the text of
// the box that follows it. Both take the engine's functions from
// Services() when they are made, on the dialog's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "background_job.h"

namespace qvn::shell {

// Adds up the sizes of `items` (the progress total), then packs them into
// `archive_path`.
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path);

// Extracts the archive at `archive_path` into the folder that holds it,
// progress counted in bytes of the archive file read. When all went well,
// sets `*done_line` to the hint line that says so (before the work
// returns; it is read once the worker has been joined).
BackgroundJob::Work ExtractJob(std::string archive_path, std::shared_ptr<std::string> done_line);

}  // namespace qvn::shell
