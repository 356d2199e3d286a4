// window_probe: looks at and drives a top-level window by its caption, for
// the smoke test.
//
//   window_probe wait CAPTION SECONDS     exit 0 once the window exists, 1 on time-out
//   window_probe close CAPTION            posts WM_CLOSE to it; exit 1 if it is not there
//   window_probe answers CAPTION          exit 0 when it answers a message within a second
//   window_probe text CAPTION ID          prints the text of its control ID
//   window_probe drop CAPTION PATH...     drops PATHs on its list box, as Explorer would
//   window_probe rows CAPTION             prints the number of rows of its list box
//
// A drop handle belongs to the process that reads it, so `drop` writes the
// DROPFILES block into the window's own process and posts WM_DROPFILES
// with its address there; a fixed block's address is its handle. The
// block is never freed: DragFinish frees it as heap memory, which it is
// not, and the failure is harmless in a test.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kAnswerMilliseconds = 1000;

HWND FindVisible(const char* caption) {
  HWND window = FindWindowA(nullptr, caption);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

int Wait(const char* caption, const char* seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::atoi(seconds)) * 1000;
  while (GetTickCount64() < deadline) {
    if (FindVisible(caption) != nullptr) return 0;
    Sleep(100);
  }
  std::fprintf(stderr, "window_probe: no window \"%s\"\n", caption);
  return 1;
}

int Answers(HWND window) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerMilliseconds, &result) != 0) return 0;
  std::fprintf(stderr, "window_probe: the window does not answer\n");
  return 1;
}

int PrintText(HWND window, const char* id) {
  HWND control = GetDlgItem(window, std::atoi(id));
  char text[1024] = "";
  DWORD_PTR copied = 0;
  if (control == nullptr || SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                                SMTO_ABORTIFHUNG, kAnswerMilliseconds, &copied) == 0) {
    return 1;
  }
  std::printf("%s\n", text);
  return 0;
}

int Drop(HWND window, int count, char** paths) {
  HWND list = FindWindowExA(window, nullptr, "ListBox", nullptr);
  if (list == nullptr) return 1;
  std::wstring names;
  for (int i = 0; i < count; ++i) {
    const int length = MultiByteToWideChar(CP_ACP, 0, paths[i], -1, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, paths[i], -1, name.data(), length);
    names += name;  // with its NUL
  }
  names.push_back(L'\0');
  std::string block(sizeof(DROPFILES), '\0');
  DROPFILES head{};
  head.pFiles = sizeof(DROPFILES);
  head.fWide = TRUE;
  std::memcpy(block.data(), &head, sizeof head);
  block.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));

  DWORD process_id = 0;
  GetWindowThreadProcessId(list, &process_id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return 1;
  void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written =
      remote != nullptr && WriteProcessMemory(process, remote, block.data(), block.size(), nullptr) != 0;
  CloseHandle(process);
  if (!written) return 1;
  return PostMessageA(list, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 3 ? argv[1] : "";
  if (command == "wait" && argc >= 4) return Wait(argv[2], argv[3]);
  HWND window = argc >= 3 ? FindVisible(argv[2]) : nullptr;
  if (command == "close") return window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (command == "answers") return window != nullptr ? Answers(window) : 1;
  if (command == "text" && argc >= 4) return window != nullptr ? PrintText(window, argv[3]) : 1;
  if (command == "drop" && argc >= 4) return window != nullptr ? Drop(window, argc - 3, argv + 3) : 1;
  if (command == "rows") {
    HWND list = window != nullptr ? FindWindowExA(window, nullptr, "ListBox", nullptr) : nullptr;
    if (list == nullptr) return 1;
    std::printf("%ld\n", static_cast<long>(SendMessageA(list, LB_GETCOUNT, 0, 0)));
    return 0;
  }
  std::fprintf(stderr,
               "usage: window_probe wait CAPTION SECONDS | close CAPTION | answers CAPTION | text CAPTION ID |"
               " drop CAPTION PATH... | rows CAPTION\n");
  return 2;
}
