// The contents window: what an archive holds, in a dialog of its own
// (IDD_CONTENTS, resizable). A virtual list view in report mode shows one
// row per record (Name, Kind, Size, and Modified where the archive keeps
// dates), several rows selectable, sorted by a
// click on a column's header; the line under it counts the files, folders
// and bytes, and says where a damaged or cut archive ends. Extract unpacks
// the archive beside itself, Extract To... into a chosen folder (made if
// missing), Extract Selected only the selected records beside the archive;
// each asks before an existing file is replaced. Close (or Escape) ends it.
//
// The archive is read on a worker thread, with the read's progress on the
// counts line, into the engine's compact index; rows appear once it is
// read. While a job runs the commands are disabled; closing cancels it and
// the window ends once the worker has stopped.
#pragma once

#include <windows.h>

#include <string>

namespace qvn::shell {

// The dialog procedure of IDD_CONTENTS; its init parameter is a
// `const std::string*`, the archive's full path (UTF-8), read at once.
INT_PTR CALLBACK ContentsDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Runs the contents window on `archive`, modal to `owner` (null: a window
// of its own, with a taskbar button); returns once it has closed.
void RunContentsWindow(HWND owner, const std::string& archive);

}  // namespace qvn::shell
