// The program's own message box: an icon, the text and a row of buttons,
// the whole box sized to its text in the dialog's font, so that no line is
// cut at any DPI (the system's box measures in one font and draws in
// another under some settings, and loses a line's last letter). It serves
// the problem box, the questions and the about box alike.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qvn::shell {

// The system's icons, by the ids LoadIconW takes them by.
inline constexpr int kErrorIcon = 32513, kQuestionIcon = 32514, kWarningIcon = 32515, kInformationIcon = 32516;

struct BoxButton {
  int id;             // what ShowSizedBox returns when it is pressed
  std::wstring text;  // with its mnemonic
};

// Shows `text` (lines ended by CR LF or LF) under `caption`, modal to
// `owner`, with the system icon of id `icon` (kWarningIcon and the like;
// 0 for none) and `buttons` left to right, the
// first the default. Escape and the close box give `escape_id`. Returns
// the id of the button pressed; -1 when the box could not be made.
int ShowSizedBox(HWND owner, const std::wstring& text, const std::wstring& caption, int icon,
                 const std::vector<BoxButton>& buttons, int escape_id);

// As MessageBoxW for the types the program uses: MB_OK or MB_YESNO with
// MB_ICONWARNING, MB_ICONINFORMATION or MB_ICONERROR; returns IDOK, IDYES
// or IDNO (the close box: IDOK, or IDNO for a question).
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace qvn::shell
