// What qvn-builder's command line asks for:
//
//   qvn-builder [ITEM|ARCHIVE.qvn]...
//
// A lone word that names an existing file ending in ".qvn" opens the window
// on that archive's contents (a double click in the file manager starts the
// program so); otherwise every word becomes a row of the item list, as if
// dropped. Words are taken as the bytes the system gives and made full
// paths against the current folder. "--help" and "--version" print and
// end; "--" ends the options; an empty word is passed over.
#pragma once

#include <string>
#include <vector>

namespace qvn::qt_shell {

class MainWindow;

struct CommandLine {
  std::vector<std::string> words;  // items or an archive, as given
  bool help = false;
  bool version = false;
  std::string unknown;  // the first option that is none of ours; "" when all are
};

// Reads `argv` (after Qt has taken its own options from it, or before).
CommandLine ReadCommandLine(int argc, const char* const* argv);

// Gives `window` what `words` name, relative ones against `current`: the
// contents of a lone archive, or rows of the item list.
void OpenFromCommandLine(MainWindow& window, const std::vector<std::string>& words, const std::string& current);

}  // namespace qvn::qt_shell
