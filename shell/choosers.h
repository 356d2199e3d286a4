// The Open and Save choosers for archives.
#pragma once

#include <windows.h>

#include <string>

namespace qvn::shell {

// One filter pair, each string NUL-terminated, then one more NUL.
inline constexpr char kArchiveFilter[] = "QVN Files\0*.qvn\0";

// Shows the platform's Open chooser for an existing file; returns its full
// path (UTF-8, as every host path in this build), or "" when cancelled.
// Leaves the current folder at the file's folder. Title and filter are UTF-8.
std::string ChooseArchiveToOpen(HWND owner, HINSTANCE instance, const char* title, const char* filter);
// Shows the Save chooser, which asks before accepting an existing name.
std::string ChooseArchiveToSave(HWND owner, HINSTANCE instance, const char* title, const char* filter);

}  // namespace qvn::shell
