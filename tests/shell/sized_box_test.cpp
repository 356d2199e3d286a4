// The program's own box under Wine: its text control holds the whole text
// as the box's font measures it, a long line wraps inside half the
// screen, and the buttons answer with their ids. A second thread looks at
// the box while ShowSizedBox runs its modal loop, then presses a button.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "resource.h"
#include "sized_box.h"

namespace qvn::shell {
namespace {

struct Seen {
  SIZE text_control{};  // the text control's client size
  SIZE needed{};        // what DrawText says the text needs at that width
  int buttons = 0;
};

// Waits for the box captioned `caption`, measures it, then clicks `press`.
Seen LookAndPress(const wchar_t* caption, const std::wstring& text, int press) {
  Seen seen;
  HWND box = nullptr;
  for (int i = 0; i < 200 && box == nullptr; ++i) {
    box = FindWindowW(nullptr, caption);
    if (box == nullptr) Sleep(25);
  }
  if (box == nullptr) return seen;
  HWND control = GetDlgItem(box, IDC_BOX_TEXT);
  RECT client;
  GetClientRect(control, &client);
  seen.text_control = {client.right, client.bottom};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT needed{0, 0, client.right, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  seen.needed = {needed.right, needed.bottom};
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16];
    GetClassNameW(child, name, 16);
    if (std::wstring(name) == L"Button") ++seen.buttons;
  }
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), 0);
  return seen;
}

TEST(SizedBox, HoldsItsWholeTextAndAnswersWithTheButtonPressed) {
  const struct {
    std::wstring text;
    int press;
  } cases[] = {
      {L"The archive was not written.\r\n\r\nZ:\\tmp\\out\\big.qvn: packing was cancelled", IDOK},
      {std::wstring(60, L'W') + L" " + std::wstring(400, L'i') + L" the end of a very long line that must wrap",
       IDOK},
      {L"a.txt already exists.\nDo you want to replace it with the file from the archive?", IDNO},
  };
  for (const auto& c : cases) {
    const wchar_t* caption = L"QVN Builder sized box test";
    std::wstring shown;
    for (wchar_t ch : c.text) {
      if (ch != L'\r') shown += ch;
    }
    Seen seen;
    std::thread looker([&] { seen = LookAndPress(caption, shown, c.press); });
    const int answer = c.press == IDNO ? ShowMessageBox(nullptr, c.text, caption, MB_YESNO | MB_ICONWARNING)
                                       : ShowMessageBox(nullptr, c.text, caption, MB_OK | MB_ICONWARNING);
    looker.join();
    EXPECT_EQ(answer, c.press);
    EXPECT_GE(seen.text_control.cx, seen.needed.cx);
    EXPECT_GE(seen.text_control.cy, seen.needed.cy) << "every line is shown";
    EXPECT_LE(seen.text_control.cx, GetSystemMetrics(SM_CXSCREEN) / 2 + 20) << "a long line wraps";
    EXPECT_EQ(seen.buttons, c.press == IDNO ? 2 : 1);
  }
}

}  // namespace
}  // namespace qvn::shell
