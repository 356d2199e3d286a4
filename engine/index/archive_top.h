// Whether an archive's top holds more than one item, found by a read that
// stops at the second top-level name, so that for most archives it reads
// only their first records. A window uses it to choose between extracting
// an archive as it is and into a folder of its own.
#pragma once

#include "job.h"
#include "platform/file_system.h"

namespace qvn {

// True once two records of `file` name different top-level items (as the
// contents index would place them: a refused name is an item of its own);
// false for one item, none, or no archive. Reads until then, the end, or
// the job's cancel flag, and reports no failure: the extraction that
// follows reads the archive again and says what it finds.
bool TopHoldsSeveral(ReadableFile& file, const JobOptions& job = {});

}  // namespace qvn
