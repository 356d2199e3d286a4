// QVN Builder on Linux: the process entry. One main window is the whole
// program; Qt's event loop is its only loop, and the process ends with 0
// when the window closes.
//
//   qvn-builder [ITEM|ARCHIVE.qvn]...
//
// A lone argument that names an existing file ending in ".qvn" opens the
// window on that archive's contents: a double click in the file manager
// starts the program so. Otherwise every argument becomes a row of the item
// list, as if dropped. Arguments are taken as the bytes the system gives
// and made full paths at once. "--help" and "--version" print and end, and
// need no display; "--" ends the options. With no display to open the
// window on, a sentence says so and the status is 1.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main_window.h"
#include "platform/file_system.h"
#include "qvn_version.h"
#include "window_text.h"

namespace {

constexpr char kUsage[] =
    "Usage: qvn-builder [ITEM|ARCHIVE.qvn]...\n"
    "Opens the QVN Builder window. ITEMs (files and folders) become the rows of\n"
    "the list that Pack packs; a lone ARCHIVE.qvn is opened to show what it holds.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// What the command line asks for.
struct Arguments {
  std::vector<std::string> words;  // items or an archive, as given
  bool help = false;
  bool version = false;
  std::string unknown;  // an option that is none of ours
};

// Reads `argv` after Qt has taken its own options from it.
Arguments ReadArguments(int argc, char** argv) {
  Arguments arguments;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options && word == "--") {
      options = false;
    } else if (options && word == "--help") {
      arguments.help = true;
    } else if (options && word == "--version") {
      arguments.version = true;
    } else if (options && word.size() > 1 && word[0] == '-') {
      if (arguments.unknown.empty()) arguments.unknown = word;
    } else if (!word.empty()) {
      arguments.words.push_back(word);
    }
  }
  return arguments;
}

// `word` as a full path, against the current folder.
std::string FullPath(const std::string& word, const std::string& current) {
  return qvn::IsAbsoluteHostPath(word) ? word : qvn::JoinHostPath(current, word);
}

bool IsArchive(const std::string& path) {
  qvn::PathInfo info;
  return qvn::ArchivePathForPack(path) == path && qvn::HostFileSystem().LookUp(path, info).ok() &&
         info.kind == qvn::EntryKind::kFile;
}

// Whether Qt can have a display: an X or Wayland one, or a platform named.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version need no display, so they are read before Qt starts.
  if (const Arguments early = ReadArguments(argc, argv); early.help || early.version) {
    std::fputs(early.help ? kUsage : "qvn-builder " QVN_VERSION "\n", stdout);
    return 0;
  }
  if (!HasDisplay()) {
    std::fputs("qvn-builder: there is no display to open the window on (DISPLAY is not set)\n", stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("QVN Builder");
  QApplication::setApplicationVersion(QVN_VERSION);
  QApplication::setDesktopFileName("qvn-builder");
  QApplication::setWindowIcon(QIcon::fromTheme("qvn-builder"));

  const Arguments arguments = ReadArguments(argc, argv);
  if (!arguments.unknown.empty()) {
    std::fprintf(stderr, "qvn-builder: unknown option '%s'\n%s", arguments.unknown.c_str(), kUsage);
    return 2;
  }
  std::string current;
  qvn::HostFileSystem().CurrentFolder(current);
  std::vector<std::string> paths;
  for (const std::string& word : arguments.words) paths.push_back(FullPath(word, current));

  qvn::qt_shell::MainWindow window;
  if (paths.size() == 1 && IsArchive(paths[0])) {
    window.OpenArchive(paths[0]);
  } else {
    window.AddItems(paths);
  }
  window.show();
  QApplication::exec();
  return 0;
}
