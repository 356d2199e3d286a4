// QVN Builder: the process entry. One modal dialog is the whole program
// (the main dialog, or the contents window on an archive); its message
// loop is the only loop, and the process ends with the dialog's result:
// 0, or 1 after --extract-here when something did not go well.
//
// What the command line asks for is in command_line.h. A word that looks
// like an option and is none gets a box that names it, and the program
// ends with 2 before any window opens.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <vector>

#include "command_line.h"
#include "contents_window.h"
#include "main_dialog.h"
#include "platform/wide_text.h"
#include "resource.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

constexpr int kUnknownOptionExit = 2;
// How long an --add instance waits for its turn before it opens a window of its own.
constexpr DWORD kAddTurnMs = 10000;

int Run(HINSTANCE instance) {
  CommandLine line;
  try {
    line = ReadCommandLine(CommandLineWords());
  } catch (const std::exception&) {
    // Out of memory before the window opens: it opens with an empty list.
  }
  if (!line.unknown.empty()) {
    Services().message_box(nullptr, DescribeUnknownOption(Utf8FromWide(line.unknown)), kAppTitle,
                           MB_ICONERROR | MB_OK);
    return kUnknownOptionExit;
  }
  if (line.mode == StartMode::kContents) {
    RunContentsWindow(nullptr, Utf8FromWide(line.paths[0]));
    return 0;
  }
  DialogStart start;
  if (line.mode == StartMode::kExtractHere) {
    start.extract_here = std::move(line.paths);
  } else {
    start.items = std::move(line.paths);
  }
  // --add: Explorer starts one process per selected item. They take turns
  // under one mutex; the first opens the window (and lets the others in
  // once it is there), the others hand it their items and end.
  HANDLE turn = nullptr;
  if (line.mode == StartMode::kItems && line.join_running) {
    turn = CreateMutexW(nullptr, FALSE, L"Local\\QVNBuilder.AddItems");
    if (turn != nullptr) WaitForSingleObject(turn, kAddTurnMs);
    if (SendItemsToRunningDialog(start.items)) {
      if (turn != nullptr) {
        ReleaseMutex(turn);
        CloseHandle(turn);
      }
      return 0;
    }
    start.release_when_shown = turn;
  }
  const auto result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc,
                                      reinterpret_cast<LPARAM>(&start));
  if (turn != nullptr) CloseHandle(turn);
  return static_cast<int>(result);
}

}  // namespace
}  // namespace qvn::shell

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  // The folder chooser of Extract To is a COM object, on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const int result = qvn::shell::Run(instance);
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
