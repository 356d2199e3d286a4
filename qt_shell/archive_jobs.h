// What the worker thread runs for Pack, Extract and a look inside an
// archive: the engine's job, with the cancel flag and the progress the
// hint line shows, then the box text and the hint's line that follow it.
// Each takes the engine's functions from Services() when it is made, on the
// window's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "background_job.h"
#include "replace_question.h"

namespace qvn::qt_shell {

// Adds up the sizes of `items` (the progress total), then packs them into
// `archive_path`, keeping times, permission bits and links when asked.
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path, bool keep_attributes = false);

struct ExtractRequest {
  std::string archive;
  std::string folder;          // extracted into
  bool create_folder = false;  // the folder, and any missing above it, is made first
  // Members to extract (select/name_pattern.h); empty: everything.
  std::vector<std::string> members;
  // Asked before an existing file is replaced; when null every one is replaced.
  std::shared_ptr<ReplaceQuestion> question;
  // The result keeps the index of every record read, for the contents view.
  bool keep_index = false;
};

// Extracts as `request` says, progress counted in bytes of the archive file
// read. Files kept at the person's word are no problem: the hint counts them.
BackgroundJob::Work ExtractJob(ExtractRequest request);

// Reads what the archive at `archive_path` holds into `index`, which the
// contents view shows meanwhile.
BackgroundJob::Work ContentsJob(std::string archive_path, std::shared_ptr<SharedIndex> index);

}  // namespace qvn::qt_shell
