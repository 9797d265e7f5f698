// The Run family, RunShell, RunEnviron and RunWithLogon: each names its display and wait modes
// and hands the program to the start engine.
#include "engine/builtins.h"
#include "engine/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/programs.h"

namespace tav {
namespace {

constexpr int kErrRunExit = 3252;

void run_with(InterpreterState& st, CallContext& call, int display, int wait) {
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  s.display = display;
  s.wait = wait;
  std::int32_t result = 0;
  if (start_program(st, s, result)) return_int(call, result);
}

template <int Display, int Wait>
void run_form(InterpreterState& st, CallContext& call) {
  run_with(st, call, Display, Wait);
}

void run_shell(InterpreterState& st, CallContext& call) {
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  s.directory = wide_arg(st, call, 3);
  s.display = call.args[4].integer;
  s.wait = call.args[5].integer;
  std::int32_t result = 0;
  if (start_program(st, s, result)) return_int(call, result);
}

void run_environ(InterpreterState& st, CallContext& call) {
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  s.display = call.args[3].integer;
  s.wait = call.args[4].integer;
  std::int32_t result = 0;
  if (start_program(st, s, result)) return_int(call, result);
}

void run_with_logon(InterpreterState& st, CallContext& call) {
  platform::LogonAccount who;
  who.user.assign(wide_arg(st, call, 6));
  who.domain.assign(wide_arg(st, call, 7));
  who.password.assign(wide_arg(st, call, 8));
  who.flags = static_cast<std::uint32_t>(call.args[9].integer);
  ProgramStart s;
  s.program = wide_arg(st, call, 1);
  s.parameters = wide_arg(st, call, 2);
  s.directory = wide_arg(st, call, 3);
  s.display = call.args[4].integer;
  s.wait = call.args[5].integer;
  s.logon = &who;
  std::int32_t result = 0;
  const bool done = start_program(st, s, result);
  // The password lives no longer than the call.
  for (char16_t& c : who.password) c = 0;
  if (done) return_int(call, result);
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
