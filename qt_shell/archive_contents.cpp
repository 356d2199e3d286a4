/*
 * Reads an archive through a visitor that puts its records into the caller's index.
 */
#include "archive_contents.h"

#include "read/archive_reader.h"

namespace qvn::qt_shell {

ReadOutcome ReadContents(ReadableFile& archive, const JobOptions& options, SharedIndex& index) {
  SharedIndexingVisitor visitor(index);
  return ReadArchive(archive, visitor, options);
}

}  // namespace qvn::qt_shell
