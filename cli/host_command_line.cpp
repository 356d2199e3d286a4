#include "host_command_line.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.h"
#endif

namespace qvn::cli {

#ifdef _WIN32

HostCommandLine::HostCommandLine(int argc, char** argv) {
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  } else {
    arguments_.assign(argv, argv + argc);
  }
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
  // 0 when there is no console to switch.
  const UINT current = GetConsoleOutputCP();
  if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) console_code_page_ = current;
}

HostCommandLine::~HostCommandLine() {
  if (console_code_page_ != 0) SetConsoleOutputCP(console_code_page_);
}

#else

HostCommandLine::HostCommandLine(int argc, char** argv) : arguments_(argv, argv + argc) {
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

HostCommandLine::~HostCommandLine() = default;

#endif

}  // namespace qvn::cli
