// What an archive holds, as the window's contents view shows it: each
// record's stored name in host form, its kind and its declared size, in
// stream order, and how the read ended, so that a damaged or cut archive
// still shows every record before the place where it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job.h"
#include "platform/file_system.h"
#include "read/read_outcome.h"
#include "report.h"

namespace qvn::qt_shell {

struct ContentsEntry {
  std::string name;  // the stored name in host form, relative
  bool is_folder = false;
  std::uint32_t size = 0;  // declared, for a file
  NameRefusal refusal = NameRefusal::kNone;
  bool cut = false;  // the archive ends inside this file's data
};

struct ArchiveContents {
  std::vector<ContentsEntry> entries;
  ReadOutcome read;
};

// Reads `archive` to its end (or until the job's cancel flag is requested),
// collecting its records; the job's observer is told of every read of the
// file. Extracts nothing.
ArchiveContents ReadContents(ReadableFile& archive, const JobOptions& options);

}  // namespace qvn::qt_shell
