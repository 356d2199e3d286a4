// Reading what an archive holds for the window's contents view: every
// record goes into a shared index as it is read (index/shared_index.h), so
// that the view shows the first rows while the rest are still read, and a
// damaged or cut archive still shows every record before the place where
// it ends.
#pragma once

#include "index/shared_index.h"
#include "job.h"
#include "platform/file_system.h"
#include "read/read_outcome.h"

namespace qvn::qt_shell {

// Reads `archive` to its end (or until the job's cancel flag is requested),
// adding its records to `index`; the job's observer is told of every read
// of the file. Extracts nothing. Returns how the read ended.
ReadOutcome ReadContents(ReadableFile& archive, const JobOptions& options, SharedIndex& index);

}  // namespace qvn::qt_shell
