// Clock, the message pump and waits, process facts and the engine's window classes on Windows.
#include "platform/system.h"

#include <windows.h>

#include <ctime>

namespace tav::platform {
namespace {

std::uintptr_t g_module_instance = 0;

// Dispatches what is queued. A WM_QUIT belongs to the host's own message loop, so it is not
// dispatched: it is handed back through `quit_code` for the caller to post again.
bool pump_until_quit(WPARAM* quit_code) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *quit_code = msg.wParam;
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return false;
}

HINSTANCE class_instance() {
  // Only the DLL's DllMain records an instance; linked into an executable, the classes belong
  // to the executable's module.
  std::uintptr_t instance = module_instance();
  return instance ? reinterpret_cast<HINSTANCE>(instance) : GetModuleHandleA(nullptr);
}

bool registered(ATOM atom) {
  return atom != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool register_class_a(const char* name, int window_extra, int background) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.cbWndExtra = window_extra;
  wc.hInstance = class_instance();
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
  wc.lpszClassName = name;
  return registered(RegisterClassA(&wc));
}

bool register_class_w(const wchar_t* name, int background) {
  WNDCLASSW wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = class_instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
  wc.lpszClassName = name;
  return registered(RegisterClassW(&wc));
}

}  // namespace

std::uint32_t tick_count() {
  return GetTickCount();
}

std::int64_t unix_time() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void pump_messages() {
  WPARAM quit_code = 0;
  if (pump_until_quit(&quit_code)) PostQuitMessage(static_cast<int>(quit_code));
}

void wait_pumping(std::uint32_t ms) {
  const DWORD start = GetTickCount();
  WPARAM quit_code = 0;
  bool quit = false;
  for (;;) {
    if (!quit) quit = pump_until_quit(&quit_code);
    // Unsigned difference, so the wait survives the tick counter wrapping.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) break;
    // Once WM_QUIT is held back the queue may still hold other input we will not dispatch, so
    // wait on the clock alone instead of waking for it again and again.
    if (quit) {
      Sleep(ms - elapsed);
      break;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, ms - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
}

ProcessFacts query_process_facts() {
  ProcessFacts facts;
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version)) {
    facts.nt_family = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    facts.major_version = version.dwMajorVersion;
    facts.minor_version = version.dwMinorVersion;
  }
  // IsWow64Process is missing from older systems, hence the run-time lookup.
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  if (HMODULE kernel = GetModuleHandleA("KERNEL32.DLL")) {
    FARPROC p = GetProcAddress(kernel, "IsWow64Process");
    auto is_wow64 = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void (*)()>(p));
    BOOL wow64 = FALSE;
    if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64)) facts.wow64 = wow64 != 0;
  }
  facts.dbcs_enabled = GetSystemMetrics(SM_DBCSENABLED) != 0;
  return facts;
}

bool register_window_classes() {
  // Stops at the first class that cannot be registered; the ones before it stay registered.
  if (!register_class_a("ql8wcmmn", 0, COLOR_WINDOW)) return false;
  if (!register_class_a("ql9wcdlg", 38, COLOR_BTNFACE)) return false;
  if (!register_class_a("ql0wcdl2", 0, COLOR_BTNFACE)) return false;
  // The wide-character call only exists on NT-family systems.
  bool nt = (GetVersion() & 0x80000000u) == 0;
  if (nt) return register_class_w(L"ql0wcdl3", COLOR_BTNFACE);
  return register_class_a("ql0wcdl3", 0, COLOR_BTNFACE);
}

std::uintptr_t parent_window(std::uintptr_t window) {
  HWND parent = GetParent(reinterpret_cast<HWND>(window));
  return parent ? reinterpret_cast<std::uintptr_t>(parent) : window;
}

int measure_default_window_bottom() {
  HWND probe = CreateWindowA("ql8wcmmn", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(module_instance()), nullptr);
  if (!probe) return 0;
  RECT r{};
  GetWindowRect(probe, &r);
  DestroyWindow(probe);
  return r.bottom;
}

// Read from the process, not from a C runtime's copy taken when it started.
bool environment_flag(const char* name) {
  char value[4] = {};
  DWORD got = GetEnvironmentVariableA(name, value, sizeof value);
  return got == 1 && value[0] == '1';
}

void set_module_instance(std::uintptr_t instance) {
  g_module_instance = instance;
}
std::uintptr_t module_instance() {
  return g_module_instance;
}

}  // namespace tav::platform
