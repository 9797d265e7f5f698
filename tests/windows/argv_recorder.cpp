// A program for the tests of program starts: writes the arguments it received to a file, as
// "[first][second]..." in UTF-8, and exits with the code it was given. Usage:
//   argv_recorder OUTPUT CODE MODE [ARGUMENTS...]
// MODE "-" exits at once; "path" writes the PATH it was given instead of its arguments; "stay" keeps a window titled "Argv Recorder Window" open until it is
// closed or the process is ended (at most 60 seconds, so that no test is left hanging).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND open_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ArgvRecorderClass";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowW(L"ArgvRecorderClass", L"Argv Recorder Window", WS_OVERLAPPEDWINDOW,
                            10, 10, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  return hwnd;
}

void stay(HWND hwnd) {
  SetTimer(hwnd, 1, 60000, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER) break;
    DispatchMessageW(&m);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 100;
  std::string text;
  for (int i = 4; i < argc; ++i) text += "[" + utf8(argv[i]) + "]";
  if (std::wstring(argv[3]) == L"path") {
    static wchar_t path[32768];
    if (GetEnvironmentVariableW(L"PATH", path, 32768)) text = utf8(path);
  }
  // The window is there before the file is, so a test that sees the file finds the window.
  const bool staying = std::wstring(argv[3]) == L"stay";
  HWND hwnd = staying ? open_window() : nullptr;
  FILE* f = _wfopen(argv[1], L"wb");
  if (!f) return 101;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  if (staying) stay(hwnd);
  return _wtoi(argv[2]);
}
