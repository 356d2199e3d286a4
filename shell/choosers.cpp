/*
 * Puts up the system's open, save and folder choosers, turning UTF-8 titles and filters into
 * UTF-16 and the chosen path back into UTF-8. It also collects these, with the message box, the
 * replace question, the popup menu and the contents window, into one table of functions.
 * Services() fills that table at its first call and returns the same changeable object from then
 * on. An empty path stands for a cancelled chooser and a failed one alike.
 */
#include "choosers.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <cstring>

#include "contents_window.h"
#include "platform/wide_text.h"
#include "shell_services.h"
#include "sized_box.h"
#include "window_words.h"

namespace qvn::shell {
namespace {

// Neither set has OFN_NOCHANGEDIR, so a choice may move the current folder; relative paths must be
// made full before a chooser runs.
constexpr DWORD kOpenFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = OFN_LONGNAMES | OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;

// The longest path the wide file calls take, in UTF-16 units, with its NUL.
constexpr DWORD kLongestPath = 32768;

// A filter list (pairs of NUL-terminated strings, then one more NUL) in UTF-16.
std::wstring WideFilter(const char* filter) {
  std::wstring wide;
  // Each step skips one string and its NUL, and the empty string ends the list. For kArchiveFilter
  // the steps are 10 and 6, so reading stops at offset 16 and the result holds 17 units.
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
  // The request keeps bare pointers into these three strings, so they must outlive the chooser
  // call. The buffer starts with a NUL, which means no file name is proposed.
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
  // The path ends at the first NUL; without the cut, the rest of the 32768 units would be
  // converted too.
  buffer.resize(buffer.find(L'\0'));
  return Utf8FromWide(buffer);
}

// Releases a COM interface as its pointer goes.
template <typename Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

// The folder chooser of Extract To: the system's item chooser picking folders.
std::string ChooseFolder(HWND owner) {
  Released<IFileOpenDialog> chooser;
  // This needs COM initialised on the calling thread; otherwise it fails, and the caller sees the
  // same "" as for a cancel.
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(&chooser.pointer)))) {
    return {};
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The default options are read first, so that only the two flags are added to them.
  // FOS_FORCEFILESYSTEM limits the choice to items that have the file system path asked for below.
  chooser.pointer->GetOptions(&options);
  chooser.pointer->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  chooser.pointer->SetTitle(WideFromUtf8(kExtractToTitle).c_str());
  if (chooser.pointer->Show(owner) != S_OK) return {};
  Released<IShellItem> item;
  if (FAILED(chooser.pointer->GetResult(&item.pointer))) return {};
  wchar_t* path = nullptr;
  if (FAILED(item.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string chosen = Utf8FromWide(path);
  CoTaskMemFree(path);
  return chosen;
}

ReplaceChoice AskReplace(HWND owner, const std::string& text) {
  const std::vector<BoxButton> buttons = {
      {IDYES, L"&Replace"}, {IDTRYAGAIN, L"Replace &All"}, {IDNO, L"&Keep"}, {IDCONTINUE, L"Keep A&ll"},
      {IDABORT, L"Cancel"}};
  // Escape keeps the file, the answer that loses nothing.
  switch (ShowSizedBox(owner, WideFromUtf8(text), WideFromUtf8(kAppTitle), kWarningIcon, buttons, IDNO)) {
    case IDYES: return ReplaceChoice::kReplace;
    case IDTRYAGAIN: return ReplaceChoice::kReplaceAll;
    case IDCONTINUE: return ReplaceChoice::kKeepAll;
    case IDABORT: return ReplaceChoice::kCancel;
    // IDNO comes here, as does a result that matches no button, so an unexpected answer replaces
    // nothing.
    default: return ReplaceChoice::kKeep;
  }
}

ShellServices PlatformServices() {
  ShellServices services;
  services.choose_archive_to_open = ChooseArchiveToOpen;
  services.choose_archive_to_save = ChooseArchiveToSave;
  services.message_box = [](HWND owner, const std::string& text, const char* caption, UINT type) {
    return ShowMessageBox(owner, WideFromUtf8(text), WideFromUtf8(caption), type);
  };
  services.choose_folder = ChooseFolder;
  services.open_contents = RunContentsWindow;
  services.ask_replace = AskReplace;
  services.popup_menu = [](HWND owner, HMENU menu, POINT at) {
    // TPM_RETURNCMD makes the call return the chosen item's id, or 0 for none, instead of posting
    // a command to the owner.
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
