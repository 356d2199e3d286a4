#include "choosers.h"

#include <commdlg.h>

#include <cstring>

#include "platform/wide_text.h"
#include "shell_services.h"

namespace qvn::shell {
namespace {

constexpr DWORD kOpenFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;

// The longest path the wide file calls take, in UTF-16 units, with its NUL.
constexpr DWORD kLongestPath = 32768;

// A filter list (pairs of NUL-terminated strings, then one more NUL) in UTF-16.
std::wstring WideFilter(const char* filter) {
  std::wstring wide;
  for (const char* at = filter; *at != '\0'; at += std::strlen(at) + 1) {
    wide += WideFromUtf8(at);
    wide.push_back(L'\0');
  }
  wide.push_back(L'\0');
  return wide;
}

// Runs one chooser with a buffer that holds the longest path, and returns
// its text as UTF-8.
std::string RunChooser(HWND owner, HINSTANCE instance, const char* title, const char* filter, DWORD flags,
                       BOOL(WINAPI* chooser)(LPOPENFILENAMEW)) {
  std::wstring buffer(kLongestPath, L'\0');
  const std::wstring wide_title = WideFromUtf8(title);
  const std::wstring wide_filter = WideFilter(filter);
  OPENFILENAMEW request;
  std::memset(&request, 0, sizeof request);
  request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  request.hwndOwner = owner;
  request.hInstance = instance;
  request.lpstrFilter = wide_filter.c_str();
  request.lpstrFile = buffer.data();
  request.nMaxFile = kLongestPath;
  request.lpstrTitle = wide_title.c_str();
  request.Flags = flags;
  if (!chooser(&request)) return {};
  buffer.resize(buffer.find(L'\0'));
  return Utf8FromWide(buffer);
}

ShellServices PlatformServices() {
  ShellServices services;
  services.choose_archive_to_open = ChooseArchiveToOpen;
  services.choose_archive_to_save = ChooseArchiveToSave;
  services.message_box = [](HWND owner, const std::string& text, const char* caption, UINT type) {
    return MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), type);
  };
  services.popup_menu = [](HWND owner, HMENU menu, POINT at) {
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
  };
  return services;
}

}  // namespace

std::string ChooseArchiveToOpen(HWND owner, HINSTANCE instance, const char* title, const char* filter) {
  return RunChooser(owner, instance, title, filter, kOpenFlags, GetOpenFileNameW);
}

std::string ChooseArchiveToSave(HWND owner, HINSTANCE instance, const char* title, const char* filter) {
  return RunChooser(owner, instance, title, filter, kSaveFlags, GetSaveFileNameW);
}

ShellServices& Services() {
  static ShellServices services = PlatformServices();
  return services;
}

}  // namespace qvn::shell
