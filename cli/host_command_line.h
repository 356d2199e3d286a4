// The command line and the console as qvn meets them on its host.
//
// On Windows the arguments are taken as the system holds them, in UTF-16
// (GetCommandLineW, CommandLineToArgvW), and handed on as UTF-8, the text of
// the Windows build's host paths: the C runtime's 8-bit argv would have
// turned every character outside the ANSI code page into "?". What qvn
// prints is then UTF-8 too: a console is switched to UTF-8 output while qvn
// runs and set back when it ends, and redirected output is UTF-8 text. On
// POSIX the arguments are the system's bytes and are printed as they are.
#pragma once

#include <string>
#include <vector>

namespace qvn::cli {

class HostCommandLine {
 public:
  // Reads the arguments; `argc` and `argv` are main's.
  HostCommandLine(int argc, char** argv);
  // Gives the console back the output code page it had (RestoreConsole).
  ~HostCommandLine();
  HostCommandLine(const HostCommandLine&) = delete;
  HostCommandLine& operator=(const HostCommandLine&) = delete;

  // As main's, with the program's name first; valid while this object lives.
  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, then a null pointer
};

// Gives the console back the output code page it had before a
// HostCommandLine switched it, at most once; also for a process that ends
// without running destructors (ExitProcess). Does nothing on POSIX.
void RestoreConsole();

}  // namespace qvn::cli
