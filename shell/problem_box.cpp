/*
 * Shows a problem text or a caught exception as a warning box: ShowStop describes the exception
 * and passes it to ShowProblems, where an empty text means no box.
 */
#include "problem_box.h"

#include "problem_text.h"
#include "shell_services.h"
#include "window_words.h"

namespace qvn::shell {

std::string BoxLines(const std::string& text) {
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

void ShowProblems(HWND window, const std::string& text) {
  if (text.empty()) return;
  Services().message_box(window, BoxLines(text), kAppTitle, MB_ICONWARNING | MB_OK);
}

void ShowStop(HWND window, const std::exception& error) noexcept {
  // Building the text allocates and may throw again; an exception leaving a noexcept function
  // would end the program.
  try {
    ShowProblems(window, DescribeStop(error));
  } catch (const std::exception&) {
    // Not even room for the box: the command just ends.
  }
}

}  // namespace qvn::shell
