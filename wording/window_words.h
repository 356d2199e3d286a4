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

// The About box: the title line with the version, what the program does,
// the credits, with `window_credit` (a sentence, or "") after those of the
// compression, and the licence.
std::string AboutText(std::string_view window_credit);

}  // namespace qvn
