#include "choosers.h"

#include <commdlg.h>

#include <cstring>

#include "shell_services.h"

namespace qvn::shell {
namespace {

constexpr DWORD kOpenFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;

// Runs one chooser with its own buffer, emptied first, and returns its text.
std::string RunChooser(char (&buffer)[MAX_PATH], HWND owner, HINSTANCE instance, const char* title,
                       const char* filter, DWORD flags, BOOL(WINAPI* chooser)(LPOPENFILENAMEA)) {
  buffer[0] = '\0';
  OPENFILENAMEA request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  request.hwndOwner = owner;
  request.hInstance = instance;
  request.lpstrFilter = filter;
  request.lpstrFile = buffer;
  request.nMaxFile = MAX_PATH;
  request.lpstrTitle = title;
  request.Flags = flags;
  if (!chooser(&request)) buffer[0] = '\0';
  return buffer;
}

ShellServices PlatformServices() {
  ShellServices services;
  services.choose_archive_to_open = ChooseArchiveToOpen;
  services.choose_archive_to_save = ChooseArchiveToSave;
  services.message_box = [](HWND owner, const std::string& text, const char* caption, UINT type) {
    return MessageBoxA(owner, text.c_str(), caption, type);
  };
  return services;
}

}  // namespace

std::string ChooseArchiveToOpen(HWND owner, HINSTANCE instance, const char* title, const char* filter) {
  static char buffer[MAX_PATH];
  return RunChooser(buffer, owner, instance, title, filter, kOpenFlags, GetOpenFileNameA);
}

std::string ChooseArchiveToSave(HWND owner, HINSTANCE instance, const char* title, const char* filter) {
  static char buffer[MAX_PATH];
  return RunChooser(buffer, owner, instance, title, filter, kSaveFlags, GetSaveFileNameA);
}

std::string ArchivePathForPack(const std::string& chosen) {
  const std::size_t n = sizeof kArchiveSuffix - 1;
  if (chosen.size() >= n && lstrcmpiA(chosen.c_str() + chosen.size() - n, kArchiveSuffix) == 0) return chosen;
  return chosen + kArchiveSuffix;
}

ShellServices& Services() {
  static ShellServices services = PlatformServices();
  return services;
}

}  // namespace qvn::shell
