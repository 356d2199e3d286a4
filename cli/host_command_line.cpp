/*
 * Builds an owned UTF-8 argv ending in a null pointer and, on Windows, keeps the console on UTF-8
 * output until the destructor or a direct RestoreConsole call undoes it. The saved code page is
 * process-wide, so either route can restore it.
 */
#include "host_command_line.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "platform/wide_text.h"
#endif

namespace qvn::cli {

#ifdef _WIN32

namespace {

// The console's output code page to restore; 0 while none was changed.
std::atomic<UINT> saved_code_page{0};

}  // namespace

HostCommandLine::HostCommandLine(int argc, char** argv) {
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) arguments_.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
  } else {
    arguments_.assign(argv, argv + argc);
  }
  // Runs only once arguments_ is complete, since growing that vector could move the strings and
  // leave earlier pointers dangling.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
  // 0 when there is no console to switch.
  const UINT current = GetConsoleOutputCP();
  if (current != 0 && current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) saved_code_page.store(current);
}

HostCommandLine::~HostCommandLine() { RestoreConsole(); }

void RestoreConsole() {
  // The exchange gives the saved page to one caller; a later call gets 0 and does nothing.
  if (const UINT code_page = saved_code_page.exchange(0); code_page != 0) SetConsoleOutputCP(code_page);
}

#else

HostCommandLine::HostCommandLine(int argc, char** argv) : arguments_(argv, argv + argc) {
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

HostCommandLine::~HostCommandLine() = default;

void RestoreConsole() {}

#endif

}  // namespace qvn::cli
