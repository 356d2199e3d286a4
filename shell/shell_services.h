// The shell's calls that wait for a person: the two choosers and message
// boxes. They sit behind this one program-wide table so that tests can
// answer them instead of a person; the program fills it with the real
// platform dialogs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace qvn::shell {

struct ShellServices {
  // The full path chosen, or "" when the chooser was cancelled.
  std::function<std::string(HWND owner, HINSTANCE instance, const char* title, const char* filter)>
      choose_archive_to_open;
  std::function<std::string(HWND owner, HINSTANCE instance, const char* title, const char* filter)>
      choose_archive_to_save;
  // As MessageBoxA: returns the button pressed.
  std::function<int(HWND owner, const std::string& text, const char* caption, UINT type)> message_box;
};

// The table in use; starts with the platform's dialogs.
ShellServices& Services();

}  // namespace qvn::shell
