/*
 * Sorts the arguments into flags, a mode and plain words, then starts the window on them. Words
 * stay as typed until they are joined to the current folder. In window mode a single existing
 * archive is opened for viewing, and anything else becomes rows of the list.
 */
#include "command_line.h"

#include "main_window.h"
#include "platform/file_system.h"
#include "window_words.h"

namespace qvn::qt_shell {
namespace {

std::string FullPath(const std::string& word, const std::string& current) {
  return IsAbsoluteHostPath(word) ? word : JoinHostPath(current, word);
}

}  // namespace

bool IsArchiveFile(const std::string& path) {
  PathInfo info;
  // The name is tested first, so the disk is asked only about paths that ArchivePathForPack leaves
  // unchanged; a folder with such a name is no archive.
  return ArchivePathForPack(path) == path && HostFileSystem().LookUp(path, info).ok() &&
         info.kind == EntryKind::kFile;
}

void StartFromCommandLine(MainWindow& window, const CommandLine& line, const std::string& current) {
  std::vector<std::string> paths;
  for (const std::string& word : line.words) paths.push_back(FullPath(word, current));
  switch (line.mode) {
    // Takes the raw words, since OpenFromCommandLine makes the full paths itself.
    case CommandLine::Mode::kWindow: OpenFromCommandLine(window, line.words, current); break;
    case CommandLine::Mode::kExtractHere: window.ExtractHere(paths); break;
    case CommandLine::Mode::kPack: window.PackThenClose(paths); break;
  }
}

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      // From here on each word is an item, so "-- --pack" names a file called "--pack".
      options = false;
    } else if (options && word == "--help") {
      line.help = true;
    } else if (options && word == "--version") {
      line.version = true;
    } else if (options && word == "--extract-here") {
      line.mode = CommandLine::Mode::kExtractHere;
    } else if (options && word == "--pack") {
      line.mode = CommandLine::Mode::kPack;
    } else if (options && word.size() > 1 && word[0] == '-') {
      // Only the first unknown option is kept, and reading goes on. A lone "-" is too short to
      // match and becomes a word.
      if (line.unknown.empty()) line.unknown = word;
    } else if (!word.empty()) {
      line.words.push_back(word);
    }
  }
  return line;
}

void OpenFromCommandLine(MainWindow& window, const std::vector<std::string>& words, const std::string& current) {
  std::vector<std::string> paths;
  paths.reserve(words.size());
  for (const std::string& word : words) paths.push_back(FullPath(word, current));
  if (paths.size() == 1 && IsArchiveFile(paths[0])) {
    window.ShowArchiveContents(paths[0]);
  } else {
    window.AddItems(paths);
  }
}

}  // namespace qvn::qt_shell
