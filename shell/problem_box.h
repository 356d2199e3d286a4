// What every dialog of the program shows when something did not go well:
// the one problem box, and the guard that turns an exception escaping a
// message's handling into that box, since none may cross back into the
// dialog manager (out of memory, or no thread for a job, are the likely
// ones).
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace qvn::shell {

// The shared texts end their lines in LF; a box here ends them in CR LF.
std::string BoxLines(const std::string& text);

// The warning box with `text`, unless it is empty.
void ShowProblems(HWND window, const std::string& text);

// The box of an exception that stopped a command; nothing when not even
// its text finds memory.
void ShowStop(HWND window, const std::exception& error) noexcept;

// Calls `handle`; an exception that leaves it becomes the problem box.
template <typename Handle>
void HandleGuarded(HWND window, Handle&& handle) {
  try {
    handle();
  } catch (const std::exception& error) {
    ShowStop(window, error);
  }
}

}  // namespace qvn::shell
