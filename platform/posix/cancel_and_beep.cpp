// The user's cancel request without Windows: SIGINT (Ctrl+C) asks the running script to stop at
// the next line; the beep is the terminal bell.
#include <csignal>
#include <cstdio>

#include "platform/system.h"

namespace tav::platform {
namespace {
volatile std::sig_atomic_t g_cancel = 0;
extern "C" void on_interrupt(int) { g_cancel = 1; }
}  // namespace

void watch_for_cancel() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::signal(SIGINT, on_interrupt);
}

bool take_cancel_request() {
  if (!g_cancel) return false;
  g_cancel = 0;
  return true;
}

void beep() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

void unblock_user_input() {}

}  // namespace tav::platform
