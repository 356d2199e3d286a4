// window_probe: finds a top-level window by its caption, for the smoke test.
//
//   window_probe wait CAPTION SECONDS   exit 0 once the window exists, 1 on time-out
//   window_probe close CAPTION          posts WM_CLOSE to it; exit 1 if it is not there
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "wait") == 0) {
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[3])) * 1000;
    while (GetTickCount() < deadline) {
      HWND window = FindWindowA(nullptr, argv[2]);
      if (window != nullptr && IsWindowVisible(window)) return 0;
      Sleep(100);
    }
    std::fprintf(stderr, "window_probe: no window \"%s\"\n", argv[2]);
    return 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "close") == 0) {
    HWND window = FindWindowA(nullptr, argv[2]);
    if (window == nullptr) return 1;
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: window_probe wait CAPTION SECONDS | close CAPTION\n");
  return 2;
}
