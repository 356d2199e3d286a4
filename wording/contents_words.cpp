/*
 * Turns counts, flags and read outcomes into the sentences of a contents view. The functions keep
 * no state, so they can be called in any order. Amounts go through Counted and HumanBytes, while
 * paths and the wording of a failed read go through Printable, since they may hold characters that
 * would upset the display. The filter and selection texts begin with "; " so that they can be
 * appended directly to the counts line.
 */
#include "contents_words.h"

#include "amounts.h"
#include "printable.h"
#include "report_text.h"

namespace qvn {

std::string FilesAndFolders(std::uint64_t files, std::uint64_t folders) {
  // A count of zero is dropped rather than shown: 2 files and 0 folders read "2 files".
  if (files == 0 && folders == 0) return "nothing";
  if (folders == 0) return Counted(files, "file");
  if (files == 0) return Counted(folders, "folder");
  return Counted(files, "file") + " and " + Counted(folders, "folder");
}

std::string DescribeContentsCounts(std::uint64_t files, std::uint64_t folders, std::uint64_t bytes) {
  return FilesAndFolders(files, folders) + ", " + HumanBytes(bytes) + " in all";
}

std::string DescribeFilterMatches(std::uint64_t matches) { return "; " + std::to_string(matches) + " match"; }

std::string DescribeSelected(std::uint64_t rows, std::uint64_t bytes) {
  if (rows == 0) return {};
  return "; " + std::to_string(rows) + " selected (" + HumanBytes(bytes) + ")";
}

std::string DescribeRecordKind(bool is_folder, bool cut, NameRefusal refusal) {
  std::string kind = is_folder ? "Folder" : "File";
  // Both additions can apply to one row, in this order: "File, cut short, " and then the refusal.
  if (cut) kind += ", cut short";
  if (refusal != NameRefusal::kNone) kind += ", " + DescribeRefusal(refusal);
  return kind;
}

std::string DescribeWhereItEnds(const ReadOutcome& read, std::uint64_t shown) {
  if (read.intact()) return {};
  const std::string up_to = shown == 0 ? "no record was read" : "shown up to record " + std::to_string(shown);
  // Cancelling is tested before the general case, which would otherwise call the archive not whole
  // although the reading merely stopped early.
  if (read.kind == ReadOutcome::Kind::kCancelled) return "Reading was cancelled (" + up_to + ").";
  return "The archive is not whole (" + up_to + "): " + Printable(DescribeReadOutcome(read));
}

std::string AskExtractForDrag(std::uint64_t rows, std::uint64_t bytes) {
  return "The drag holds " + Counted(rows, "item") + " (" + HumanBytes(bytes) +
         "), which are extracted first.\nDo you want to extract them now?";
}

std::string DescribeDragReady(std::uint64_t items) {
  return Counted(items, "item") + " ready to drag: drag the selection again to drop " + (items == 1 ? "it." : "them.");
}

std::string DescribeNotOpened(const std::string& path) {
  return "No application could open " + Printable(path) + ".\n";
}

}  // namespace qvn
