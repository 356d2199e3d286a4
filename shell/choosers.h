// The Open and Save choosers for archives, and the name Pack writes to.
#pragma once

#include <windows.h>

#include <string>

namespace qvn::shell {

inline constexpr char kAppTitle[] = "QVN Builder";
// One filter pair, each string NUL-terminated, then one more NUL.
inline constexpr char kArchiveFilter[] = "QVN Files\0*.qvn\0";
inline constexpr char kArchiveSuffix[] = ".qvn";

// Shows the platform's Open chooser for an existing file; returns its full
// path (UTF-8, as every host path in this build), or "" when cancelled.
// Leaves the current folder at the file's folder. Title and filter are UTF-8.
std::string ChooseArchiveToOpen(HWND owner, HINSTANCE instance, const char* title, const char* filter);
// Shows the Save chooser, which asks before accepting an existing name.
std::string ChooseArchiveToSave(HWND owner, HINSTANCE instance, const char* title, const char* filter);

// The chosen name with ".qvn" appended, unless it ends in ".qvn" already
// (in any letter case).
std::string ArchivePathForPack(const std::string& chosen);

}  // namespace qvn::shell
