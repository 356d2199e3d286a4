// What the worker thread runs for Pack, Extract and a look inside an
// archive: the engine's job, with the cancel flag and the progress the
// hint line shows, then the box text and the hint's line that follow it.
// Each takes the engine's functions from Services() when it is made, on the
// window's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "background_job.h"
#include "extract_with_progress.h"
#include "replace_question.h"

namespace qvn::qt_shell {

// Adds up the sizes of `items` (the progress total), then packs them into
// `archive_path`, keeping times, permission bits and links when asked.
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path, bool keep_attributes = false);

// Extracts as `request` says, progress counted in bytes of the archive file
// read, asking with `ask_replace` before an existing file is replaced (each
// one is replaced when it is null). Files kept at the person's word are no
// problem: the hint counts them. With `keep_index` the result keeps the
// index of every record read, for the contents view.
BackgroundJob::Work ExtractJob(ExtractRequest request, bool keep_index, PoseReplace ask_replace);

// Extracts the archive at `archive_path` beside itself as ExtractJob does:
// into a new folder named after it ("a" for "a.qvn", else "a (2)"...) when
// its top holds several items, so that they do not scatter; as it is when
// it holds one. `several` says which when already known; otherwise a first
// read finds out, stopping at the second top-level name.
BackgroundJob::Work ExtractBesideJob(std::string archive_path, std::optional<bool> several, bool keep_index,
                                     PoseReplace ask_replace);

// Reads what the archive at `archive_path` holds into `index`, which the
// contents view shows meanwhile.
BackgroundJob::Work ContentsJob(std::string archive_path, std::shared_ptr<SharedIndex> index);

}  // namespace qvn::qt_shell
