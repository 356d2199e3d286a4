// What both windows say outside a job: the title, the archives' suffix and
// the name Pack writes to, the question before Pack replaces an archive,
// and the About text. Lines end in "\n"; a window whose boxes take another
// line end converts them, as it does for the problem box.
//
// The Windows dialog's hint line is the one text of its template
// (qvn_builder.rc), where the resource compiler wants "&&" for "&"; the
// Linux window shows kHintText.
#pragma once

#include <string>
#include <string_view>

#include "extract/extractor.h"

namespace qvn {

inline constexpr char kAppTitle[] = "QVN Builder";
inline constexpr char kHintText[] = "Drag & Drop your file(s) or folder(s) into the list box";
inline constexpr char kArchiveSuffix[] = ".qvn";

// The chosen name with ".qvn" appended, unless it ends in ".qvn" already
// (in any ASCII letter case).
std::string ArchivePathForPack(const std::string& chosen);

// The question before Pack replaces `archive_path`, an existing archive
// that the Save chooser did not ask about (its name had no suffix).
std::string AskReplaceArchive(const std::string& archive_path);

// "Extracted 3 files and 1 folder into /b", then "; 2 existing files kept"
// when `kept` is not 0: the hint line after an Extract that went entirely well.
std::string DescribeExtractDone(const ExtractReport& report, const std::string& folder, std::uint64_t kept);

// The question before Extract replaces an existing file.
std::string AskReplaceFile(const std::string& path);

// The box when the folder to extract into cannot be made.
std::string DescribeFolderNotMade(const std::string& folder, const std::string& reason);
// The box when an archive cannot be opened or is none, so nothing is shown.
std::string DescribeNothingToShow(const std::string& archive_path, const std::string& reason);

// The title of a contents window: "NAME.qvn — QVN Builder".
std::string ContentsTitle(const std::string& archive_path);

// The title of the folder chooser of Extract To.
inline constexpr char kExtractToTitle[] = "Extract To";

// The commands of the Windows dialog's list menu and window menu.
inline constexpr char kRemoveRowCommand[] = "&Remove";
inline constexpr char kClearListCommand[] = "C&lear List";
inline constexpr char kOpenArchiveCommand[] = "Open Archive...";

// The box for a word of qvn-builder's command line that is no option of its own.
std::string DescribeUnknownOption(const std::string& word);

// The About box: the title line with the version, what the program does,
// the credits, with `window_credit` (a sentence, or "") after those of the
// compression, and the licence. Its one source is about.txt, from which the
// build also writes the Windows program's IDS_ABOUT resource (with no
// window credit).
std::string AboutText(std::string_view window_credit);

}  // namespace qvn
