// The shell's calls that wait for a person, the two choosers and message
// boxes, and the engine's two jobs. They sit behind this one program-wide
// table so that tests can answer them instead of a person, and stand in for
// a job that runs as long as the test wants; the program fills it with the
// real platform dialogs and the engine's own jobs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_jobs.h"

namespace qvn::shell {

// The answers to the question before an existing file is replaced.
enum class ReplaceChoice { kReplace, kReplaceAll, kKeep, kKeepAll, kCancel };

// The engine's jobs (engine_jobs.h) come first; the boxes and choosers follow.
struct ShellServices : EngineJobs {
  // The full path chosen (UTF-8), or "" when the chooser was cancelled.
  std::function<std::string(HWND owner, HINSTANCE instance, const char* title, const char* filter)>
      choose_archive_to_open;
  std::function<std::string(HWND owner, HINSTANCE instance, const char* title, const char* filter)>
      choose_archive_to_save;
  // As MessageBoxW, with UTF-8 text and caption: returns the button pressed.
  std::function<int(HWND owner, const std::string& text, const char* caption, UINT type)> message_box;
  // A folder for Extract To (UTF-8), "" when the chooser was cancelled.
  std::function<std::string(HWND owner)> choose_folder;
  // The question before an existing file is replaced, `text` in UTF-8.
  std::function<ReplaceChoice(HWND owner, const std::string& text)> ask_replace;
  // Shows the contents window on `archive` (UTF-8), modal to `owner`, and
  // returns once it has closed.
  std::function<void(HWND owner, const std::string& archive)> open_contents;
  // Shows `menu` at `at` (screen coordinates) and returns the id of the
  // command chosen, 0 when none was.
  std::function<UINT(HWND owner, HMENU menu, POINT at)> popup_menu;
};

// The table in use; starts with the platform's dialogs.
ShellServices& Services();

}  // namespace qvn::shell
