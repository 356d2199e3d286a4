/*
 * Composes the questions, titles and notices of the windows from paths, counts and reasons. Most
 * paths pass through ShownPath, which cuts and escapes them, while reasons are escaped but kept
 * whole.
 */
#include "window_words.h"

#include <algorithm>

#include "about_text.h"
#include "amounts.h"
#include "contents_words.h"
#include "platform/file_system.h"
#include "printable.h"
#include "report_text.h"
#include "shown_path.h"

namespace qvn {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ArchivePathForPack(const std::string& chosen) {
  // The terminating NUL is not part of the suffix. The size test must come first, as a shorter
  // name has no end() - n. Only the chosen name is lowered, so the suffix itself has to be in
  // lower case.
  constexpr std::size_t n = sizeof kArchiveSuffix - 1;
  const bool has_suffix = chosen.size() >= n && std::equal(chosen.end() - n, chosen.end(), kArchiveSuffix,
                                                           [](char a, char b) { return AsciiLower(a) == b; });
  return has_suffix ? chosen : chosen + kArchiveSuffix;
}

std::string AskReplaceArchive(const std::string& archive_path) {
  return ShownPath(archive_path) + " already exists.\nDo you want to replace it?";
}

// Kept files are counted apart and named only when there are some.
std::string DescribeExtractDone(const ExtractReport& report, const std::string& folder, std::uint64_t kept) {
  std::string text = "Extracted " + FilesAndFolders(report.files, report.folders) + " into " + ShownPath(folder);
  if (kept > 0) text += "; " + Counted(kept, "existing file") + " kept";
  return text;
}

std::string AskReplaceFile(const std::string& path) {
  return ShownPath(path) + " already exists.\nDo you want to replace it with the file from the archive?";
}

std::string DescribeUnknownOption(const std::string& word) {
  return ShownPath(word) + " is not an option of QVN Builder.\n\nUsage: qvn-builder [ITEM]... | ARCHIVE.qvn | --extract-here ARCHIVE.qvn...";
}

std::string DescribeFolderNotMade(const std::string& folder, const std::string& reason) {
  return "Nothing was extracted.\n\n" + ShownPath(folder) + ": cannot create folder: " + Printable(reason);
}

std::string DescribeNothingToShow(const std::string& archive_path, const std::string& reason) {
  return "The archive cannot be shown.\n\n" + ShownPath(archive_path) + ": " + Printable(reason);
}

std::string ContentsTitle(const std::string& archive_path) {
  // The base name is escaped but not cut, unlike the paths in the questions.
  return Printable(HostBaseName(archive_path)) + " \u2014 " + kAppTitle;
}

std::string AboutText(std::string_view window_credit) {
  constexpr std::string_view kTemplate = kAboutTemplate, kCredit = "@WINDOW_CREDIT@";
  // The template has to contain the marker, since both pieces of the text are cut at its position.
  const std::size_t credit = kTemplate.find(kCredit);
  std::string text(kTemplate.substr(0, credit));
  // The space comes with the credit, so an empty credit leaves no stray blank where the marker
  // stood.
  if (!window_credit.empty()) text.append(1, ' ').append(window_credit);
  text.append(kTemplate.substr(credit + kCredit.size()));
  return text;
}

}  // namespace qvn
