#include "window_text.h"

#include "amounts.h"
#include "printable.h"
#include "report_text.h"
#include "shown_path.h"

namespace qvn::qt_shell {
namespace {

// "3 files and 1 folder", "2 files", "1 folder", "nothing".
std::string FilesAndFolders(std::uint64_t files, std::uint64_t folders) {
  if (files == 0 && folders == 0) return "nothing";
  if (folders == 0) return Counted(files, "file");
  if (files == 0) return Counted(folders, "folder");
  return Counted(files, "file") + " and " + Counted(folders, "folder");
}

}  // namespace

std::string DescribePackDone(const PackReport& report, const std::string& archive_path) {
  return "Packed " + FilesAndFolders(report.files, report.folders) + " (" + HumanBytes(report.data_bytes) +
         ") into " + ShownPath(archive_path);
}

std::string DescribeExtractDone(const ExtractReport& report, const std::string& folder, std::uint64_t kept) {
  std::string text = "Extracted " + FilesAndFolders(report.files, report.folders) + " into " + ShownPath(folder);
  if (kept > 0) text += "; " + Counted(kept, "existing file") + " kept";
  return text;
}

std::string DescribeFolderNotMade(const std::string& folder, const std::string& reason) {
  return "Nothing was extracted.\n\n" + ShownPath(folder) + ": cannot create folder: " + Printable(reason);
}

std::string DescribeNothingToShow(const std::string& archive_path, const std::string& reason) {
  return "The archive cannot be shown.\n\n" + ShownPath(archive_path) + ": " + Printable(reason);
}

std::string DescribeRefusedDrop(std::size_t refused, const std::string& first) {
  if (refused == 1) return "Not added: " + ShownPath(first) + " is not a local file or folder";
  return "Not added: " + std::to_string(refused) + " dropped items are not local files or folders";
}

std::string DescribeContents(const ArchiveContents& contents) {
  std::uint64_t files = 0, folders = 0, bytes = 0;
  for (const ContentsEntry& entry : contents.entries) {
    if (entry.is_folder) {
      ++folders;
    } else {
      ++files;
      bytes += entry.size;
    }
  }
  return FilesAndFolders(files, folders) + ", " + HumanBytes(bytes) + " in all";
}

std::string DescribeWhereItEnds(const ArchiveContents& contents) {
  if (contents.read.intact()) return {};
  const std::string shown = contents.entries.empty() ? "no record could be read"
                                                     : "shown up to record " + std::to_string(contents.entries.size());
  return "The archive is not whole (" + shown + "): " + Printable(DescribeReadOutcome(contents.read));
}

std::string DescribeEntryKind(const ContentsEntry& entry) {
  std::string kind = entry.is_folder ? "Folder" : "File";
  if (entry.cut) kind += ", cut short";
  if (entry.refusal != NameRefusal::kNone) kind += ", " + DescribeRefusal(entry.refusal);
  return kind;
}

std::string AskReplaceFile(const std::string& path) {
  return ShownPath(path) + " already exists.\nDo you want to replace it with the file from the archive?";
}

}  // namespace qvn::qt_shell
