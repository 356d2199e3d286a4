// The main dialog: the item list fed by drops, Pack, Extract and Cancel,
// and "About Program..." in the window menu.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qvn::shell {

// What the dialog starts with, from the command line.
struct DialogStart {
  // Paths that become the list's first rows, as if dropped.
  std::vector<std::wstring> items;
  // Archives extracted one after another beside themselves as soon as the
  // dialog shows; the dialog then ends by itself with 0 when all went
  // well, or shows the one box of what did not and ends with 1.
  std::vector<std::wstring> extract_here;
  // Released once the dialog is there to take items from other instances
  // (see SendItemsToRunningDialog); null for none.
  HANDLE release_when_shown = nullptr;
};

// The WM_COPYDATA that hands a running main dialog more rows: its data are
// the paths, UTF-16, each ended by a NUL.
inline constexpr ULONG_PTR kAddItemsCopyData = 0x51564E31;  // "QVN1"

// Hands `items` to a running main dialog as rows, of process `process`
// when that is not 0; false when none is running.
bool SendItemsToRunningDialog(const std::vector<std::wstring>& items, DWORD process = 0);

// The dialog procedure of IDD_MAIN, for a Unicode dialog (DialogBoxParamW).
// It answers every message with FALSE, so the dialog manager's own handling
// runs after it. The dialog's init parameter is null or a
// `const DialogStart*`.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvn::shell
