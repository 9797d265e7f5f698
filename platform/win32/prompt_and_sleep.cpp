// Sleeping without the message pump, and the text prompt used for authorization codes.
#include <windows.h>

#include <string>

#include "platform/system.h"

namespace tav::platform {

// Blocks the calling thread without dispatching any messages while it waits.
void sleep_ms(std::uint32_t ms) { Sleep(ms); }

namespace {

// Shared between prompt_text, which owns it on its stack, and prompt_proc, which reaches it
// through the window's user data and writes answer and ok.
struct PromptState {
  std::string prompt;
  std::string caption;
  bool hide = false;
  std::string answer;
  bool ok = false;
  HWND edit = nullptr;
};

constexpr int kIdEdit = 100;

LRESULT CALLBACK prompt_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_CREATE stores the pointer, which is why WM_COMMAND checks it before use.
  auto* ps = reinterpret_cast<PromptState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The pointer comes from the last argument of CreateWindowExA in prompt_text.
      ps = static_cast<PromptState*>(cs->lpCreateParams);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ps));
      CreateWindowExA(0, "STATIC", ps->prompt.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 300, 20,
                      hwnd, nullptr, nullptr, nullptr);
      DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
      // Password style shows placeholder characters instead of the typed text.
      if (ps->hide) style |= ES_PASSWORD;
      ps->edit = CreateWindowExA(0, "EDIT", "", style, 10, 35, 300, 22, hwnd,
                                 reinterpret_cast<HMENU>(kIdEdit), nullptr, nullptr);
      CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 150, 65, 75,
                      25, hwnd, reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
      CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE, 235, 65, 75, 25, hwnd,
                      reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
      SetFocus(ps->edit);
      return 0;
    }
    case WM_COMMAND:
      if (ps && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        if (LOWORD(wp) == IDOK) {
          // Text longer than 1023 characters is cut to fit the buffer.
          char buf[1024] = {};
          GetWindowTextA(ps->edit, buf, sizeof buf);
          ps->answer = buf;
          ps->ok = true;
        }
        // Destroying the window ends the message loop in prompt_text; Cancel leaves ok false.
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_CLOSE:
      // Closing from the caption counts as Cancel, since ok stays false.
      DestroyWindow(hwnd);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

bool prompt_text(std::uintptr_t owner, std::string_view prompt, std::string_view caption,
                 bool hide_input, std::string& answer) {
  static const char* kClass = "ql0wcprm";
  WNDCLASSA wc{};
  wc.lpfnWndProc = prompt_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);  // a second registration fails harmlessly
  // ps must outlive the window, because prompt_proc keeps its address; the loop below keeps this
  // frame alive while the window exists.
  PromptState ps{std::string(prompt), std::string(caption), hide_input, {}, false, nullptr};
  HWND hwnd = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, kClass, ps.caption.c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, 330, 135, reinterpret_cast<HWND>(owner), nullptr,
                              wc.hInstance, &ps);
  if (!hwnd) return false;
  MSG msg;
  // IsDialogMessageA gives the popup dialog keys: Tab moves focus, Enter presses the default OK
  // button and Escape sends IDCANCEL.
  while (IsWindow(hwnd) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageA(hwnd, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // answer is left untouched unless OK was pressed.
  if (ps.ok) answer = ps.answer;
  return ps.ok;
}

}  // namespace tav::platform
