// QVN Builder: the process entry. One modal dialog is the whole program;
// its message loop is the only loop, and the process ends with 0 when the
// dialog does.
//
// Paths named on the command line become the list's first rows, as if
// dropped: Explorer starts the program so when files are dropped on its
// icon. They are taken in UTF-16 and made full paths at once, before a
// chooser can move the current folder; nothing else is read from the
// command line.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "main_dialog.h"
#include "platform/wide_text.h"
#include "resource.h"

namespace {

// The command line's arguments after the program's own name, as full paths.
std::vector<std::wstring> CommandLineItems() {
  std::vector<std::wstring> items;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return items;
  for (int i = 1; i < count; ++i) {
    if (arguments[i][0] != L'\0') items.push_back(qvn::FullPathName(arguments[i]));
  }
  LocalFree(arguments);
  return items;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  std::vector<std::wstring> items;
  try {
    items = CommandLineItems();
  } catch (const std::exception&) {
    // Out of memory before the window opens: it opens with an empty list.
  }
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, qvn::shell::MainDialogProc,
                  reinterpret_cast<LPARAM>(&items));
  return 0;
}
