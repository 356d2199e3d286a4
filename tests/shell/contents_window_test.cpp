// The contents window, created from the real template with the real
// ContentsDialogProc under Wine and Xvfb: its virtual rows over the
// archive's index, the counts line, sorting, selection, Extract To and
// Extract Selected, the question before a file is replaced (in the main
// dialog's Extract too), and a cut archive. The folder chooser and the
// boxes are answered by the test.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "contents_window.h"
#include "main_dialog.h"
#include "pack/packer.h"
#include "platform/wide_text.h"
#include "resource.h"
#include "shell_services.h"
#include "test_support.h"

namespace qvn::shell {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// Runs the message loop until `done` holds; false when it still does not after a long while.
bool PumpUntil(const std::function<bool()>& done) {
  // The deadline turns a job that never ends into a failed test after 20 seconds instead of a test
  // run that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is asked before the queue is touched, so one that already holds returns true
  // without dispatching a single message.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    // A null window takes the messages of every window on this thread, so the dialog, its controls
    // and any second dialog are all served.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The queue is empty here, so the thread sleeps until new input comes, but for 10 ms at most:
    // a condition that changes without a message is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// SetUp puts recorded, scripted answers in place of the process-wide services and writes one
// archive of four records. A test sets its answers, calls Open, which waits for the archive to be
// read, then drives the window with messages and reads the result back from its controls, `boxes`
// and `questions`. Open must come before Click, Cell, Select and the other helpers, since they use
// the handles it stores.
class ContentsWindow : public testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    // The copy is taken before the first replacement. Services() is shared by the whole process,
    // so without it the lambdas below, which hold `this`, would outlive the fixture.
    saved_ = Services();
    Services().message_box = [this](HWND, const std::string& text, const char*, UINT) {
      boxes.push_back(text);
      return IDOK;
    };
    // The answer is read when the chooser is called, not when it is installed, so a test can
    // change `folder_answer` between two clicks.
    Services().choose_folder = [this](HWND) { return folder_answer; };
    Services().ask_replace = [this](HWND, const std::string& text) {
      questions.push_back(text);
      return replace_answer;
    };
    // docs/, docs/big.txt (10 bytes), docs/a.txt (1), zeta.txt (3), in this order.
    test::MakeFolder(scratch / "src/docs");
    WriteWholeFile(scratch / "src/docs/big.txt", "0123456789");
    WriteWholeFile(scratch / "src/docs/a.txt", "a");
    WriteWholeFile(scratch / "src/zeta.txt", "zzz");
    test::MakeFolder(scratch / "there");
    archive = scratch / "there/a.qvn";
    // The archive is assembled record by record instead of being packed, which fixes the order of
    // its rows. That order is deliberately unsorted (big.txt before a.txt), so showing archive
    // order and showing sorted order give different lists.
    WriteWholeFile(archive, test::GzipWithZlib(test::FolderRecord("docs") + test::FileRecord("docs\\big.txt", "0123456789") +
                                               test::FileRecord("docs\\a.txt", "a") +
                                               test::FileRecord("zeta.txt", "zzz") + "e"));
  }

  void TearDown() override {
    // The window goes first, while the test's answers are still installed. It is null when a test
    // never called Open.
    if (window != nullptr) DestroyWindow(window);
    Services() = saved_;
  }

  // Opens the window on `path` and waits until its read has ended.
  void Open(const std::string& path) {
    // The path travels as the address of the caller's string. That is enough because WM_INITDIALOG
    // is handled before CreateDialogParamW returns, while `path` is still alive.
    window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_CONTENTS), nullptr,
                                ContentsDialogProc, reinterpret_cast<LPARAM>(&path));
    ASSERT_NE(window, nullptr);
    list = GetDlgItem(window, IDC_CONTENTS_LIST);
    // The read runs while messages are pumped, so the rows and the status line are final only
    // after this wait.
    ASSERT_TRUE(PumpUntil([this] { return IsWindowEnabled(GetDlgItem(window, IDCANCEL)) && !Busy(); }));
  }

  // A job runs while Close is the only command and the line shows progress.
  bool Busy() {
    const std::string line = Line();
    // rfind with position 0 can match only at the start, so each test is a prefix test. The
    // finished line "Extracted 1 file..." does not count as busy, because it parts from
    // "Extracting" after "Extract".
    return line.rfind("Reading", 0) == 0 || line.rfind("Extracting", 0) == 0 || line.rfind("Cancelling", 0) == 0;
  }

  void Click(int id) {
    // The command is sent straight to the dialog, so a disabled button would not stop it; tests
    // check the enabled state separately. SendMessageW returns after the handler has run, and the
    // wait below relies on the line showing progress by then if a job was started.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    ASSERT_TRUE(PumpUntil([this] { return !Busy(); }));
  }

  std::string Line() {
    wchar_t text[512] = L"";
    // The buffer holds 511 characters and the terminator; a longer line would arrive cut. It
    // starts empty, so a failed read gives an empty string.
    GetDlgItemTextW(window, IDC_CONTENTS_STATUS, text, 512);
    return Utf8FromWide(text);
  }

  std::string Title() {
    wchar_t text[256] = L"";
    GetWindowTextW(window, text, 256);
    return Utf8FromWide(text);
  }

  std::string Cell(int row, int column) {
    wchar_t text[512] = L"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    // A list with LVS_OWNERDATA stores no text of its own: it asks its parent for each cell.
    // Reading a cell here therefore runs the dialog's own code for that row and column.
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return Utf8FromWide(text);
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // Rows are read from top to bottom as displayed, so the result shows the current sort order
    // and not the archive's.
    for (int row = 0; row < count; ++row) names.push_back(Cell(row, 0));
    return names;
  }

  // A click on a column's header, as the list view tells its parent.
  void ClickColumn(int column) {
    NMLISTVIEW click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = IDC_CONTENTS_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    // A header click belongs to no row, which the list view reports as item -1; the column is in
    // iSubItem.
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(window, WM_NOTIFY, IDC_CONTENTS_LIST, reinterpret_cast<LPARAM>(&click));
  }

  void Select(int row) {
    LVITEMW state{};
    // The mask limits the change to the selected bit, so focus and other state bits of the row
    // stay as they are.
    state.stateMask = state.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }

  ScratchFolder scratch;
  std::string archive;
  HWND window = nullptr;
  HWND list = nullptr;
  std::vector<std::string> boxes;
  std::vector<std::string> questions;
  // Empty stands for a cancelled chooser, so a test that sets nothing extracts nowhere through
  // Extract To.
  std::string folder_answer;
  // Keeping is the default, so a file already there survives unless a test chooses otherwise.
  ReplaceChoice replace_answer = ReplaceChoice::kKeep;

 private:
  ShellServices saved_;
};

TEST_F(ContentsWindow, ShowsEachRecordItsKindAndSizeAndTheCounts) {
  Open(archive);
  EXPECT_EQ(Title(), "a.qvn \u2014 QVN Builder");
  // Masking both bits and comparing with both demands that each is set; a plain truth test would
  // pass with one of them.
  EXPECT_EQ(GetWindowLongPtrW(list, GWL_STYLE) & (LVS_OWNERDATA | LVS_REPORT), LVS_OWNERDATA | LVS_REPORT);
  EXPECT_EQ(Names(), (std::vector<std::string>{"docs", "docs\\big.txt", "docs\\a.txt", "zeta.txt"}));
  EXPECT_EQ(Cell(0, 1), "Folder");
  EXPECT_EQ(Cell(1, 1), "File");
  EXPECT_EQ(Cell(0, 2), "");
  EXPECT_EQ(Cell(1, 2), "10 B");
  EXPECT_EQ(Cell(1, 3), "") << "the archive keeps no dates";
  // The total is the sum of the three file sizes, 10 + 1 + 3; the folder adds to its own count but
  // no bytes.
  EXPECT_EQ(Line(), "3 files and 1 folder, 14 B in all");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_CONTENTS_EXTRACT_SELECTED))) << "nothing selected";
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ContentsWindow, AnArchiveThatKeepsDatesShowsThem) {
  PackOptions options;
  // With this option the packed record carries a modification time, which fills the fourth column
  // that stays empty for the fixture's archive.
  options.attributes = true;
  const std::string dated = scratch / "there/dated.qvn";
  ASSERT_TRUE(PackItems({scratch / "src/zeta.txt"}, dated, options).written);
  Open(dated);
  ASSERT_EQ(Names(), std::vector<std::string>{"zeta.txt"});
  const std::string modified = Cell(0, 3);
  // Ten characters of date, a space and five of time make 16, which puts the first hyphen at index
  // 4 and the colon at 13. Only the shape is checked, since the file was written moments ago.
  ASSERT_EQ(modified.size(), 16u) << modified;  // YYYY-MM-DD HH:MM, local time
  EXPECT_EQ(modified.substr(0, 2), "20");
  EXPECT_EQ(modified[4], '-');
  EXPECT_EQ(modified[13], ':');
}

TEST_F(ContentsWindow, AColumnClickSortsAndASecondOneTurnsTheOrder) {
  Open(archive);
  // The rows depend on one another, because all clicks go to the same window: a repeated column
  // reverses the order, and a new column starts ascending again. By size that gives the folder,
  // then 1, 3 and 10 bytes.
  const struct {
    int column;
    std::vector<std::string> names;
  } clicks[] = {
      {0, {"docs", "docs\\a.txt", "docs\\big.txt", "zeta.txt"}},  // a folder just before what it holds
      {0, {"zeta.txt", "docs\\big.txt", "docs\\a.txt", "docs"}},
      {2, {"docs", "docs\\a.txt", "zeta.txt", "docs\\big.txt"}},
      {2, {"docs\\big.txt", "zeta.txt", "docs\\a.txt", "docs"}},
      {1, {"docs", "docs\\a.txt", "docs\\big.txt", "zeta.txt"}},  // folders first, then by name
  };
  for (const auto& click : clicks) {
    ClickColumn(click.column);
    EXPECT_EQ(Names(), click.names) << "column " << click.column;
  }
}

TEST_F(ContentsWindow, ExtractSelectedTakesOnlyTheSelectedRowsAndExtractToMakesTheFolder) {
  Open(archive);
  Select(2);  // docs\a.txt
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_CONTENTS_EXTRACT_SELECTED)));
  Click(IDC_CONTENTS_EXTRACT_SELECTED);
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(test::ListTree(scratch / "there"), (std::vector<std::string>{"a.qvn", "docs/", "docs/a.txt"}));
  // One selected row gives a file and a folder, since docs has to be made to hold a.txt.
  EXPECT_EQ(Line(), "Extracted 1 file and 1 folder into " + (scratch / "there"));

  folder_answer = "";  // the chooser cancelled: nothing happens
  Click(IDC_CONTENTS_EXTRACT_TO);
  // Neither `new` nor `deeper` exists yet, so the extraction has to make both levels.
  folder_answer = scratch / "new/deeper";
  Click(IDC_CONTENTS_EXTRACT_TO);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_EQ(test::ListTree(scratch / "new"),
            (std::vector<std::string>{"deeper/", "deeper/docs/", "deeper/docs/a.txt", "deeper/docs/big.txt",
                                      "deeper/zeta.txt"}));
  EXPECT_EQ(ReadWholeFile(scratch / "new/deeper/docs/big.txt"), "0123456789");
}

TEST_F(ContentsWindow, AnExistingFileIsReplacedOnlyWithThePersonsWord) {
  Open(archive);
  // Two files stand in the way, big.txt and zeta.txt. An answer for one file is asked twice, while
  // an answer for all, or a cancel, settles both with one question.
  const struct {
    ReplaceChoice answer;
    std::size_t questions;  // asked of the two existing files
    const char* big;        // docs\big.txt afterwards
    const char* zeta;
  } cases[] = {
      {ReplaceChoice::kKeep, 2, "old", "old"},
      {ReplaceChoice::kReplace, 2, "0123456789", "zzz"},
      {ReplaceChoice::kKeepAll, 1, "old", "old"},
      {ReplaceChoice::kReplaceAll, 1, "0123456789", "zzz"},
      {ReplaceChoice::kCancel, 1, "old", "old"},
  };
  for (const auto& c : cases) {
    // Each case starts from the same state, as a replacing case before it leaves the archive's
    // contents behind. a.txt is removed so that it comes out without a question; on the first pass
    // it is not there and the failed removal does not matter.
    test::MakeFolder(scratch / "there/docs");
    WriteWholeFile(scratch / "there/docs/big.txt", "old");
    WriteWholeFile(scratch / "there/zeta.txt", "old");
    std::remove((scratch / "there/docs/a.txt").c_str());
    questions.clear();
    boxes.clear();
    replace_answer = c.answer;
    Click(IDC_CONTENTS_EXTRACT);
    EXPECT_EQ(questions.size(), c.questions) << static_cast<int>(c.answer);
    EXPECT_EQ(ReadWholeFile(scratch / "there/docs/big.txt"), c.big) << static_cast<int>(c.answer);
    EXPECT_EQ(ReadWholeFile(scratch / "there/zeta.txt"), c.zeta) << static_cast<int>(c.answer);
    // Cancel asks no more and keeps both; the run may have read all by then.
    if (c.answer != ReplaceChoice::kCancel) {
      EXPECT_TRUE(boxes.empty()) << "a kept file is no problem: " << boxes.front();
      EXPECT_EQ(ReadWholeFile(scratch / "there/docs/a.txt"), "a");
    }
  }
  // The writers ask one at a time, in either order.
  ASSERT_FALSE(questions.empty());
  // These are the questions of the last case. Only the common end of the name is matched, since
  // big.txt or zeta.txt may be asked about first.
  EXPECT_NE(questions[0].find(".txt already exists.\nDo you want to replace it"), std::string::npos) << questions[0];
}

TEST_F(ContentsWindow, ACutArchiveShowsWhatWasReadAndWhereItEnds) {
  const std::string whole = ReadWholeFile(archive);
  const std::string stream = test::GunzipWithZlib(whole);
  // Cut inside big.txt's data: docs and big.txt (cut short) are shown.
  const std::string cut = scratch / "there/cut.qvn";
  // The record stream is cut after four of big.txt's ten bytes and compressed anew, so the gzip
  // layer is whole and only the records end early. The counts line still says 10 B, the size the
  // record announces.
  WriteWholeFile(cut, test::GzipWithZlib(stream.substr(0, stream.find("0123") + 4)));
  Open(cut);
  EXPECT_EQ(Names(), (std::vector<std::string>{"docs", "docs\\big.txt"}));
  EXPECT_EQ(Cell(1, 1), "File, cut short");
  const std::string line = Line();
  EXPECT_EQ(line.rfind("1 file and 1 folder, 10 B in all\nThe archive is not whole (shown up to record 2)", 0), 0u)
      << line;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_CONTENTS_EXTRACT))) << "what was read can be extracted";
  // Open overwrites `window` and TearDown destroys only the last one, so the first window has to
  // be closed here.
  DestroyWindow(window);

  WriteWholeFile(scratch / "there/none.qvn", "no archive at all");
  window = nullptr;
  boxes.clear();
  Open(scratch / "there/none.qvn");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cannot be shown"), std::string::npos) << boxes[0];
  EXPECT_TRUE(Names().empty());
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_CONTENTS_EXTRACT)));
}

TEST_F(ContentsWindow, TheMainDialogsExtractAsksTooAndOpensTheWindowFromItsMenu) {
  // zeta.txt is the only file in the way, so exactly one question is expected and the docs files
  // come out unasked.
  WriteWholeFile(scratch / "there/zeta.txt", "old");
  Services().choose_archive_to_open = [this](HWND, HINSTANCE, const char*, const char*) { return archive; };
  std::vector<std::string> opened;
  Services().open_contents = [&opened](HWND, const std::string& path) { opened.push_back(path); };
  HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXTRACT, BN_CLICKED), 0);
  // The main dialog keeps Pack disabled while a job runs, so its return marks the end of the
  // extraction.
  ASSERT_TRUE(PumpUntil([dialog] { return IsWindowEnabled(GetDlgItem(dialog, IDC_PACK)) != FALSE; }));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(ReadWholeFile(scratch / "there/zeta.txt"), "old") << "kept, the fixture's answer";
  EXPECT_EQ(ReadWholeFile(scratch / "there/docs/big.txt"), "0123456789");
  EXPECT_TRUE(opened.empty()) << "Extract itself extracts";

  // The menu command uses the same chooser answer but hands the path to open_contents, which the
  // test records instead of showing a second window.
  SendMessageW(dialog, WM_SYSCOMMAND, IDM_OPEN_ARCHIVE, 0);
  EXPECT_EQ(opened, std::vector<std::string>{archive});
  DestroyWindow(dialog);
}

}  // namespace
}  // namespace qvn::shell
