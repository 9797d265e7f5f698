// The probe window: a titled main window with an edit control, buttons, a menu with submenus and
// a child dialog, which writes one line for every key, character, command and click it receives
// to its record file, so that a test can check what really arrived. The probe program shows it
// in a process of its own; the probe test also shows one inside its own process, where the
// engine can read its menus.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace tav::probe {

constexpr int kEditId = 1000;
constexpr int kAlphaId = 1001;
constexpr int kBetaId = 1002;
constexpr int kDialogOkId = 2001;

inline FILE* g_record = nullptr;
inline HWND g_main = nullptr;
inline HWND g_edit = nullptr;
inline WNDPROC g_edit_proc = nullptr;

inline void record(const char* format, ...) {
  if (!g_record) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_record, format, args);
  va_end(args);
  std::fputc('\n', g_record);
  std::fflush(g_record);
}

// A key message: its name, the virtual key, whether the extended bit is set, and the scan code.
inline void record_key(const char* what, WPARAM vk, LPARAM lp) {
  record("%s %u ext=%d scan=%u", what, static_cast<unsigned>(vk),
         static_cast<int>((lp >> 24) & 1), static_cast<unsigned>((lp >> 16) & 0xFF));
}

inline bool key_message(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN: record_key("keydown", wp, lp); return true;
    case WM_KEYUP: record_key("keyup", wp, lp); return true;
    case WM_SYSKEYDOWN: record_key("syskeydown", wp, lp); return true;
    case WM_SYSKEYUP: record_key("syskeyup", wp, lp); return true;
    case WM_CHAR: record("char %u", static_cast<unsigned>(wp)); return true;
    default: return false;
  }
}

inline LRESULT CALLBACK edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  key_message(msg, wp, lp);
  if (msg == WM_LBUTTONDOWN) record("click edit");
  return CallWindowProcW(g_edit_proc, w, msg, wp, lp);
}

inline HMENU build_menu() {
  HMENU recent = CreatePopupMenu();
  AppendMenuW(recent, MF_STRING, 111, L"&First");
  AppendMenuW(recent, MF_STRING, 112, L"&Second");
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, L"&Open...\tCtrl+O");
  AppendMenuW(file, MF_STRING, 102, L"Save &As...\tF12");
  AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"&Recent");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, 199, L"E&xit");
  HMENU tools = CreatePopupMenu();
  AppendMenuW(tools, MF_STRING, 201, L"&Dialog...");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), L"&Tools");
  return bar;
}

inline LRESULT CALLBACK dialog_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    record("dialog command %u", static_cast<unsigned>(LOWORD(wp)));
    if (LOWORD(wp) == kDialogOkId) DestroyWindow(w);
    return 0;
  }
  if (msg == WM_CLOSE) {
    record("dialog close");
    DestroyWindow(w);
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

inline void open_dialog() {
  HWND d = CreateWindowExW(WS_EX_DLGMODALFRAME, L"TavProbeDialog", L"Probe Dialog",
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 200, 200, 240, 140,
                           g_main, nullptr, GetModuleHandleW(nullptr), nullptr);
  CreateWindowW(L"BUTTON", L"&OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 70, 50, 80, 26, d,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDialogOkId)),
                GetModuleHandleW(nullptr), nullptr);
  record("dialog open");
}

inline LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (key_message(msg, wp, lp)) return DefWindowProcW(w, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: {
      g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 10, 10, 300,
                               120, w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                               GetModuleHandleW(nullptr), nullptr);
      g_edit_proc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(g_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_proc)));
      CreateWindowW(L"BUTTON", L"&Alpha", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 140, 90, 26,
                    w, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kAlphaId)),
                    GetModuleHandleW(nullptr), nullptr);
      CreateWindowW(L"BUTTON", L"Beta", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 110, 140, 90, 26, w,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBetaId)),
                    GetModuleHandleW(nullptr), nullptr);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(g_edit);
      return 0;
    case WM_COMMAND:
      // Notifications of the edit control are not commands of the user.
      if (LOWORD(wp) == kEditId) return 0;
      record("command %u", static_cast<unsigned>(LOWORD(wp)));
      if (LOWORD(wp) == 201) open_dialog();
      if (LOWORD(wp) == 199) PostMessageW(w, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCOMMAND:
      record("syscommand %u", static_cast<unsigned>(wp & 0xFFF0));
      // No menu loop for Alt: it would swallow the keys that follow.
      if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    case WM_LBUTTONDOWN:
      record("click main %d %d", static_cast<int>(static_cast<short>(LOWORD(lp))),
             static_cast<int>(static_cast<short>(HIWORD(lp))));
      return 0;
    case WM_CLOSE:
      record("close");
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}


// Registers the classes and shows the window; false when it cannot be made.
inline bool show_probe(HINSTANCE instance, const std::wstring& record_path,
                       const std::wstring& title, int show) {
  g_record = _wfopen(record_path.c_str(), L"w");
  if (!g_record) return false;
  WNDCLASSW wc{};
  wc.lpfnWndProc = main_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"TavProbe";
  RegisterClassW(&wc);
  wc.lpfnWndProc = dialog_proc;
  wc.lpszClassName = L"TavProbeDialog";
  RegisterClassW(&wc);
  g_main = CreateWindowW(L"TavProbe", title.c_str(), WS_OVERLAPPEDWINDOW, 50, 50, 400, 300,
                         nullptr, build_menu(), instance, nullptr);
  if (!g_main) return false;
  ShowWindow(g_main, show);
  UpdateWindow(g_main);
  record("ready");
  return true;
}

// Runs the window's messages until it is closed.
inline void run_probe() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  record("exit");
  std::fclose(g_record);
  g_record = nullptr;
}

}  // namespace tav::probe
