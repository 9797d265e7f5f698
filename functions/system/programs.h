// The start engine shared by the Run family, RunShell, RunEnviron and RunWithLogon, and the
// ending of programs shared by TerminateApp and IntControl.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interpreter_state.h"
#include "platform/processes.h"

namespace tav {

inline constexpr int kNoWait = 33;
inline constexpr int kWait = 34;
inline constexpr int kGetProcessId = 35;
inline constexpr int kGetExitCode = 36;

inline constexpr int kDisplayNormal = 2;
inline constexpr int kDisplayIcon = 1;
inline constexpr int kDisplayZoomed = 3;
inline constexpr int kDisplayHidden = -1;
inline constexpr int kDisplayNoActivate = 4;

inline constexpr int kErrBadWait = 3383;
inline constexpr int kErrBadDisplay = 3384;

struct ProgramStart {
  std::u16string_view program;
  std::u16string_view parameters;
  std::u16string_view directory;  // empty: the current directory
  int display = kDisplayNormal;
  int wait = kNoWait;
  const platform::LogonAccount* logon = nullptr;  // set for RunWithLogon
};

// Starts a program through the fallbacks and waits as the wait mode says. False with the error
// set; else `result` is what the call returns.
bool start_program(InterpreterState& st, const ProgramStart& start, std::int32_t& result);

// The system's window state for a display mode; false for a mode that is none.
bool show_state_of(int display, int& show);

// Ends a program: types 0 to 2 name a window, 3 a program (flag 1: of the own session only).
// False with the error set; else `result` is the call's result.
bool end_program(InterpreterState& st, std::u16string_view name, int type, int flag,
                 std::int32_t& result);

}  // namespace tav
