// QVN Builder on Linux: the process entry. One main window is the whole
// program; Qt's event loop is its only loop, and the process ends with 0
// when the window closes. What the arguments ask for is command_line.h's;
// "--help" and "--version" need no display. With no display to open the
// window on, a sentence says so and the status is 1; an unknown option
// gives the usage and status 2.
#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "main_window.h"
#include "platform/file_system.h"
#include "qvn_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: qvn-builder [ITEM|ARCHIVE.qvn]...\n"
    "       qvn-builder --extract-here ARCHIVE...\n"
    "       qvn-builder --pack ITEM...\n"
    "Opens the QVN Builder window. ITEMs (files and folders) become the rows of\n"
    "the list that Pack packs; a lone ARCHIVE.qvn is opened to show what it holds.\n"
    "\n"
    "  --extract-here  extract each ARCHIVE beside itself, then close\n"
    "  --pack          pack the ITEMs into an archive chosen in the Save box, then close\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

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
  if (const auto early = qvn::qt_shell::ReadCommandLine(argc, argv); early.help || early.version) {
    std::fputs(early.help ? kUsage : "qvn-builder " QVN_VERSION "\n", stdout);
    return 0;
  }
  if (!HasDisplay()) {
    std::fputs("qvn-builder: there is no display to open the window on (DISPLAY is not set)\n", stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setOrganizationName("QVN Builder");  // settings in ~/.config/QVN Builder/
  QApplication::setApplicationName("QVN Builder");
  QApplication::setApplicationVersion(QVN_VERSION);
  QApplication::setDesktopFileName("qvn-builder");
  QApplication::setWindowIcon(QIcon::fromTheme("qvn-builder"));
  // Stored names that are not UTF-8 are read in this code page (Windows-1252
  // unless the setting names another, as qvn --name-code-page does).
  if (const QString code_page = QSettings().value("names/code_page").toString(); !code_page.isEmpty()) {
    (void)qvn::SetNameCodePage(code_page.toStdString());  // an unknown one leaves Windows-1252
  }

  const auto arguments = qvn::qt_shell::ReadCommandLine(argc, argv);
  if (!arguments.unknown.empty()) {
    std::fprintf(stderr, "qvn-builder: unknown option '%s'\n%s", arguments.unknown.c_str(), kUsage);
    return 2;
  }
  std::string current;
  qvn::HostFileSystem().CurrentFolder(current);
  qvn::qt_shell::MainWindow window;
  window.show();
  qvn::qt_shell::StartFromCommandLine(window, arguments, current);
  QApplication::exec();
  return 0;
}
