// The box is the template IDD_BOX (an icon and a text control) with its
// buttons made at WM_INITDIALOG. Everything is measured in the dialog's own
// font: the text with DrawTextW's DT_CALCRECT, no wider than half the
// screen (longer lines wrap, and their height is measured too), margins
// and button sizes in dialog units through MapDialogRect, so the box grows
// with the DPI and the font as the text does.
#include "sized_box.h"

#include <algorithm>

#include "resource.h"

namespace qvn::shell {
namespace {

struct BoxRequest {
  const std::wstring* text;
  const std::wstring* caption;
  int icon;
  const std::vector<BoxButton>* buttons;
  int escape_id;
};

// `units` dialog units across and down, in this dialog's pixels.
SIZE DialogUnits(HWND box, int across, int down) {
  RECT rect{0, 0, across, down};
  MapDialogRect(box, &rect);
  return {rect.right, rect.bottom};
}

// The pixel size `text` takes in `box`'s font, wrapped at `widest`.
SIZE TextSize(HWND box, const std::wstring& text, int widest, UINT format) {
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, widest, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;

void LayOut(HWND box, const BoxRequest& request) {
  const SIZE margin = DialogUnits(box, 7, 7);
  const SIZE gap = DialogUnits(box, 4, 4);
  const SIZE button_size = DialogUnits(box, 50, 14);
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
  HWND icon_control = GetDlgItem(box, IDC_BOX_ICON);
  HWND text_control = GetDlgItem(box, IDC_BOX_TEXT);

  int icon_width = 0, icon_height = 0;
  if (request.icon != 0) {
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(request.icon));
    SendMessageW(icon_control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    icon_width = GetSystemMetrics(SM_CXICON);
    icon_height = GetSystemMetrics(SM_CYICON);
  } else {
    ShowWindow(icon_control, SW_HIDE);
  }

  const int widest = std::max<int>(GetSystemMetrics(SM_CXSCREEN) / 2, 200);
  // A little room over the measure: the control draws with the same
  // font, but some systems round a glyph's width up where DrawText does not.
  SIZE text = TextSize(box, *request.text, widest, kTextFormat);
  text.cx += gap.cx;
  SetWindowTextW(text_control, request.text->c_str());

  const int count = static_cast<int>(request.buttons->size());
  int widest_button = button_size.cx;
  for (const BoxButton& button : *request.buttons) {
    widest_button = std::max<int>(widest_button, TextSize(box, button.text, 10000, DT_SINGLELINE).cx + 2 * gap.cx);
  }
  const int buttons_width = count * widest_button + (count - 1) * gap.cx;

  const int text_left = margin.cx + (icon_width > 0 ? icon_width + 2 * gap.cx : 0);
  const int body_width = std::max<int>(text_left + text.cx, buttons_width) + margin.cx;
  const int body_height = std::max<int>(icon_height, text.cy);
  const int client_width = std::max<int>(body_width, text_left + text.cx + margin.cx);
  const int client_height = margin.cy + body_height + 2 * gap.cy + button_size.cy + margin.cy;

  if (icon_width > 0) MoveWindow(icon_control, margin.cx, margin.cy, icon_width, icon_height, FALSE);
  const int text_top = margin.cy + (body_height - text.cy) / 2;
  MoveWindow(text_control, text_left, text_top, text.cx, text.cy, FALSE);

  // The buttons, centred under the text; the first is the default.
  int x = (client_width - buttons_width) / 2;
  const int y = client_height - margin.cy - button_size.cy;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(box, GWLP_HINSTANCE));
  HWND first = nullptr;
  for (int i = 0; i < count; ++i) {
    const BoxButton& button = (*request.buttons)[static_cast<std::size_t>(i)];
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON | WS_GROUP : BS_PUSHBUTTON);
    HWND control = CreateWindowExW(0, L"Button", button.text.c_str(), style, x, y, widest_button, button_size.cy, box,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (i == 0) first = control;
    x += widest_button + gap.cx;
  }

  RECT frame{0, 0, client_width, client_height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Centred on the owner, or on the screen.
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (HWND owner = GetWindow(box, GW_OWNER)) GetWindowRect(owner, &around);
  SetWindowPos(box, nullptr, around.left + (around.right - around.left - width) / 2,
               around.top + (around.bottom - around.top - height) / 2, width, height, SWP_NOZORDER);
  SetWindowTextW(box, request.caption->c_str());
  if (first != nullptr) {
    SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(first)), 0);
    SetFocus(first);
  }
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* request = reinterpret_cast<const BoxRequest*>(lparam);
      SetWindowLongPtrW(box, DWLP_USER, static_cast<LONG_PTR>(request->escape_id));
      LayOut(box, *request);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (HIWORD(wparam) != BN_CLICKED) return FALSE;
      EndDialog(box, LOWORD(wparam) == IDCANCEL ? GetWindowLongPtrW(box, DWLP_USER) : LOWORD(wparam));
      return TRUE;
    case WM_CLOSE: EndDialog(box, GetWindowLongPtrW(box, DWLP_USER)); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

int ShowSizedBox(HWND owner, const std::wstring& text, const std::wstring& caption, int icon,
                 const std::vector<BoxButton>& buttons, int escape_id) {
  std::wstring lines;
  for (wchar_t c : text) {
    if (c != L'\r') lines += c;
  }
  const BoxRequest request{&lines, &caption, icon, &buttons, escape_id};
  HINSTANCE instance = GetModuleHandleW(nullptr);
  return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_BOX), owner, BoxProc,
                                          reinterpret_cast<LPARAM>(&request)));
}

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  int icon = 0;
  switch (type & MB_ICONMASK) {
    case MB_ICONWARNING: icon = kWarningIcon; break;
    case MB_ICONINFORMATION: icon = kInformationIcon; break;
    case MB_ICONERROR: icon = kErrorIcon; break;
    case MB_ICONQUESTION: icon = kQuestionIcon; break;
    default: break;
  }
  if ((type & MB_TYPEMASK) == MB_YESNO) {
    return ShowSizedBox(owner, text, caption, icon, {{IDYES, L"&Yes"}, {IDNO, L"&No"}}, IDNO);
  }
  return ShowSizedBox(owner, text, caption, icon, {{IDOK, L"OK"}}, IDOK);
}

}  // namespace qvn::shell
