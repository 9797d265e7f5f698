// The Run family, RunShell, RunEnviron and RunWithLogon: each names its display and wait modes
// and hands the program to the start engine.
#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/programs.h"

namespace tav {
namespace {

constexpr int kErrRunExit = 3252;

// The program, its parameters and, where the function has them, its working directory, display
// and wait modes, from the arguments that follow one another in that order.
ProgramStart given_start(InterpreterState& st, CallContext& call, bool with_directory) {
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  const int next = with_directory ? 4 : 3;
  if (with_directory) s.directory = wide_arg(st, call, 3);
  s.display = call.args[next].integer;
  s.wait = call.args[next + 1].integer;
  return s;
}

void start_given(InterpreterState& st, CallContext& call, const ProgramStart& s) {
  std::int32_t result = 0;
  if (start_program(st, s, result)) return_int(call, result);
}

template <int Display, int Wait>
void run_form(InterpreterState& st, CallContext& call) {
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  s.display = Display;
  s.wait = Wait;
  start_given(st, call, s);
}

void run_shell(InterpreterState& st, CallContext& call) {
  start_given(st, call, given_start(st, call, true));
}

void run_environ(InterpreterState& st, CallContext& call) {
  start_given(st, call, given_start(st, call, false));
}

void run_with_logon(InterpreterState& st, CallContext& call) {
  platform::LogonAccount who;
  who.user.assign(wide_arg(st, call, 6));
  who.domain.assign(wide_arg(st, call, 7));
  who.password.assign(wide_arg(st, call, 8));
  who.flags = static_cast<std::uint32_t>(call.args[9].integer);
  ProgramStart s = given_start(st, call, true);
  s.logon = &who;
  start_given(st, call, s);
  // The password lives no longer than the call.
  volatile char16_t* secret = who.password.data();
  for (std::size_t i = 0; i < who.password.size(); ++i) secret[i] = 0;
}

void run_exit(InterpreterState& st, CallContext&) { set_error(st, kErrRunExit); }

}  // namespace

extern const BuiltinRow kProgramRunBuiltins[] = {
    {"run", run_form<kDisplayNormal, kNoWait>},
    {"runwait", run_form<kDisplayNormal, kWait>},
    {"runhide", run_form<kDisplayHidden, kNoWait>},
    {"runhidewait", run_form<kDisplayHidden, kWait>},
    {"runicon", run_form<kDisplayIcon, kNoWait>},
    {"runiconwait", run_form<kDisplayIcon, kWait>},
    {"runzoom", run_form<kDisplayZoomed, kNoWait>},
    {"runzoomwait", run_form<kDisplayZoomed, kWait>},
    {"runshell", run_shell},
    {"runenviron", run_environ},
    {"runwithlogon", run_with_logon},
    {"runexit", run_exit},
    {"", nullptr},
};

}  // namespace tav
