// Pack and Extract run on a worker thread (BackgroundJob), so the window
// repaints and answers while they work. While a job runs, Pack and Extract
// are disabled; drops still add rows, for the next job; the selection
// walks the items as the packer reaches them; the hint line shows the
// job's progress and gets its own text back when the job ends. Cancel asks
// the job to stop and keeps the window; closing the window asks the same,
// and the dialog ends only once the worker has finished its cleanup, so
// nothing is left half-written.
//
// The list box is the one store of the item list. Delete, or Remove in
// the list's context menu, takes the selected row out, and Clear List all
// of them, but only while no job runs, so a row's index stays valid while
// a job packs a copy of the rows.
//
// Started with archives to extract here, the dialog extracts them one
// after another as if each had been chosen for Extract, gathers what did
// not go well into one box, and ends by itself.
//
// Extract asks before it replaces an existing file. With Shift held, or
// through "Open Archive..." in the window menu, the chosen archive opens in
// the contents window instead, modal to the dialog.
#include "main_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "archive_jobs.h"
#include "background_job.h"
#include "choosers.h"
#include "contents_window.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "problem_box.h"
#include "problem_text.h"
#include "progress_text.h"
#include "resource.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

// Posted to itself by a dialog started with archives to extract here, so
// that the first job starts once the dialog shows.
constexpr UINT kStartExtractHereMessage = WM_APP + 3;

// The list box's subclass, which hands Delete to the dialog.
constexpr UINT_PTR kListKeysSubclass = 1;

enum class JobKind { kPack, kExtract };

// What the dialog keeps while it lives, reached through DWLP_USER.
struct DialogState {
  std::unique_ptr<BackgroundJob> job;  // the running job, if any
  JobKind kind = JobKind::kPack;
  bool close_when_done = false;  // the window was closed while the job ran
  std::string hint;              // the hint line's own text
  std::string shown;             // what the hint line shows now
  // Set by a successful Extract's worker: the hint line's text after it.
  std::shared_ptr<std::string> done_line;
  // Extract here: the archives still to extract, and what went wrong so far.
  std::vector<std::string> extract_here;
  std::string extract_here_problems;
  bool extracting_here = false;
};

DialogState* StateOf(HWND window) { return reinterpret_cast<DialogState*>(GetWindowLongPtrA(window, DWLP_USER)); }

HINSTANCE InstanceOf(HWND window) { return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)); }

// Row `index` of the list, shown as the system gives paths (UTF-16), as a
// host path (UTF-8).
std::string RowText(HWND window, WPARAM index) {
  const LRESULT length = SendDlgItemMessageW(window, IDC_ITEMS, LB_GETTEXTLEN, index, 0);
  if (length < 0) return {};
  std::wstring row(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied =
      SendDlgItemMessageW(window, IDC_ITEMS, LB_GETTEXT, index, reinterpret_cast<LPARAM>(row.data()));
  row.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  return Utf8FromWide(row);
}

std::vector<std::string> ItemRows(HWND window) {
  std::vector<std::string> rows;
  const LRESULT count = SendDlgItemMessageW(window, IDC_ITEMS, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) rows.push_back(RowText(window, static_cast<WPARAM>(i)));
  return rows;
}

// Puts `text` on the hint line, unless it is there already: redrawing the
// same text would only flicker.
void SetHint(HWND window, DialogState& state, const std::string& text) {
  if (text == state.shown) return;
  SetDlgItemTextW(window, IDC_HINT, WideFromUtf8(text).c_str());
  state.shown = text;
}

// Selects the row of the item being packed, once one has begun.
void SelectPackedItem(HWND window, const JobProgress& progress) {
  if (!progress.item_begun()) return;
  const auto row = static_cast<LRESULT>(progress.item());
  if (SendDlgItemMessageW(window, IDC_ITEMS, LB_GETCURSEL, 0, 0) != row) {
    SendDlgItemMessageW(window, IDC_ITEMS, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  }
}

void ShowProgress(HWND window, DialogState& state) {
  const BackgroundJob& job = *state.job;
  const JobProgress& progress = job.progress();
  if (state.kind == JobKind::kPack) SelectPackedItem(window, progress);
  if (job.cancelling()) {
    SetHint(window, state, kCancellingText);
  } else if (state.kind == JobKind::kPack) {
    SetHint(window, state,
            DescribePackProgress(RowText(window, progress.item()), progress.done(), progress.total(),
                                 progress.total_known()));
  } else {
    SetHint(window, state, DescribeExtractProgress(progress.done(), progress.total()));
  }
}

void EnableCommands(HWND window, bool enable) {
  EnableWindow(GetDlgItem(window, IDC_PACK), enable);
  EnableWindow(GetDlgItem(window, IDC_EXTRACT), enable);
}

void StartJob(HWND window, DialogState& state, JobKind kind, BackgroundJob::Work work) {
  state.job = std::make_unique<BackgroundJob>(window, std::move(work));
  SetHint(window, state, state.hint);
  state.kind = kind;
  // Keys sent to a disabled button go nowhere: the focus moves to the list first.
  HWND focus = GetFocus();
  if (focus == GetDlgItem(window, IDC_PACK) || focus == GetDlgItem(window, IDC_EXTRACT)) {
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_ITEMS)), TRUE);
  }
  EnableCommands(window, false);
  ShowProgress(window, state);
  SetTimer(window, kJobProgressTimer, kJobProgressEveryMs, nullptr);
}

void StartExtract(HWND window, DialogState& state, const std::string& archive) {
  ExtractCommand command;
  command.archive = archive;
  command.folder = HostParentFolder(archive);
  command.asking = window;
  state.done_line = std::make_shared<std::string>();
  command.done_line = state.done_line;
  StartJob(window, state, JobKind::kExtract, ExtractJob(std::move(command)));
}

// Extract here: starts the next archive's job, or ends the dialog once
// none is left, after the one box when something went wrong.
void ExtractNextHere(HWND window, DialogState& state) {
  if (!state.extract_here.empty() && !state.close_when_done) {
    const std::string archive = state.extract_here.front();
    state.extract_here.erase(state.extract_here.begin());
    StartExtract(window, state, archive);
    return;
  }
  const bool all_well = state.extract_here_problems.empty();
  if (!state.close_when_done) ShowProblems(window, state.extract_here_problems);
  EndDialog(window, all_well ? 0 : 1);
}

// The worker has returned: the window becomes as it was before the job,
// then shows the job's box, or ends if it was closed meanwhile.
void OnJobEnded(HWND window, DialogState& state) {
  if (!state.job) return;
  KillTimer(window, kJobProgressTimer);
  if (state.kind == JobKind::kPack) SelectPackedItem(window, state.job->progress());
  const std::string text = state.job->Finish();
  state.job.reset();
  // A successful Extract says what it did on the hint line, instead of a box.
  const std::string done = state.kind == JobKind::kExtract && state.done_line ? *state.done_line : "";
  state.done_line.reset();
  SetHint(window, state, done.empty() ? state.hint : done);
  EnableCommands(window, true);
  if (state.extracting_here) {
    if (!text.empty()) {
      if (!state.extract_here_problems.empty()) state.extract_here_problems += "\n\n";
      state.extract_here_problems += text;
    }
    ExtractNextHere(window, state);
    return;
  }
  if (state.close_when_done) {
    EndDialog(window, 0);
    return;
  }
  ShowProblems(window, text);
}

// A tick of the progress timer: the progress shown, or the job's end
// noticed when its message was lost.
void OnTimer(HWND window, DialogState& state, WPARAM timer) {
  if (timer != kJobProgressTimer || !state.job) return;
  if (state.job->ended()) {
    OnJobEnded(window, state);
  } else {
    ShowProgress(window, state);
  }
}

void RunPackCommand(HWND window, DialogState& state) {
  if (SendDlgItemMessageW(window, IDC_ITEMS, LB_GETCOUNT, 0, 0) <= 0) return;
  const std::string chosen =
      Services().choose_archive_to_save(window, InstanceOf(window), kAppTitle, kArchiveFilter);
  if (chosen.empty()) return;
  const std::string archive = ArchivePathForPack(chosen);
  // The chooser asked about the name as chosen; a different final name gets its own question.
  if (archive != chosen && SomethingStandsAt(HostFileSystem(), archive)) {
    const std::string question = BoxLines(AskReplaceArchive(archive));
    if (Services().message_box(window, question, kAppTitle, MB_ICONWARNING | MB_YESNO) != IDYES) return;
  }
  StartJob(window, state, JobKind::kPack, PackJob(ItemRows(window), archive));
}

// Extract: the chosen archive is extracted beside itself, or, with
// `look_inside`, shown in the contents window.
void RunExtractCommand(HWND window, DialogState& state, bool look_inside) {
  const std::string archive =
      Services().choose_archive_to_open(window, InstanceOf(window), kAppTitle, kArchiveFilter);
  if (archive.empty()) return;
  if (look_inside) {
    Services().open_contents(window, archive);
  } else {
    StartExtract(window, state, archive);
  }
}

void AddItemRow(HWND window, const std::wstring& path) {
  SendDlgItemMessageW(window, IDC_ITEMS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

// Takes the selected row out, if any, and selects the row now in its
// place (the last one when it was last).
void RemoveSelectedRow(HWND window, const DialogState& state) {
  if (state.job) return;
  const LRESULT row = SendDlgItemMessageW(window, IDC_ITEMS, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return;
  const LRESULT left = SendDlgItemMessageW(window, IDC_ITEMS, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  if (left > 0) {
    SendDlgItemMessageW(window, IDC_ITEMS, LB_SETCURSEL, static_cast<WPARAM>(row < left ? row : left - 1), 0);
  }
}

void ClearRows(HWND window, const DialogState& state) {
  if (!state.job) SendDlgItemMessageW(window, IDC_ITEMS, LB_RESETCONTENT, 0, 0);
}

// The list box's keys: Delete removes the selected row; every other key is
// the list box's own.
LRESULT CALLBACK ListKeysProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  if (message == WM_KEYDOWN && wparam == VK_DELETE) {
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(IDM_REMOVE_ROW, 0), 0);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, ListKeysProc, kListKeysSubclass);
  return DefSubclassProc(list, message, wparam, lparam);
}

void OnInitDialog(HWND window, const DialogStart* start) {
  auto state = std::make_unique<DialogState>();
  wchar_t hint[256];
  GetDlgItemTextW(window, IDC_HINT, hint, 256);
  state->hint = state->shown = Utf8FromWide(hint);
  if (start != nullptr) {
    for (const std::wstring& item : start->items) AddItemRow(window, item);
    for (const std::wstring& archive : start->extract_here) state->extract_here.push_back(Utf8FromWide(archive));
    state->extracting_here = !start->extract_here.empty();
  }
  const bool extracting_here = state->extracting_here;
  SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(state.release()));
  SetWindowSubclass(GetDlgItem(window, IDC_ITEMS), ListKeysProc, kListKeysSubclass, 0);
  // A hint longer than its line (a long folder after Extract) ends in "..."
  // rather than in the middle of a letter.
  HWND hint_control = GetDlgItem(window, IDC_HINT);
  SetWindowLongPtrW(hint_control, GWL_STYLE, GetWindowLongPtrW(hint_control, GWL_STYLE) | SS_ENDELLIPSIS);
  if (extracting_here) PostMessageW(window, kStartExtractHereMessage, 0, 0);
  if (start != nullptr && start->release_when_shown != nullptr) ReleaseMutex(start->release_when_shown);

  if (HICON icon = LoadIconA(InstanceOf(window), MAKEINTRESOURCEA(IDI_APP))) {
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  HMENU menu = GetSystemMenu(window, FALSE);
  // A fixed-size window has no use for Size and Maximize.
  RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
  RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_OPEN_ARCHIVE, WideFromUtf8(kOpenArchiveCommand).c_str());
  AppendMenuA(menu, MF_STRING, IDM_ABOUT, "About Program...");
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
}

// The window goes: a job still running (the dialog was destroyed, not
// closed) is cancelled and waited for as the state goes.
void OnNcDestroy(HWND window) {
  delete StateOf(window);
  SetWindowLongPtrA(window, DWLP_USER, 0);
}

// The whole face of the dialog moves the window, as its caption would.
void OnLeftButtonDown(HWND window) {
  ReleaseCapture();
  SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

// The about text is the string resource IDS_ABOUT, written at build time
// from the text the Linux window shows too.
void OnSysCommand(HWND window, DialogState& state, WPARAM command) {
  if (command == IDM_OPEN_ARCHIVE) {
    if (!state.job) RunExtractCommand(window, state, true);
    return;
  }
  if (command != IDM_ABOUT) return;
  const wchar_t* text = nullptr;
  const int length = LoadStringW(InstanceOf(window), IDS_ABOUT, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0) return;
  Services().message_box(window, Utf8FromWide(std::wstring_view(text, static_cast<std::size_t>(length))),
                         kAppTitle, MB_ICONINFORMATION | MB_OK);
}

// The list's context menu: Remove (the selected row) and Clear List, each
// greyed when it has nothing to do or a job runs. A right click selects
// the row under the pointer first; the menu key opens it at the list's
// corner.
void OnContextMenu(HWND window, const DialogState& state, HWND target, LPARAM at) {
  HWND list = GetDlgItem(window, IDC_ITEMS);
  if (target != list) return;
  POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == -1) {
    point = {0, 0};
    ClientToScreen(list, &point);
  } else {
    POINT in_list = point;
    ScreenToClient(list, &in_list);
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(in_list.x, in_list.y));
    if (HIWORD(hit) == 0) SendMessageW(list, LB_SETCURSEL, LOWORD(hit), 0);
  }
  const bool selected = SendMessageW(list, LB_GETCURSEL, 0, 0) != LB_ERR;
  const bool rows = SendMessageW(list, LB_GETCOUNT, 0, 0) > 0;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const auto flags = [&state](bool useful) { return MF_STRING | (useful && !state.job ? MF_ENABLED : MF_GRAYED); };
  AppendMenuW(menu, flags(selected), IDM_REMOVE_ROW, WideFromUtf8(kRemoveRowCommand).c_str());
  AppendMenuW(menu, flags(rows), IDM_CLEAR_LIST, WideFromUtf8(kClearListCommand).c_str());
  const UINT chosen = Services().popup_menu(window, menu, point);
  DestroyMenu(menu);
  if (chosen == IDM_REMOVE_ROW) RemoveSelectedRow(window, state);
  if (chosen == IDM_CLEAR_LIST) ClearRows(window, state);
}

// Adds a row for each path of the drop, in its order, and frees the drop
// however the loop ends (a row's text may find no room).
// Rows that another instance hands over (kAddItemsCopyData).
void OnCopyData(HWND window, const COPYDATASTRUCT& data) {
  if (data.dwData != kAddItemsCopyData || data.lpData == nullptr) return;
  const auto* at = static_cast<const wchar_t*>(data.lpData);
  const wchar_t* end = at + data.cbData / sizeof(wchar_t);
  while (at < end) {
    const wchar_t* stop = std::find(at, end, L'\0');
    if (stop > at) AddItemRow(window, std::wstring(at, stop));
    at = stop + 1;
  }
}

void OnDropFiles(HWND window, HDROP drop) {
  const std::unique_ptr<std::remove_pointer_t<HDROP>, decltype(&DragFinish)> finish(drop, DragFinish);
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    std::wstring path(length + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
    AddItemRow(window, path);
  }
}

// Asks a running job to stop; the hint line says so until it has.
void CancelJob(HWND window, DialogState& state) {
  state.job->Cancel();
  ShowProgress(window, state);
}

void OnClose(HWND window, DialogState& state) {
  if (!state.job) {
    EndDialog(window, 0);
    return;
  }
  state.close_when_done = true;
  CancelJob(window, state);
}

void OnCommand(HWND window, DialogState& state, WPARAM wparam, LPARAM lparam) {
  // Only clicks and their keyboard equivalents; list-box notifications are not commands.
  if (HIWORD(wparam) != 0) return;
  switch (LOWORD(wparam)) {
    case IDC_CANCEL:
      if (state.job) {
        CancelJob(window, state);
      } else {
        SendMessageA(window, WM_CLOSE, wparam, lparam);
      }
      break;
    case IDC_EXTRACT:
      if (!state.job) RunExtractCommand(window, state, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
      break;
    case IDC_PACK:
      if (!state.job) RunPackCommand(window, state);
      break;
    case IDM_REMOVE_ROW: RemoveSelectedRow(window, state); break;
    case IDM_CLEAR_LIST: ClearRows(window, state); break;
    default: break;  // IDCANCEL from Escape does nothing
  }
}

void Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    OnInitDialog(window, reinterpret_cast<const DialogStart*>(lparam));
    return;
  }
  DialogState* state = StateOf(window);
  if (state == nullptr) return;  // before WM_INITDIALOG, or after WM_NCDESTROY
  if (message == kJobCallMessage) {
    // The job's calls not run are freed with it: a job gone leaves none.
    if (state->job) state->job->RunPostedCall();
    return;
  }
  switch (message) {
    case WM_LBUTTONDOWN: OnLeftButtonDown(window); break;
    case WM_SYSCOMMAND: OnSysCommand(window, *state, wparam); break;
    case WM_DROPFILES: OnDropFiles(window, reinterpret_cast<HDROP>(wparam)); break;
    case WM_COPYDATA: OnCopyData(window, *reinterpret_cast<const COPYDATASTRUCT*>(lparam)); break;
    case WM_CONTEXTMENU: OnContextMenu(window, *state, reinterpret_cast<HWND>(wparam), lparam); break;
    case kStartExtractHereMessage: ExtractNextHere(window, *state); break;
    case kCancelJobMessage:
      if (state->job) CancelJob(window, *state);
      break;
    case WM_CLOSE: OnClose(window, *state); break;
    case WM_COMMAND: OnCommand(window, *state, wparam, lparam); break;
    case WM_TIMER: OnTimer(window, *state, wparam); break;
    case kJobEndedMessage: OnJobEnded(window, *state); break;
    case WM_NCDESTROY: OnNcDestroy(window); break;
    default: break;
  }
}

}  // namespace

bool SendItemsToRunningDialog(const std::vector<std::wstring>& items, DWORD process) {
  wchar_t caption[64] = L"";
  HWND running = nullptr;
  // The main dialog, by its class, its caption and its list.
  while ((running = FindWindowExW(nullptr, running, L"#32770", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(running, &owner);
    if (process != 0 && owner != process) continue;
    GetWindowTextW(running, caption, 64);
    if (std::wstring(caption) == L"QVN Builder v1.00" && GetDlgItem(running, IDC_ITEMS) != nullptr) break;
  }
  if (running == nullptr) return false;
  std::wstring paths;
  for (const std::wstring& item : items) paths += item + L'\0';
  COPYDATASTRUCT data{kAddItemsCopyData, static_cast<DWORD>(paths.size() * sizeof(wchar_t)), paths.data()};
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                             &result) != 0;
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  HandleGuarded(window, [&] { Dispatch(window, message, wparam, lparam); });
  return FALSE;
}

}  // namespace qvn::shell
