// The main dialog: the item list fed by drops, Pack, Extract and Cancel,
// and "About Program..." in the window menu.
#pragma once

#include <windows.h>

namespace qvn::shell {

// The dialog procedure of IDD_MAIN, for a Unicode dialog (DialogBoxParamW).
// It answers every message with FALSE, so the dialog manager's own handling
// runs after it. The dialog's init parameter is null or a
// `const std::vector<std::wstring>*`: paths that become the list's first
// rows, as if dropped.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvn::shell
