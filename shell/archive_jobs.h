// What the worker thread runs for Pack, Extract and a look inside: the
// engine's job, with the cancel flag and the progress the window shows,
// then the text of the box that follows it. Each takes the engine's
// functions from Services() when it is made, on the window's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background_job.h"
#include "index/archive_index.h"
#include "read/read_outcome.h"

namespace qvn::shell {

// Adds up the sizes of `items` (the progress total), then packs them into
// `archive_path`.
BackgroundJob::Work PackJob(std::vector<std::string> items, std::string archive_path);

// One Extract of a window.
struct ExtractCommand {
  std::string archive;               // a full path
  std::string folder;                // where to extract
  bool create_folder = false;        // make `folder` first (Extract To)
  std::vector<std::string> members;  // as ExtractOptions::members; empty: all
  // The window whose question is asked before an existing file is
  // replaced (AskReplaceOnWindow); null: replaced without asking.
  HWND asking = nullptr;
  // Set, when all went well, to the hint line that says so (before the
  // work returns; read once the worker has been joined).
  std::shared_ptr<std::string> done_line;
};

// Extracts as `command` says, progress counted in bytes of the archive
// file read. A file kept at the person's word is no problem to report.
BackgroundJob::Work ExtractJob(ExtractCommand command);

// Sent (on the window's thread) to a window whose person chose Cancel in
// the replace question: the window cancels its job.
inline constexpr UINT kCancelJobMessage = WM_APP + 4;

// What a look inside leaves for the window, written by the worker and
// read once it has been joined.
struct ArchiveLook {
  std::shared_ptr<ArchiveIndex> index = std::make_shared<ArchiveIndex>();
  ReadOutcome read;
  bool shown = false;  // the archive was opened and is one: its records are shown
};

// Reads `archive_path` into `look`'s index, progress counted in bytes of
// the archive read; the box text when it cannot be shown at all.
BackgroundJob::Work LookInsideJob(std::string archive_path, std::shared_ptr<ArchiveLook> look);

// The member that selects exactly the record named `name` (host form),
// whatever wildcards its name holds.
std::string ExactMember(const std::string& name);

}  // namespace qvn::shell
