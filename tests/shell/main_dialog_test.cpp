// The main dialog, created from the real template with the real
// MainDialogProc and driven with messages, under Wine and Xvfb. The
// choosers and message boxes are answered by the test; a job runs on the
// dialog's worker thread, with the real engine or with a stand-in that
// blocks until the test lets it go.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "blocking_engine.h"
#include "choosers.h"
#include "command_line.h"
#include "extract/extractor.h"
#include "main_dialog.h"
#include "pack/packer.h"
#include "platform/wide_text.h"
#include "progress_text.h"
#include "qvn_version.h"
#include "report.h"
#include "report_text.h"
#include "resource.h"
#include "shell_services.h"
#include "test_support.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

using test::BlockingEngine;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// One message box as the dialog asked for it, kept so that a test can check afterwards what the
// person would have seen.
struct Box {
  std::string text;
  std::string caption;
  // The MB_ flags; they tell a yes/no question from a plain warning or an information box.
  UINT type;
};

// SetUp replaces the choosers, the message box and the popup menu with answers taken from the
// members, then opens a dialog. A test sets those members, sends messages as a person's input
// would cause them, pumps until a job has ended, and checks the controls and what the lambdas
// recorded. The engine is the real one unless a test replaces it too.
class MainDialog : public testing::Test {
 protected:
  void SetUp() override {
    // Services() is shared by the whole process, so the originals are copied before the first
    // replacement and put back in TearDown.
    saved_ = Services();
    Services().choose_archive_to_save = [this](HWND, HINSTANCE, const char* title, const char* filter) {
      chooser_titles.push_back(title);
      // The filter is a list of strings with nulls between them, so a string comparison would stop
      // after "QVN Files". The 17 bytes are 9 + 1 for the name, 5 + 1 for the pattern and the
      // final null.
      EXPECT_EQ(std::memcmp(filter, "QVN Files\0*.qvn\0", 17), 0);
      ++save_calls;
      return save_answer;
    };
    Services().choose_archive_to_open = [this](HWND, HINSTANCE, const char* title, const char*) {
      chooser_titles.push_back(title);
      ++open_calls;
      return open_answer;
    };
    Services().message_box = [this](HWND, const std::string& text, const char* caption, UINT type) {
      boxes.push_back({text, caption, type});
      return box_answer;
    };
    // The menu is read instead of shown, because a real popup would wait for a click. The value
    // returned stands for the command chosen.
    Services().popup_menu = [this](HWND, HMENU menu, POINT) {
      // The entry is added before the loop, so even a menu without items counts as shown and
      // back() has something to refer to.
      menus.emplace_back();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = L"";
        GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        const bool enabled = (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) == 0;
        menus.back().push_back(Utf8FromWide(text) + (enabled ? "" : " (greyed)"));
      }
      return menu_answer;
    };
    // The dialog is opened last, so that whatever it calls from its first message on already meets
    // the test's answers.
    OpenDialog(nullptr);
  }

  void TearDown() override {
    // The dialog is destroyed while the test's answers are still in place; the real choosers and
    // boxes come back only afterwards.
    DestroyWindow(dialog);
    Services() = saved_;
  }

  // A fresh dialog in place of the one the fixture opened, a Unicode window
  // as the program's, with `start` as its init parameter.
  void OpenDialog(const DialogStart* start = nullptr) {
    // A test may open several dialogs in turn. Destroying the previous one here leaves one for
    // TearDown.
    if (dialog != nullptr) DestroyWindow(dialog);
    // The init parameter is a pointer, so the caller's DialogStart must be alive during this call;
    // null opens the dialog without any start items.
    dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc,
                                reinterpret_cast<LPARAM>(start));
    ASSERT_NE(dialog, nullptr);
    // The list belongs to the dialog just created, so a handle kept from the previous one would be
    // dead.
    list = GetDlgItem(dialog, IDC_ITEMS);
  }

  // Runs the message loop, as the modal loop would, until `done` holds;
  // false when it still does not after a long while.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG msg;
      // A null window takes every message of this thread, timer messages among them, so progress
      // shown by the dialog's timer moves on as well.
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      // The 10 ms limit lets `done` be asked again even when no message arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
  }

  // The disabled Pack button is taken as the sign of a job, so every wait in these tests depends
  // on the dialog disabling it for as long as the worker runs.
  bool JobRunning() { return !IsWindowEnabled(GetDlgItem(dialog, IDC_PACK)); }

  // Clicks `id` and, when that started a job, waits until it has ended.
  void ClickAndWait(int id) {
    Click(id);
    // Click returns after the handler has run, so a started job has already disabled Pack. When
    // the command started none, as with a cancelled chooser, the wait ends at its first check.
    ASSERT_TRUE(PumpUntil([this] { return !JobRunning(); }));
  }

  // The hint line's text, in UTF-8.
  std::string Hint() {
    wchar_t text[256];
    GetDlgItemTextW(dialog, IDC_HINT, text, 256);
    return Utf8FromWide(text);
  }

  // Drops `paths` (UTF-8) on the dialog as the shell would, in one HDROP of
  // wide text.
  void Drop(const std::vector<std::string>& paths) {
    // The names follow one another, each with its null, and one more null ends the list. "C:\a"
    // and "C:\b" take 5 + 5 + 1 = 11 wide characters.
    std::wstring names;
    for (const std::string& path : paths) names += WideFromUtf8(path) + L'\0';
    names.push_back(L'\0');
    // GHND gives movable, zeroed memory, so the header fields not set below, such as the drop
    // point, are zero. By the shell's convention the receiver of WM_DROPFILES releases the block,
    // which is why it is not freed here.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset is counted in bytes from the start of the header; the names begin directly behind
    // it. fWide tells the reader that they are UTF-16.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // Sent where a drop lands: on the list box, which hands it to the dialog.
    SendMessageW(list, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }

  // The rows as the list shows them, in UTF-8.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra character;
      // the resize to the returned length drops it again.
      std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
                       L'\0');
      row.resize(static_cast<std::size_t>(
          SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()))));
      rows.push_back(Utf8FromWide(row));
    }
    return rows;
  }

  // LB_ERR is returned when no row is selected.
  LRESULT Selection() { return SendMessageA(list, LB_GETCURSEL, 0, 0); }

  void Click(int id) {
    // The command goes to the dialog itself, not through the button, so it arrives even when the
    // button is disabled. Tests use this to check that the handler refuses a command during a job.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  // A key pressed while the list has the focus, through the dialog manager.
  void PressKey(UINT message, WPARAM key, LPARAM flags = 0) {
    SetFocus(list);
    MSG msg{};
    msg.hwnd = list;
    msg.message = message;
    msg.wParam = key;
    msg.lParam = flags;
    // The dialog manager turns the key into what it means in a dialog: Enter into the default
    // button, Escape into a cancel command, Alt with a letter into the control with that mnemonic.
    // Other keys are passed on to the list.
    IsDialogMessageA(dialog, &msg);
  }

  HWND dialog = nullptr;
  HWND list = nullptr;
  std::string save_answer;
  std::string open_answer;
  // A test about replacing an archive sets this to IDYES or IDNO, the answers a yes/no box can
  // give.
  int box_answer = IDOK;
  int save_calls = 0;
  int open_calls = 0;
  std::vector<std::string> chooser_titles;
  std::vector<Box> boxes;
  // Each context menu shown: its items' texts, " (greyed)" after a greyed one.
  std::vector<std::vector<std::string>> menus;
  // Zero stands for a menu closed without a choice.
  UINT menu_answer = 0;

 private:
  ShellServices saved_;
};

TEST_F(MainDialog, TemplateHoldsTheControlsInOrder) {
  char caption[64];
  GetWindowTextA(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "QVN Builder v1.00");
  const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  // Only the list box accepts files, checked further down; the dialog around it must not, so a
  // drop beside the list is refused.
  EXPECT_FALSE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

  struct Control {
    int id;
    std::string text;
  };
  std::vector<Control> controls;
  // The first child and then each next window follow the order in which the template creates its
  // controls, which is also the order of the Tab key.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char text[128];
    GetWindowTextA(child, text, sizeof text);
    controls.push_back({GetDlgCtrlID(child), text});
  }
  // This check is fatal because the lines after it index five controls.
  ASSERT_EQ(controls.size(), 5u);
  const int ids[] = {IDC_PACK, IDC_CANCEL, IDC_ITEMS, IDC_HINT, IDC_EXTRACT};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(controls[i].id, ids[i]);
  EXPECT_EQ(controls[0].text, "&Pack");
  EXPECT_EQ(controls[1].text, "&Cancel");
  // The doubled ampersand is the raw window text; a static control draws it as a single one.
  EXPECT_EQ(controls[3].text, "Drag && Drop your file(s) or folder(s) into the list box");
  EXPECT_EQ(controls[4].text, "&Extract");
  EXPECT_TRUE(GetWindowLongPtrA(list, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // The answer packs two values: the default button's id in the low word, and in the high word the
  // mark that there is a default button.
  EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_PACK, DC_HASDEFID));
}

TEST_F(MainDialog, WindowMenuEndsWithAbout) {
  HMENU menu = GetSystemMenu(dialog, FALSE);
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT id = GetMenuItemID(menu, i);
    // Wine adds "About Wine" and a separator of its own; Windows has neither.
    constexpr UINT kWineAbout = 0xF141;
    if (id == kWineAbout) {
      // Wine's separator stands just before its own item, so it is already in the list and has to
      // be taken out again.
      ids.pop_back();
      continue;
    }
    ids.push_back(id);
  }
  // The zeros are separators, which have no command id.
  EXPECT_EQ(ids, (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE, 0, IDM_OPEN_ARCHIVE, IDM_ABOUT}));
  char text[64];
  GetMenuStringA(menu, IDM_ABOUT, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "About Program...");
  GetMenuStringA(menu, IDM_OPEN_ARCHIVE, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Open Archive...");
}

TEST_F(MainDialog, AboutShowsTheAboutText) {
  // The system uses the low four bits of its own WM_SYSCOMMAND values, so handlers often mask them
  // off. A masked comparison could take this neighbouring id for About.
  SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUT + 1, 0);
  EXPECT_TRUE(boxes.empty()) << "the id is compared whole";
  SendMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "QVN Builder");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
  EXPECT_EQ(boxes[0].text.rfind("QVN Builder " QVN_VERSION "\r\n", 0), 0u);
  EXPECT_NE(boxes[0].text.find("MIT License"), std::string::npos);
  EXPECT_LE(boxes[0].text.size(), 1023u);
  EXPECT_TRUE(IsWindowVisible(dialog));
  // The resource is written from the text the Linux window shows.
  std::string shared;
  // The shared text ends its lines with a line feed alone, while the box's text uses a carriage
  // return and line feed, so each line feed is widened before the comparison.
  for (char c : AboutText("")) shared += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(boxes[0].text, shared);
}

TEST_F(MainDialog, RowsAreRemovedByDeleteAndTheContextMenu) {
  // Three rows allow both cases: with row 1 deleted, C:\c moves into index 1 and is selected; with
  // that one deleted, index 1 is gone and the selection falls back to 0.
  Drop({"C:\\a", "C:\\b", "C:\\c"});
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  PressKey(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\a", "C:\\c"}));
  EXPECT_EQ(Selection(), 1) << "the row now in its place";
  PressKey(WM_KEYDOWN, VK_DELETE);
  EXPECT_EQ(Rows(), std::vector<std::string>{"C:\\a"});
  EXPECT_EQ(Selection(), 0) << "the last row was taken: the one before it";

  Drop({"C:\\d"});
  menu_answer = IDM_REMOVE_ROW;
  // A position of -1 is what Windows sends when the menu is called up from the keyboard, so the
  // command works on the selected row and not on one under the mouse.
  SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<std::string>{"&Remove", "C&lear List"}));
  EXPECT_EQ(Rows(), std::vector<std::string>{"C:\\d"});
  menu_answer = IDM_CLEAR_LIST;
  SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
  EXPECT_TRUE(Rows().empty());
  menu_answer = 0;
  SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
  EXPECT_EQ(menus.back(), (std::vector<std::string>{"&Remove (greyed)", "C&lear List (greyed)"}));
  PressKey(WM_KEYDOWN, VK_DELETE);  // nothing to remove
  EXPECT_TRUE(Rows().empty());
}

TEST_F(MainDialog, ItemsFromAnotherInstanceBecomeRows) {
  Drop({"C:\\a"});
  // This process's dialog only: other tests' dialogs may be open meanwhile.
  ASSERT_TRUE(SendItemsToRunningDialog({L"C:\\b", L"C:\\\u65e5\u672c"}, GetCurrentProcessId()));
  // The rows sent are added after the one already there, and the Japanese name arrives unharmed.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\a", "C:\\b", "C:\\日本"}));
  DestroyWindow(dialog);
  // With the handle cleared, TearDown's DestroyWindow gets null and fails without touching another
  // window.
  dialog = nullptr;
  EXPECT_FALSE(SendItemsToRunningDialog({L"C:\\c"}, GetCurrentProcessId())) << "no dialog is running";
}

TEST(ShellCommandLine, WordsBecomeItemsAnArchiveOrArchivesToExtractHere) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "a.qvn", "x");
  // The suffix in capitals checks that an archive is recognised whatever the case of its ending.
  WriteWholeFile(scratch / "b.QVN", "x");
  test::MakeFolder(scratch / "f.qvn");
  const std::wstring a = WideFromUtf8(scratch / "a.qvn"), b = WideFromUtf8(scratch / "b.QVN");
  const std::wstring folder = WideFromUtf8(scratch / "f.qvn"), missing = WideFromUtf8(scratch / "gone.qvn");
  // Each case gives the words and what must come of them. `unknown` holds the first option not
  // recognised: "--help" and "-x" before an archive leave one path, the mode the archive alone
  // would give, and "--help". After "--" every word is a path, whatever it looks like.
  const struct {
    std::vector<std::wstring> words;
    StartMode mode;
    std::size_t paths;
    std::wstring unknown;
  } cases[] = {
      {{}, StartMode::kItems, 0, L""},
      {{a}, StartMode::kContents, 1, L""},
      {{b}, StartMode::kContents, 1, L""},
      {{folder}, StartMode::kItems, 1, L""},   // a folder is an item
      {{missing}, StartMode::kItems, 1, L""},  // so is what is not there
      {{a, b}, StartMode::kItems, 2, L""},     // two archives are items to pack
      {{L"--extract-here", a, b}, StartMode::kExtractHere, 2, L""},
      {{a, L"--extract-here"}, StartMode::kExtractHere, 1, L""},
      {{L"--", L"--extract-here", L"-x"}, StartMode::kItems, 2, L""},
      {{L"", a, L""}, StartMode::kContents, 1, L""},
      {{L"-", a}, StartMode::kItems, 2, L""},  // "-" is a name
      {{L"--help", L"-x", a}, StartMode::kContents, 1, L"--help"},
      {{L"--add", a}, StartMode::kItems, 1, L""},  // --add: an archive too is an item
  };
  for (const auto& c : cases) {
    // The reader takes words already split and needs no window, so this test does without the
    // fixture.
    const CommandLine line = ReadCommandLine(c.words);
    const std::string shown = c.words.empty() ? "(none)" : Utf8FromWide(c.words[0]);
    EXPECT_EQ(line.mode, c.mode) << shown;
    EXPECT_EQ(line.paths.size(), c.paths) << shown;
    EXPECT_EQ(line.unknown, c.unknown) << shown;
  }
  // Relative words become full paths against the current folder.
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  EXPECT_TRUE(ReadCommandLine({L"--add", a}).join_running);
  EXPECT_FALSE(ReadCommandLine({a}).join_running);
  const CommandLine relative = ReadCommandLine({L"x\\y.txt"});
  ASSERT_EQ(relative.paths.size(), 1u);
  // A current folder that is a drive's root already ends with a backslash, so the separator is
  // added only when it is absent.
  EXPECT_EQ(relative.paths[0], std::wstring(current) + (current[wcslen(current) - 1] == L'\\' ? L"" : L"\\") + L"x\\y.txt");
}

TEST_F(MainDialog, ExtractHereExtractsEachArchiveThenEndsOrShowsTheOneBox) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "src");
  WriteWholeFile(scratch / "src/a.txt", "a");
  WriteWholeFile(scratch / "src/b.txt", "b");
  // Each archive gets a folder of its own, so the files show that every extraction goes beside its
  // archive and not into one common place.
  test::MakeFolder(scratch / "one");
  test::MakeFolder(scratch / "two");
  ASSERT_TRUE(PackItems({scratch / "src/a.txt"}, scratch / "one/a.qvn").written);
  ASSERT_TRUE(PackItems({scratch / "src/b.txt"}, scratch / "two/b.qvn").written);
  DialogStart start;
  start.extract_here = {WideFromUtf8(scratch / "one/a.qvn"), WideFromUtf8(scratch / "two/b.qvn")};
  OpenDialog(&start);
  // No click starts this run: the dialog begins by itself from its init parameter and is taken to
  // have ended once its window is hidden. The next OpenDialog, or TearDown, destroys it.
  ASSERT_TRUE(PumpUntil([this] { return !IsWindowVisible(dialog); }));
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(ReadWholeFile(scratch / "one/a.txt"), "a");
  EXPECT_EQ(ReadWholeFile(scratch / "two/b.txt"), "b");

  // A damaged archive between two good ones: the others are extracted, one box names it.
  WriteWholeFile(scratch / "bad.qvn", "not an archive");
  // The file from the first run is removed, so its return proves that the second run extracted it.
  // The damaged archive stands first in the list, so the run has to go on after a failure to reach
  // the good one.
  std::remove((scratch / "one/a.txt").c_str());
  start.extract_here = {WideFromUtf8(scratch / "bad.qvn"), WideFromUtf8(scratch / "one/a.qvn")};
  OpenDialog(&start);
  ASSERT_TRUE(PumpUntil([this] { return !IsWindowVisible(dialog); }));
  // One box covers the whole run, and the dialog still ends by itself after it.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("not a qvn archive"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(ReadWholeFile(scratch / "one/a.txt"), "a");
}

TEST_F(MainDialog, DropsAreListedInOrderWithDuplicates) {
  Drop({"C:\\a\\one.txt", "C:\\a\\two", "C:\\b\\résumé-日本.txt"});
  Drop({"C:\\a\\two"});
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"C:\\a\\one.txt", "C:\\a\\two", "C:\\b\\résumé-日本.txt", "C:\\a\\two"}));
}

TEST_F(MainDialog, CommandLineItemsAreTheFirstRowsAndDropsFollow) {
  DialogStart start;
  // The items are given as wide text, as a command line delivers them, and must read back the same
  // as names that were dropped.
  start.items = {L"C:\\a\\one.txt", L"C:\\b\\\u65e5\u672c"};
  OpenDialog(&start);
  Drop({"C:\\c"});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\a\\one.txt", "C:\\b\\日本", "C:\\c"}));
}

TEST_F(MainDialog, ItemsAndArchivesBeyondMaxPathPackAndExtract) {
  ScratchFolder scratch;
  const std::string deep = scratch / (std::string(140, 'a') + "/" + std::string(140, 'b') + "/résumé-日本");
  test::MakeFolder(deep + "\\docs");
  WriteWholeFile(deep + "\\docs\\a.txt", "abc");
  Drop({deep + "\\docs"});
  save_answer = deep + "\\backup";
  // This makes sure the test really goes beyond MAX_PATH, which is 260: the two long folder names
  // alone take 280 characters.
  ASSERT_GT(save_answer.size(), 300u);
  ClickAndWait(IDC_PACK);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  ASSERT_TRUE(test::PathExists(deep + "\\backup.qvn"));

  const std::string out = deep + "\\out";
  test::MakeFolder(out);
  // The archive is placed in a folder of its own, so extracting it cannot meet the docs folder it
  // was packed from.
  ASSERT_TRUE(PackItems({deep + "\\docs"}, out + "\\a.qvn").written);
  open_answer = out + "\\a.qvn";
  ClickAndWait(IDC_EXTRACT);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(ReadWholeFile(out + "\\docs\\a.txt"), "abc");
}

TEST_F(MainDialog, PackWithAnEmptyListOpensNoChooser) {
  // Click is enough here, since a command that opens no chooser starts no job to wait for.
  Click(IDC_PACK);
  EXPECT_EQ(save_calls, 0);
}

TEST_F(MainDialog, PackCancelledWritesNothing) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "x");
  Drop({scratch / "f"});
  save_answer = "";
  ClickAndWait(IDC_PACK);
  EXPECT_EQ(save_calls, 1);
  // While packing, the selection follows the item at work, so no selection shows that no item was
  // begun.
  EXPECT_EQ(Selection(), LB_ERR);
  EXPECT_EQ(test::ListTree(scratch.path()), std::vector<std::string>{"f"});
}

TEST_F(MainDialog, PackWritesTheArchiveAndTheSelectionRestsOnTheLastRow) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "docs/img");
  WriteWholeFile(scratch / "docs/a.txt", "abc");
  WriteWholeFile(scratch / "note.txt", "n");
  Drop({scratch / "docs", scratch / "note.txt"});
  // The chosen name has no suffix; the dialog adds it, and the archive is read back below as
  // backup.qvn.
  save_answer = scratch / "backup";
  ClickAndWait(IDC_PACK);
  EXPECT_EQ(chooser_titles, std::vector<std::string>{"QVN Builder"});
  EXPECT_TRUE(boxes.empty());
  // Index 1 is note.txt, the last item packed: the selection stays where the job left it, and the
  // rows stay in the list.
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(Rows().size(), 2u);
  test::MakeFolder(scratch / "x");
  EXPECT_TRUE(ExtractArchiveInto(scratch / "backup.qvn", scratch / "x").complete());
  EXPECT_EQ(test::ListTree(scratch / "x"),
            (std::vector<std::string>{"docs/", "docs/a.txt", "docs/img/", "note.txt"}));
  // The same rows pack again at once, replacing the archive when asked.
  box_answer = IDYES;
  ClickAndWait(IDC_PACK);
  EXPECT_EQ(save_calls, 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
  EXPECT_TRUE(ExtractArchiveInto(scratch / "backup.qvn", scratch / "x").complete());
}

TEST_F(MainDialog, PackAsksBeforeReplacingTheFinalName) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "x");
  WriteWholeFile(scratch / "b.qvn", "old");
  Drop({scratch / "f"});
  // The chooser knows only the name "b" and cannot ask about b.qvn, so the dialog has to ask once
  // it has added the suffix. Answering no must leave the old bytes untouched.
  save_answer = scratch / "b";
  box_answer = IDNO;
  ClickAndWait(IDC_PACK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_YESNO));
  EXPECT_NE(boxes[0].text.find(scratch / "b.qvn"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(scratch / "b.qvn"), "old");

  box_answer = IDYES;
  ClickAndWait(IDC_PACK);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_NE(ReadWholeFile(scratch / "b.qvn"), "old");

  // A name chosen with the suffix was asked about by the chooser itself.
  save_answer = scratch / "b.qvn";
  ClickAndWait(IDC_PACK);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(MainDialog, PackProblemsShowOneWarningBox) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "x");
  // The missing item comes first, so the archive's existence shows that packing goes on with the
  // remaining items and reports the problem afterwards.
  Drop({scratch / "missing", scratch / "f"});
  save_answer = scratch / "a";
  ClickAndWait(IDC_PACK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "QVN Builder");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  EXPECT_NE(boxes[0].text.find(scratch / "missing"), std::string::npos);
  EXPECT_TRUE(test::PathExists(scratch / "a.qvn"));

  boxes.clear();
  // Here the archive itself cannot be created, as its folder does not exist, so the box speaks of
  // the archive and not of an item.
  save_answer = scratch / "no-such-folder\\a";
  ClickAndWait(IDC_PACK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("not written"), std::string::npos);
}

TEST_F(MainDialog, ANameOutsideTheCodePageIsReportedInTheBoxAndItsSiblingPacked) {
  // With UTF-8 as the system's code page the name can be stored, and the problem this test waits
  // for would never arise.
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "the UTF-8 code page holds every name";
  ScratchFolder scratch;
  WriteWholeFile(scratch / "résumé-日本-\U0001F600.txt", "x");
  WriteWholeFile(scratch / "f", "y");
  Drop({scratch / "résumé-日本-\U0001F600.txt", scratch / "f"});
  save_answer = scratch / "a";
  ClickAndWait(IDC_PACK);
  ASSERT_EQ(boxes.size(), 1u);
  // The path may be cut in its middle to fit the box; its end stays whole.
  EXPECT_NE(boxes[0].text.find("\U0001F600.txt: name cannot be stored in this system's code page (ANSI), left out"),
            std::string::npos)
      << boxes[0].text;
  // The whole stream is compared, so nothing of the item left out, not even an empty record, may
  // be in the archive.
  EXPECT_EQ(test::GunzipWithZlib(ReadWholeFile(scratch / "a.qvn")), test::FileRecord("f", "y") + "e");
}

TEST_F(MainDialog, ExtractRecreatesTheTreeBesideTheArchive) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "src/docs");
  WriteWholeFile(scratch / "src/docs/a.txt", "abc");
  test::MakeFolder(scratch / "there");
  ASSERT_TRUE(PackItems({scratch / "src/docs"}, scratch / "there/a.qvn").written);
  open_answer = scratch / "there/a.qvn";
  ClickAndWait(IDC_EXTRACT);
  EXPECT_EQ(open_calls, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadWholeFile(scratch / "there/docs/a.txt"), "abc");
  // Extracting leaves the list alone; it holds only items to pack.
  EXPECT_TRUE(Rows().empty());
  // No box: the hint line says what was done, until the next job.
  EXPECT_EQ(Hint(), "Extracted 1 file and 1 folder into " + (scratch / "there"));
}

TEST_F(MainDialog, ExtractNeverWritesOverTheArchiveItReads) {
  ScratchFolder scratch;
  test::MakeFolder(scratch / "src");
  test::MakeFolder(scratch / "there");
  // The packed file has the same name as the archive that holds it, so extracting it beside the
  // archive would write over the file being read.
  WriteWholeFile(scratch / "src/a.qvn", "inner");
  ASSERT_TRUE(PackItems({scratch / "src/a.qvn"}, scratch / "there/a.qvn").written);
  const std::string archive = ReadWholeFile(scratch / "there/a.qvn");
  open_answer = scratch / "there/a.qvn";
  ClickAndWait(IDC_EXTRACT);
  EXPECT_EQ(ReadWholeFile(scratch / "there/a.qvn"), archive);
  ASSERT_EQ(boxes.size(), 1u);
  // The expected text comes from DescribeIssue, so a change of wording there does not break this
  // test; only the path and the kind of issue count.
  const std::string refused = "a.qvn: " + DescribeIssue(PathIssue{"a.qvn", IssueKind::kIsTheArchiveRead, {}, 0, {}});
  EXPECT_NE(boxes[0].text.find(refused), std::string::npos) << boxes[0].text;
}

TEST_F(MainDialog, ExtractCancelledOrDamagedArchive) {
  ScratchFolder scratch;
  // An empty answer is a cancelled chooser: no job, and so no box either.
  open_answer = "";
  ClickAndWait(IDC_EXTRACT);
  EXPECT_TRUE(boxes.empty());

  WriteWholeFile(scratch / "bad.qvn", "not an archive");
  open_answer = scratch / "bad.qvn";
  ClickAndWait(IDC_EXTRACT);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("not a qvn archive"), std::string::npos);
  // A file that is no archive must leave nothing behind, no folder and no partly written file.
  EXPECT_EQ(test::ListTree(scratch.path()), std::vector<std::string>{"bad.qvn"});
}

TEST_F(MainDialog, ReadOnlyArchiveExtracts) {
  ScratchFolder scratch;
  WriteWholeFile(scratch / "f", "x");
  test::MakeFolder(scratch / "out");
  ASSERT_TRUE(PackItems({scratch / "f"}, scratch / "out/a.qvn").written);
  ASSERT_TRUE(SetFileAttributesA((scratch / "out/a.qvn").c_str(), FILE_ATTRIBUTE_READONLY));
  open_answer = scratch / "out/a.qvn";
  ClickAndWait(IDC_EXTRACT);
  // Windows refuses to delete a read-only file, so the attribute is taken off before the scratch
  // folder goes out of scope.
  SetFileAttributesA((scratch / "out/a.qvn").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadWholeFile(scratch / "out/f"), "x");
}

TEST_F(MainDialog, KeyboardEnterPacksEscapeDoesNothing) {
  Drop({"C:\\nothing-here"});
  // With an empty answer each Pack is counted in `save_calls` but starts no job, so several keys
  // can be tried one after the other without waiting.
  save_answer = "";
  PressKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(save_calls, 0);
  EXPECT_TRUE(IsWindowVisible(dialog));
  PressKey(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(save_calls, 1);
  // Bit 29 of the flags says that Alt is held, as it is in a real WM_SYSCHAR; the letter then
  // picks the button with that mnemonic.
  PressKey(WM_SYSCHAR, 'p', 1 << 29);
  EXPECT_EQ(save_calls, 2);
  PressKey(WM_SYSCHAR, 'e', 1 << 29);
  EXPECT_EQ(open_calls, 1);
}

// The ways a person ends the program, each on a fresh dialog.
const struct CloseWay {
  const char* name;
  // A plain function pointer is enough, since the lambdas capture nothing and get both windows as
  // arguments.
  void (*close)(HWND dialog, HWND list);
} kCloseWays[] = {
    {"WM_CLOSE", [](HWND dialog, HWND) { SendMessageA(dialog, WM_CLOSE, 0, 0); }},
    // The close box and the window menu's Close.
    {"SC_CLOSE", [](HWND dialog, HWND) { SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Alt+F4",
     [](HWND dialog, HWND list) {
       SetFocus(list);
       MSG msg{};
       msg.hwnd = list;
       msg.message = WM_SYSKEYDOWN;
       msg.wParam = VK_F4;
       msg.lParam = 1 << 29;
       // If the dialog manager does not take the key, it is dispatched, and default window
       // handling turns Alt+F4 into the close command. That command may come through the queue,
       // which is why the tests pump afterwards instead of looking at once.
       if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
     }},
};

TEST_F(MainDialog, CancelAndCloseEndTheDialog) {
  Click(IDC_CANCEL);
  EXPECT_FALSE(IsWindowVisible(dialog));
  for (const CloseWay& way : kCloseWays) {
    // Every way ends the dialog it is tried on, so each needs a new one.
    OpenDialog();
    ASSERT_TRUE(IsWindowVisible(dialog));
    way.close(dialog, list);
    EXPECT_TRUE(PumpUntil([this] { return !IsWindowVisible(dialog); })) << way.name;
  }
  EXPECT_TRUE(boxes.empty());
}

class MainDialogJob : public MainDialog {
 protected:
  void SetUp() override {
    MainDialog::SetUp();
    engine.Install(Services());
    test::MakeFolder(scratch / "d\u00f6cs");
    // The two items hold 600 and 400 bytes, a total of 1000, so that shares come out as round
    // percentages.
    WriteWholeFile(scratch / "d\u00f6cs/a", std::string(600, 'a'));
    WriteWholeFile(scratch / "note", std::string(400, 'n'));
    save_answer = scratch / "out";
  }

  void TearDown() override {
    // A worker still blocked when a test fails is let go before the dialog is destroyed.
    engine.Release();
    MainDialog::TearDown();
  }

  // Starts a Pack of döcs (a name the hint line must show in Unicode) and
  // note, and waits until the stand-in blocks.
  void StartPack() {
    Drop({scratch / "d\u00f6cs", scratch / "note"});
    Click(IDC_PACK);
    // After this the job is certain to be under way, so what a test then sends reaches a busy
    // dialog.
    ASSERT_TRUE(engine.WaitUntilBlocked());
  }

  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  ScratchFolder scratch;
  BlockingEngine engine;
};

TEST_F(MainDialogJob, RowsStayWhileAJobPacksThem) {
  StartPack();
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  PressKey(WM_KEYDOWN, VK_DELETE);
  // The command is sent although the menu would show it greyed, so the handler itself has to
  // refuse it while the rows are in use.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDM_CLEAR_LIST, 0), 0);
  SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
  EXPECT_EQ(Rows().size(), 2u);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<std::string>{"&Remove (greyed)", "C&lear List (greyed)"}));
  engine.Release();
  ASSERT_TRUE(PumpUntil([this] { return !JobRunning(); }));
}

TEST_F(MainDialogJob, WindowAnswersWhileAPackRuns) {
  // 400 of the 1000 bytes give the 40 % expected in the hint line.
  engine.pack_bytes = 400;
  StartPack();
  EXPECT_FALSE(Enabled(IDC_PACK));
  EXPECT_FALSE(Enabled(IDC_EXTRACT));
  EXPECT_TRUE(Enabled(IDC_CANCEL));
  // The item's announcement comes as a message, the progress from the timer: either may be first.
  EXPECT_TRUE(PumpUntil([this] { return Selection() == 0; }));
  EXPECT_TRUE(PumpUntil([this] { return Hint() == "Packing d\u00f6cs: 400 B of 1000 B (40 %)"; })) << Hint();

  // Rows for the next job are still taken; Pack, Extract and Escape do nothing.
  Drop({scratch / "later"});
  EXPECT_EQ(Rows().size(), 3u);
  // Both buttons are disabled, but Click goes around them, so this checks the handler; the one
  // save call counted below is the one StartPack made.
  Click(IDC_PACK);
  Click(IDC_EXTRACT);
  PressKey(WM_KEYDOWN, VK_ESCAPE);
  PressKey(WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(save_calls, 1);
  EXPECT_EQ(open_calls, 0);
  EXPECT_TRUE(JobRunning());

  engine.Release();
  ASSERT_TRUE(PumpUntil([this] { return !JobRunning(); }));
  // The row dropped during the job is not among the packed items: the job works on the list as it
  // was when Pack was clicked.
  EXPECT_EQ(engine.packed_items, (std::vector<std::string>{scratch / "d\u00f6cs", scratch / "note"}));
  EXPECT_EQ(Hint(), "Drag && Drop your file(s) or folder(s) into the list box");
  EXPECT_TRUE(Enabled(IDC_EXTRACT));
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(MainDialogJob, CancelStopsThePackAndKeepsTheWindow) {
  StartPack();
  PressKey(WM_SYSCHAR, 'c', 1 << 29);
  // The text is checked before any pumping, so it must be set while the key is handled and not
  // only when the worker notices the cancel.
  EXPECT_EQ(Hint(), kCancellingText);
  // The engine is not released here, so the job can end only because the cancel reaches the
  // blocked worker.
  ASSERT_TRUE(PumpUntil([this] { return !JobRunning(); }));
  EXPECT_TRUE(IsWindowVisible(dialog));
  ASSERT_EQ(boxes.size(), 1u);
  // Cancelling is reported like any other failed pack, with the final name including the suffix.
  EXPECT_EQ(boxes[0].text, "The archive was not written.\r\n\r\n" + (scratch / "out.qvn") + ": packing was cancelled");
  EXPECT_EQ(Hint(), "Drag && Drop your file(s) or folder(s) into the list box");

  // With no job running, Cancel ends the program again.
  Click(IDC_CANCEL);
  EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(MainDialogJob, ClosingDuringAJobCancelsItAndEndsOnceItHasStopped) {
  // The fixture's dialog is replaced before the first job too, so every way of closing starts from
  // a new dialog and an empty list.
  for (const CloseWay& way : kCloseWays) {
    OpenDialog();
    StartPack();
    way.close(dialog, list);
    EXPECT_TRUE(IsWindowVisible(dialog)) << way.name << ": the dialog ends only once the worker has stopped";
    EXPECT_TRUE(PumpUntil([this] { return !IsWindowVisible(dialog); })) << way.name;
    EXPECT_FALSE(JobRunning()) << way.name;
  }
  // A pack cancelled by closing shows no box, unlike one stopped with Cancel: the person is
  // leaving, and a box would hold the window open.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainDialogJob, ExtractShowsTheShareReadAndACancelSaysWhatStays) {
  WriteWholeFile(scratch / "a.qvn", std::string(1000, 'x'));
  open_answer = scratch / "a.qvn";
  engine.extract_reads = 450;
  Click(IDC_EXTRACT);
  ASSERT_TRUE(engine.WaitUntilBlocked());
  EXPECT_FALSE(Enabled(IDC_PACK));
  EXPECT_TRUE(PumpUntil([this] { return Hint() == "Extracting: 45 % of the archive read"; })) << Hint();
  Click(IDC_CANCEL);
  ASSERT_TRUE(PumpUntil([this] { return !JobRunning(); }));
  // The folder handed to the engine is the one that holds the archive, with no chooser asking for
  // it.
  EXPECT_EQ(engine.extract_folder, scratch.path());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Extraction cancelled after 312 files.\r\nWhat was extracted stays in " + scratch.path() + ".\r\n");
  EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(MainDialogJob, AJobThatThrowsEndsWithABox) {
  Services().pack_items = [](const std::vector<std::string>&, const std::string&, const PackOptions&) -> PackReport {
    throw std::bad_alloc();
  };
  Drop({scratch / "note"});
  ClickAndWait(IDC_PACK);
  ASSERT_EQ(boxes.size(), 1u);
  // Only the beginning is fixed; the rest of the text is left open.
  EXPECT_EQ(boxes[0].text.rfind("The command stopped: ", 0), 0u);
  // After the failure the dialog must be usable again, with Pack enabled and the window still
  // open.
  EXPECT_TRUE(Enabled(IDC_PACK));
  EXPECT_TRUE(IsWindowVisible(dialog));
}

}  // namespace
}  // namespace qvn::shell
