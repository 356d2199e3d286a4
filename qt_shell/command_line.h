// What qvn-builder's command line asks for:
//
//   qvn-builder [ITEM|ARCHIVE.qvn]...
//   qvn-builder --extract-here ARCHIVE...
//   qvn-builder --pack ITEM...
//
// A lone word that names an existing file ending in ".qvn" opens the window
// on that archive's contents (a double click in the file manager starts the
// program so); otherwise every word becomes a row of the item list, as if
// dropped. Words are taken as the bytes the system gives and made full
// paths against the current folder. "--help" and "--version" print and
// end; "--" ends the options; an empty word is passed over.
//
// The two modes are what a file manager's menu starts: --extract-here
// extracts each archive beside itself with the window showing progress,
// and --pack packs the items into an archive named in the Save chooser;
// the window closes by itself when everything went well.
#pragma once

#include <string>
#include <vector>

namespace qvn::qt_shell {

class MainWindow;

struct CommandLine {
  enum class Mode { kWindow, kExtractHere, kPack };
  Mode mode = Mode::kWindow;
  std::vector<std::string> words;  // items or an archive, as given
  bool help = false;
  bool version = false;
  std::string unknown;  // the first option that is none of ours; "" when all are
};

// Reads `argv` (after Qt has taken its own options from it, or before).
CommandLine ReadCommandLine(int argc, const char* const* argv);

// Whether `path` names an existing file ending in ".qvn".
bool IsArchiveFile(const std::string& path);

// Starts what `line` asks of `window`, relative paths against `current`:
// the window's mode opens what the words name (OpenFromCommandLine), the
// other modes start their jobs.
void StartFromCommandLine(MainWindow& window, const CommandLine& line, const std::string& current);

// Gives `window` what `words` name, relative ones against `current`: the
// contents of a lone archive, or rows of the item list.
void OpenFromCommandLine(MainWindow& window, const std::vector<std::string>& words, const std::string& current);

}  // namespace qvn::qt_shell
