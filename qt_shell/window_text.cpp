/*
 * Builds two of the hint's lines as plain strings, passing each file name they mention through
 * ShownPath.
 */
#include "window_text.h"

#include "amounts.h"
#include "contents_words.h"
#include "printable.h"
#include "report_text.h"
#include "shown_path.h"

namespace qvn::qt_shell {

std::string DescribePackDone(const PackReport& report, const std::string& archive_path) {
  return "Packed " + FilesAndFolders(report.files, report.folders) + " (" + HumanBytes(report.data_bytes) +
         ") into " + ShownPath(archive_path);
}

std::string DescribeRefusedDrop(std::size_t refused, const std::string& first) {
  // A lone refusal is named; with more, `first` goes unused and the count stands instead, as in "3
  // dropped items".
  if (refused == 1) return "Not added: " + ShownPath(first) + " is not a local file or folder";
  return "Not added: " + std::to_string(refused) + " dropped items are not local files or folders";
}

}  // namespace qvn::qt_shell
