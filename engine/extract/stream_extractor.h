// ExtractArchiveToStream: the data of an archive's file records, one after
// another in stream order, written to one stream (standard output, say)
// instead of into files.
//
// Nothing is created: folder records are only named to the observer. The
// name test still holds, so a refused record's data is reported and not
// written, as extraction would not write it. A file that the end of the
// archive cuts short is written to its declared size with a zero tail, as
// extraction keeps it. The first write that fails ends the run, since all
// that follows could only be lost: that file is reported and the read ends
// as a cancelled one does. Members select records as they do for
// extraction (extractor.h), without folders on the way, and the report
// names the members that matched nothing.
#pragma once

#include "extract/extractor.h"
#include "platform/file_system.h"

namespace qvn {

// Writes the data of the file records of `archive` that `options` select to
// `out`; the report's folders stay 0, its files count the files written
// whole. `options.keep_existing` and `options.writers` play no part.
ExtractReport ExtractArchiveToStream(ReadableFile& archive, WritableFile& out, const ExtractOptions& options = {});

}  // namespace qvn
