// The main dialog: the item list fed by drops, Pack, Extract and Cancel,
// and "About Program..." in the window menu.
#pragma once

#include <windows.h>

namespace qvn::shell {

// The dialog procedure of IDD_MAIN. It answers every message with FALSE,
// so the dialog manager's own handling runs after it.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace qvn::shell
