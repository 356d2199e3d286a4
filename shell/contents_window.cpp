/*
 * Runs a modal window that reads an archive on a worker thread, lists its records and extracts all
 * or some of them. Opening starts the read; its end is noticed by a posted message or a timer
 * tick, and OnJobEnded then joins the worker, fills the rows and enables the buttons. An extract
 * takes the same path through StartJob and OnJobEnded, one job at a time. The state hangs on the
 * window from WM_INITDIALOG to WM_NCDESTROY and is used on the window's thread; state.job being
 * null is what marks the window idle.
 */
#include "contents_window.h"

#include <commctrl.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "archive_jobs.h"
#include "background_job.h"
#include "contents_rows.h"
#include "platform/file_system.h"
#include "platform/wide_text.h"
#include "problem_box.h"
#include "problem_text.h"
#include "progress_text.h"
#include "resource.h"
#include "shell_services.h"
#include "contents_words.h"
#include "window_words.h"

namespace qvn::shell {
namespace {


enum class JobKind { kRead, kExtract };

struct ContentsState {
  std::string archive;
  std::unique_ptr<BackgroundJob> job;
  JobKind kind = JobKind::kRead;
  std::shared_ptr<ArchiveLook> look;           // the read's result, once joined
  std::shared_ptr<std::string> done_line;      // a successful Extract's line
  ContentsRows rows;
  std::string status;  // the counts line, and where the archive ends
  std::wstring cell;   // the text last handed to the list view
  // Set by a close during a job; OnJobEnded then ends the dialog in place of showing the result.
  bool close_when_done = false;
  POINT smallest{};    // the window's size at the start: no smaller
};

// Null before WM_INITDIALOG has stored the state and after WM_NCDESTROY has freed it.
ContentsState* StateOf(HWND window) { return reinterpret_cast<ContentsState*>(GetWindowLongPtrW(window, DWLP_USER)); }

HWND List(HWND window) { return GetDlgItem(window, IDC_CONTENTS_LIST); }

void SetStatus(HWND window, const std::string& text) {
  SetDlgItemTextW(window, IDC_CONTENTS_STATUS, WideFromUtf8(text).c_str());
}

// Has to be called again whenever the job, the look or the selection changes, since the buttons
// keep no link to them.
void EnableCommands(HWND window, const ContentsState& state) {
  const bool idle = !state.job;
  const bool shown = state.look && state.look->shown;
  EnableWindow(GetDlgItem(window, IDC_CONTENTS_EXTRACT), idle && shown);
  EnableWindow(GetDlgItem(window, IDC_CONTENTS_EXTRACT_TO), idle && shown);
  EnableWindow(GetDlgItem(window, IDC_CONTENTS_EXTRACT_SELECTED),
               idle && shown && ListView_GetSelectedCount(List(window)) > 0);
}

void ShowProgress(HWND window, const ContentsState& state) {
  // Needs a job: callers check state.job or have just set it.
  const JobProgress& progress = state.job->progress();
  if (state.job->cancelling()) {
    SetStatus(window, kCancellingText);
  } else if (state.kind == JobKind::kRead) {
    SetStatus(window, DescribeReadProgress(progress.done(), progress.total()));
  } else {
    SetStatus(window, DescribeExtractProgress(progress.done(), progress.total()));
  }
}

void StartJob(HWND window, ContentsState& state, JobKind kind, BackgroundJob::Work work) {
  // The worker may post its end at once, but the message waits until this handler returns, when
  // job and kind are both set. If no thread can be started, the constructor throws and both stay
  // as they were.
  state.job = std::make_unique<BackgroundJob>(window, std::move(work));
  state.kind = kind;
  HWND focus = GetFocus();
  // The focus moves before the buttons are disabled; a disabled button that kept it would leave
  // the keyboard without a target.
  if (focus != nullptr && GetParent(focus) == window && focus != List(window)) SetFocus(List(window));
  EnableCommands(window, state);
  ShowProgress(window, state);
  SetTimer(window, kJobProgressTimer, kJobProgressEveryMs, nullptr);
}

// The read has ended: the rows of what was read, the counts line, and
// where the archive ends when it is not whole.
void ShowContents(HWND window, ContentsState& state) {
  const ArchiveLook& look = *state.look;
  // An archive that cannot be shown leaves the list empty, and EnableCommands keeps the extract
  // buttons off. One that is merely cut short is shown as far as it was read.
  if (!look.shown) {
    state.status.clear();
    return;
  }
  state.rows.Show(look.index);
  // The rows must be in place first, because a new count makes the list ask for cells. The list
  // stores no text of its own.
  ListView_SetItemCountEx(List(window), static_cast<int>(state.rows.size()), 0);
  const ArchiveIndex& index = *look.index;
  // The second count is the records that are not files: 12 records with 9 files give 3.
  state.status = DescribeContentsCounts(index.files(), index.records() - index.files(), index.file_bytes());
  const std::string ends = DescribeWhereItEnds(look.read, index.records());
  if (!ends.empty()) state.status += "\n" + ends;
}

void OnJobEnded(HWND window, ContentsState& state) {
  // The posted message and a timer tick may both report an end; a report that finds no job does
  // nothing.
  if (!state.job) return;
  KillTimer(window, kJobProgressTimer);
  // Finish joins the worker. Only after it may the look and the done line, which the worker
  // writes, be read.
  const std::string text = state.job->Finish();
  // The job goes before EnableCommands, which takes a null job as idle.
  state.job.reset();
  if (state.kind == JobKind::kRead) ShowContents(window, state);
  // The line stays empty after an extract that failed or was cancelled, and the counts line then
  // comes back.
  const std::string done = state.kind == JobKind::kExtract && state.done_line ? *state.done_line : "";
  state.done_line.reset();
  SetStatus(window, done.empty() ? state.status : done);
  EnableCommands(window, state);
  // The person has asked to leave, so the problem text is dropped.
  if (state.close_when_done) {
    EndDialog(window, 0);
    return;
  }
  ShowProblems(window, text);
}

// A tick of the progress timer: the progress shown, or the job's end
// noticed when its message was lost.
void OnTimer(HWND window, ContentsState& state, WPARAM timer) {
  // KillTimer does not remove a tick already in the queue, so one can arrive with no job left.
  if (timer != kJobProgressTimer || !state.job) return;
  if (state.job->ended()) {
    OnJobEnded(window, state);
  } else {
    ShowProgress(window, state);
  }
}

// The stored names of the selected rows, each as the member that selects exactly it.
std::vector<std::string> SelectedMembers(HWND window, const ContentsState& state) {
  std::vector<std::string> members;
  HWND list = List(window);
  // The search starts after row -1. With rows 2 and 5 selected it returns 2, then 5, then -1,
  // which ends the loop.
  for (int row = ListView_GetNextItem(list, -1, LVNI_SELECTED); row >= 0;
       row = ListView_GetNextItem(list, row, LVNI_SELECTED)) {
    // A row number is a place in the current sort order, so it goes through IdAt to reach the
    // entry. ExactMember keeps a wildcard in the name from selecting other records.
    members.push_back(ExactMember(state.rows.index()->Path(state.rows.IdAt(static_cast<std::size_t>(row)))));
  }
  return members;
}

void RunExtract(HWND window, ContentsState& state, std::string folder, bool create_folder,
                std::vector<std::string> members) {
  ExtractCommand command;
  command.archive = state.archive;
  command.folder = std::move(folder);
  command.create_folder = create_folder;
  command.members = std::move(members);
  command.asking = window;
  // Each extract gets a fresh string, shared with the worker; the window keeps its own reference
  // to read after the join.
  state.done_line = std::make_shared<std::string>();
  command.done_line = state.done_line;
  StartJob(window, state, JobKind::kExtract, ExtractJob(std::move(command)));
}

void OnCommand(HWND window, ContentsState& state, WPARAM wparam) {
  if (HIWORD(wparam) != BN_CLICKED) return;
  const WORD id = LOWORD(wparam);
  // Escape arrives here as well as the Close button: its high word is 0, which equals BN_CLICKED.
  // Sending WM_CLOSE leaves it to OnClose whether a job must stop first.
  if (id == IDCANCEL) {
    SendMessageW(window, WM_CLOSE, 0, 0);
    return;
  }
  // The job is tested first, so this line does not look at the worker's result while a read is
  // still filling it.
  if (state.job || !state.look || !state.look->shown) return;
  switch (id) {
    case IDC_CONTENTS_EXTRACT: RunExtract(window, state, HostParentFolder(state.archive), false, {}); break;
    case IDC_CONTENTS_EXTRACT_TO:
      if (std::string folder = Services().choose_folder(window); !folder.empty()) {
        RunExtract(window, state, std::move(folder), true, {});
      }
      break;
    case IDC_CONTENTS_EXTRACT_SELECTED:
      // An empty list must not go on, since ExtractJob takes it to mean every member.
      if (std::vector<std::string> members = SelectedMembers(window, state); !members.empty()) {
        RunExtract(window, state, HostParentFolder(state.archive), false, std::move(members));
      }
      break;
    default: break;
  }
}

// The list view asks for a cell's text: made now, kept until the next ask.
void OnGetDisplayInfo(ContentsState& state, NMLVDISPINFOW& info) {
  // The list also asks for things other than text, which are left unanswered, and a row beyond the
  // end must not reach Text.
  if ((info.item.mask & LVIF_TEXT) == 0 || info.item.iItem < 0 ||
      static_cast<std::size_t>(info.item.iItem) >= state.rows.size()) {
    return;
  }
  const auto column = static_cast<ContentsColumn>(info.item.iSubItem);
  state.cell = WideFromUtf8(state.rows.Text(static_cast<std::size_t>(info.item.iItem), column));
  // Copies into the list's own buffer, cutting the text to cchTextMax - 1 units and a NUL.
  lstrcpynW(info.item.pszText, state.cell.c_str(), info.item.cchTextMax);
}

// The header shows which column sorts the rows, and which way.
void MarkSortedColumn(HWND list, const ContentsRows& rows) {
  HWND header = ListView_GetHeader(list);
  for (int column = 0; column < Header_GetItemCount(header); ++column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    // The present format is read first, so that changing the arrows keeps the other bits, such as
    // the right alignment of Size.
    SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (column == static_cast<int>(rows.sorted_by())) item.fmt |= rows.descending() ? HDF_SORTDOWN : HDF_SORTUP;
    SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  }
}

void OnNotify(HWND window, ContentsState& state, NMHDR& header) {
  if (header.idFrom != IDC_CONTENTS_LIST) return;
  switch (header.code) {
    case LVN_GETDISPINFOW: OnGetDisplayInfo(state, reinterpret_cast<NMLVDISPINFOW&>(header)); break;
    case LVN_COLUMNCLICK: {
      if (state.job) break;
      const auto column = static_cast<ContentsColumn>(reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
      // The selection is of rows, which move: it goes with the sort.
      ListView_SetItemState(List(window), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      // The sort comes before the marking, which reads the new column and direction, and before
      // the redraw, which makes the list ask again for the visible cells.
      state.rows.SortBy(column);
      MarkSortedColumn(List(window), state.rows);
      InvalidateRect(List(window), nullptr, FALSE);
      break;
    }
    // A list that holds no items itself reports a change over a range of rows with
    // LVN_ODSTATECHANGED, so both codes are needed to follow the selection.
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED: EnableCommands(window, state); break;
    default: break;
  }
}

// The list fills the window; the counts line and the buttons stay at the bottom.
void LayOut(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  RECT units{4, 15, 60, 20};  // margin, button height, button width, the counts' two lines
  // MapDialogRect scales left and right by the horizontal dialog unit, top and bottom by the
  // vertical one, which is why the heights sit in top and bottom.
  MapDialogRect(window, &units);
  const int margin = units.left, button_height = units.top, line = units.bottom;
  const int width = client.right - 2 * margin;
  const int buttons_top = client.bottom - margin - button_height;
  const int status_top = buttons_top - margin - line;
  HDWP moves = BeginDeferWindowPos(6);
  const auto place = [&moves, window](int id, int x, int y, int w, int h) {
    // Each call may return a new handle, which must replace the old one. Null means the batch has
    // failed; the remaining moves and the final EndDeferWindowPos are then skipped.
    if (moves != nullptr) moves = DeferWindowPos(moves, GetDlgItem(window, id), nullptr, x, y, w, h, SWP_NOZORDER);
  };
  place(IDC_CONTENTS_LIST, margin, margin, width, status_top - 2 * margin);
  place(IDC_CONTENTS_STATUS, margin, status_top, width, line);
  int x = margin;
  for (int id : {IDC_CONTENTS_EXTRACT, IDC_CONTENTS_EXTRACT_TO, IDC_CONTENTS_EXTRACT_SELECTED}) {
    RECT rect;
    // These are screen coordinates, so only their difference, the button's present width, is used.
    GetWindowRect(GetDlgItem(window, id), &rect);
    place(id, x, buttons_top, rect.right - rect.left, button_height);
    x += rect.right - rect.left + margin;
  }
  RECT close;
  GetWindowRect(GetDlgItem(window, IDCANCEL), &close);
  place(IDCANCEL, client.right - margin - (close.right - close.left), buttons_top, close.right - close.left,
        button_height);
  if (moves != nullptr) EndDeferWindowPos(moves);
}

void OnInitDialog(HWND window, const std::string& archive) {
  auto state = std::make_unique<ContentsState>();
  state->archive = archive;
  ContentsState& kept = *state;
  // From here the window owns the state, and WM_NCDESTROY deletes it. The reference above is taken
  // first because release() empties the pointer.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(state.release()));
  SetWindowTextW(window, WideFromUtf8(ContentsTitle(archive)).c_str());
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  if (HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_ARCHIVE))) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }

  HWND list = List(window);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  RECT widths{150, 55, 45, 65};
  MapDialogRect(window, &widths);
  const struct {
    const wchar_t* title;
    int width;
    int format;
  } columns[] = {{L"Name", widths.left, LVCFMT_LEFT}, {L"Kind", widths.top, LVCFMT_LEFT},
                 {L"Size", widths.right, LVCFMT_RIGHT}, {L"Modified", widths.bottom, LVCFMT_LEFT}};
  // The column numbers must follow the order of ContentsColumn: clicks and cell requests cast
  // iSubItem straight to it.
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(columns[i].title);
    column.cx = columns[i].width;
    column.fmt = columns[i].format;
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }

  RECT frame;
  GetWindowRect(window, &frame);
  // Taken before the person can resize, then returned for WM_GETMINMAXINFO as the smallest
  // tracking size.
  kept.smallest = {frame.right - frame.left, frame.bottom - frame.top};
  LayOut(window);

  // Shared with the worker, which fills it while the window keeps it for ShowContents.
  kept.look = std::make_shared<ArchiveLook>();
  StartJob(window, kept, JobKind::kRead, LookInsideJob(archive, kept.look));
  ShowWindow(window, SW_SHOWNORMAL);
}

void OnClose(HWND window, ContentsState& state) {
  if (!state.job) {
    EndDialog(window, 0);
    return;
  }
  // The window does not close yet: the worker stops at its next block or record, and OnJobEnded
  // ends the dialog. Waiting here would stall the message loop.
  state.close_when_done = true;
  state.job->Cancel();
  ShowProgress(window, state);
}

void Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Here lparam is the address of the string given to RunContentsWindow, which stays valid
    // because the modal call has not returned.
    OnInitDialog(window, *reinterpret_cast<const std::string*>(lparam));
    return;
  }
  ContentsState* state = StateOf(window);
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_INITDIALOG, and there is no
  // state for them yet.
  if (state == nullptr) return;
  if (message == kJobCallMessage) {
    // The job's calls not run are freed with it: a job gone leaves none.
    if (state->job) state->job->RunPostedCall();
    // Returns without touching the job again, since the call just run may have ended it.
    return;
  }
  switch (message) {
    case WM_COMMAND: OnCommand(window, *state, wparam); break;
    case WM_NOTIFY: OnNotify(window, *state, *reinterpret_cast<NMHDR*>(lparam)); break;
    case WM_SIZE: LayOut(window); break;
    case WM_GETMINMAXINFO: reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = state->smallest; break;
    case WM_CLOSE: OnClose(window, *state); break;
    case WM_TIMER: OnTimer(window, *state, wparam); break;
    case kJobEndedMessage: OnJobEnded(window, *state); break;
    // Unlike a close, this leaves close_when_done alone, so the window stays open once the job has
    // stopped.
    case kCancelJobMessage:
      if (state->job) {
        state->job->Cancel();
        ShowProgress(window, *state);
      }
      break;
    case WM_NCDESTROY:
      // This also destroys a job still held, which cancels it and waits for its worker.
      delete state;
      SetWindowLongPtrW(window, DWLP_USER, 0);
      break;
    default: break;
  }
}

}  // namespace

INT_PTR CALLBACK ContentsDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  HandleGuarded(window, [&] { Dispatch(window, message, wparam, lparam); });
  // TRUE for WM_INITDIALOG: the focus goes to the list. The list view's
  // cells are answered in the notification itself; nothing else here
  // needs a result of its own.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

void RunContentsWindow(HWND owner, const std::string& archive) {
  // Returns only after EndDialog, so the address of the archive's path can be passed without a
  // copy.
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONTENTS), owner, ContentsDialogProc,
                  reinterpret_cast<LPARAM>(&archive));
}

}  // namespace qvn::shell
