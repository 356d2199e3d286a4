// Every command runs to its end inside the message that starts it, on the
// dialog's one thread: Pack and Extract never overlap, and the window takes
// no input until they return. The list box is the one store of the item
// list; rows are only ever added.
#include "main_dialog.h"

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "choosers.h"
#include "extract/extractor.h"
#include "pack/packer.h"
#include "platform/file_system.h"
#include "problem_text.h"
#include "resource.h"
#include "shell_services.h"

namespace qvn::shell {
namespace {

constexpr std::size_t kAboutTextBytes = 1024;

HINSTANCE InstanceOf(HWND window) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)); }

void ShowProblems(HWND window, const std::string& text) {
  if (!text.empty()) Services().message_box(window, text, kAppTitle, MB_ICONWARNING | MB_OK);
}

std::vector<std::string> ItemRows(HWND window) {
  std::vector<std::string> rows;
  const LRESULT count = SendDlgItemMessageA(window, IDC_ITEMS, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendDlgItemMessageA(window, IDC_ITEMS, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::string row(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT copied = SendDlgItemMessageA(window, IDC_ITEMS, LB_GETTEXT, static_cast<WPARAM>(i),
                                               reinterpret_cast<LPARAM>(row.data()));
    row.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RunPackCommand(HWND window) {
  if (SendDlgItemMessageA(window, IDC_ITEMS, LB_GETCOUNT, 0, 0) <= 0) return;
  const std::string chosen =
      Services().choose_archive_to_save(window, InstanceOf(window), kAppTitle, kArchiveFilter);
  if (chosen.empty()) return;
  const std::string archive = ArchivePathForPack(chosen);
  // The chooser asked about the name as chosen; a different final name gets its own question.
  if (archive != chosen && Exists(archive)) {
    const std::string question = archive + " already exists.\r\nDo you want to replace it?";
    if (Services().message_box(window, question, kAppTitle, MB_ICONWARNING | MB_YESNO) != IDYES) return;
  }
  // The selection walks down the list as the packer reaches each item.
  class SelectionWalker final : public JobObserver {
   public:
    explicit SelectionWalker(HWND list) : list_(list) {}
    void OnPackItem(std::uint32_t index) override {
      SendMessageA(list_, LB_SETCURSEL, index, 0);
      UpdateWindow(list_);
    }

   private:
    HWND list_;
  } walker(GetDlgItem(window, IDC_ITEMS));
  PackOptions options;
  options.observer = &walker;
  const PackReport report = PackItems(ItemRows(window), archive, options);
  ShowProblems(window, DescribePackProblems(report, archive));
}

void RunExtractCommand(HWND window) {
  const std::string archive =
      Services().choose_archive_to_open(window, InstanceOf(window), kAppTitle, kArchiveFilter);
  if (archive.empty()) return;
  const ExtractReport report = ExtractArchiveInto(archive, HostParentFolder(archive));
  ShowProblems(window, DescribeExtractProblems(report, archive));
}

void OnInitDialog(HWND window) {
  if (HICON icon = LoadIconA(InstanceOf(window), MAKEINTRESOURCEA(IDI_APP))) {
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  HMENU menu = GetSystemMenu(window, FALSE);
  // A fixed-size window has no use for Size and Maximize.
  RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
  RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, IDM_ABOUT, "About Program...");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
}

// The whole face of the dialog moves the window, as its caption would.
void OnLeftButtonDown(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void OnSysCommand(HWND window, WPARAM command) {
  if (command != IDM_ABOUT) return;
  char about[kAboutTextBytes];
  if (LoadStringA(InstanceOf(window), IDS_ABOUT, about, sizeof about) <= 0) about[0] = '\0';
  Services().message_box(window, about, kAppTitle, MB_ICONINFORMATION | MB_OK);
}

void OnDropFiles(HWND window, HDROP drop) {
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileA(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::string path(length + 1, '\0');
    path.resize(DragQueryFileA(drop, i, path.data(), length + 1));
    SendDlgItemMessageA(window, IDC_ITEMS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  DragFinish(drop);
}

void OnClose(HWND window) { EndDialog(window, 0); }

void OnCommand(HWND window, WPARAM wparam, LPARAM lparam) {
  // Only clicks and their keyboard equivalents; list-box notifications are not commands.
  if (HIWORD(wparam) != 0) return;
  // No exception may cross back into the dialog manager; out of memory is the likely one.
  try {
    switch (LOWORD(wparam)) {
      case IDC_CANCEL: SendMessageA(window, WM_CLOSE, wparam, lparam); break;
      case IDC_EXTRACT: RunExtractCommand(window); break;
      case IDC_PACK: RunPackCommand(window); break;
      default: break;  // IDCANCEL from Escape does nothing
    }
  } catch (const std::exception& error) {
    ShowProblems(window, std::string("The command stopped: ") + error.what());
  }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window); break;
    case WM_LBUTTONDOWN: OnLeftButtonDown(window); break;
    case WM_SYSCOMMAND: OnSysCommand(window, wparam); break;
    case WM_DROPFILES: OnDropFiles(window, reinterpret_cast<HDROP>(wparam)); break;
    case WM_CLOSE: OnClose(window); break;
    case WM_COMMAND: OnCommand(window, wparam, lparam); break;
    default: break;
  }
  return FALSE;
}

}  // namespace qvn::shell
