// The window lookups that the window, keystroke and mouse functions share (Windows only): a
// window name found among the top-level windows or among a parent's children, with retries, and
// a window brought to the foreground.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/interpreter_state.h"

namespace tav::windows {

// A window name argument in UTF-16, whichever form the call has.
std::u16string name_arg(const InterpreterState& st, const CallContext& call, int k);
// A window name from ANSI text.
std::u16string name_from_ansi(std::string_view text);

// The top-level window a name names; `retries` more lookups one second apart. nullptr for none.
HWND find_window_by_name(InterpreterState& st, std::u16string_view name, int retries);
// The first child or descendant of `parent` whose title matches.
HWND find_child_by_name(HWND parent, std::u16string_view name);
// The window's title, read up to `limit` characters.
std::u16string window_title(HWND window, int limit = 2049);
// Brings the window to the foreground as WinActivate does.
void activate_window(InterpreterState& st, HWND window);
// Waits `ms` milliseconds pumping messages; false when the run was cancelled meanwhile.
bool wait_or_cancel(InterpreterState& st, std::uint32_t ms);
// Whether the window is a console (text-mode) window.
bool is_console_window(HWND window);
// The full path of the program that owns the window ("" when it cannot be found).
std::u16string window_program(InterpreterState& st, HWND window);

}  // namespace tav::windows

#endif  // _WIN32
