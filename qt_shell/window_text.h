// What the Linux window says that the Windows dialog does not: the hint's
// line after a job that went entirely well, the refusal of a drop, the
// contents view's words and the question before a file is replaced. What
// both windows say is in wording/ (problem_text.h, progress_text.h,
// window_words.h).
//
// Names that come from a file system, an archive or a drop are shown as
// they are; the widgets show them as plain text.
#pragma once

#include <cstdint>
#include <string>

#include "extract/extractor.h"
#include "pack/packer.h"
#include "window_words.h"

namespace qvn::qt_shell {

inline constexpr char kArchiveFilter[] = "QVN Files (*.qvn)";
// The About box's credit for the toolkit, after the engine's.
inline constexpr char kWindowCredit[] = "The window is drawn by Qt.";

// "Packed 3 files and 1 folder (1.2 MiB) into /b/backup.qvn"
std::string DescribePackDone(const PackReport& report, const std::string& archive_path);


// The hint's line for a drop that held something other than local files
// and folders: `refused` of them, the first one `first`.
std::string DescribeRefusedDrop(std::size_t refused, const std::string& first);
// The hint's line for a drop of no files at all (text, an image).
inline constexpr char kNotFilesDropped[] = "Not added: only files and folders can be dropped here";

}  // namespace qvn::qt_shell
