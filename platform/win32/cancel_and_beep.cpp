// The user's cancel request: Ctrl+Break (or Ctrl+C) in a console, the Break key otherwise; and
// the two system beeps.
#include <windows.h>

#include "platform/system.h"

namespace tav::platform {
namespace {

volatile LONG g_cancel = 0;

BOOL WINAPI on_console_control(DWORD type) {
  if (type == CTRL_BREAK_EVENT || type == CTRL_C_EVENT) {
    InterlockedExchange(&g_cancel, 1);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void watch_for_cancel() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(on_console_control, TRUE);
}

bool take_cancel_request() {
  // A GUI host has no console: the Break key pressed since the last look counts too.
  if (GetAsyncKeyState(VK_CANCEL) & 1) InterlockedExchange(&g_cancel, 1);
  return InterlockedExchange(&g_cancel, 0) != 0;
}

void beep() {
  MessageBeep(0xFFFFFFFF);
  MessageBeep(0);
}

void unblock_user_input() {
  // Looked up at run time: systems without it have nothing blocked.
  using BlockInputProc = BOOL(WINAPI*)(BOOL);
  HMODULE user = GetModuleHandleA("user32.dll");
  auto block = user ? reinterpret_cast<BlockInputProc>(
                          reinterpret_cast<void*>(GetProcAddress(user, "BlockInput")))
                    : nullptr;
  if (block) block(FALSE);
}

}  // namespace tav::platform
