// QVN Builder: the process entry. One modal dialog is the whole program;
// its message loop is the only loop, and the process ends with 0 when the
// dialog does. Command-line arguments are not used.
#include <windows.h>
#include <commctrl.h>

#include "main_dialog.h"
#include "resource.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, qvn::shell::MainDialogProc, 0);
  return 0;
}
