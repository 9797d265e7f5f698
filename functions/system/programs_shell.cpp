// What the shell and the system start for a script: ShellExecute and Print through the shell's
// actions, WinHelp, and RegApp, which registers a program under the application paths.
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/errors/messages.h"
#include "functions/data/text_forms.h"
#include "functions/system/command_line.h"
#include "functions/system/process_names.h"
#include "functions/system/programs.h"
#include "platform/processes.h"

namespace tav {
namespace {

constexpr int kErrShellExecute = 1449;
constexpr int kErrShellBase = 1900;
constexpr int kErrStartFailed = 1932;
constexpr int kErrRegAppNotFound = 1430;
constexpr int kErrRegAppWrite = 1431;
constexpr int kErrBadFlags = 1822;
constexpr int kErrHelpCommand = 1217;
constexpr int kShellSuccess = 32;

// The shell's show value for a display mode: anything unknown shows the window normally.
int shell_show(int display) {
  // Unknown display values are not rejected here, unlike in show_state_of; they fall back to the
  // default.
  switch (display) {
    case kDisplayIcon:
      return platform::kShowMinimize;
    case kDisplayNormal:
      return platform::kShowPlain;
    case kDisplayZoomed:
      return platform::kShowMaximized;
    case kDisplayHidden:
      return platform::kShowHide;
    case kDisplayNoActivate:
      return platform::kShowNoActivate;
    default:
      return platform::kShowNormal;
  }
}

// The request carries the file and parameters both separately and as a joined command line split
// into arguments. The shell's result number is returned as it is.
int shell_action(InterpreterState& st, std::u16string_view file, std::u16string_view parameters,
                 std::u16string_view directory, int display, std::u16string_view verb) {
  platform::StartRequest r;
  r.program.assign(file);
  r.parameters.assign(parameters);
  r.command_line = join_command_line(quote_program(file), parameters);
  r.arguments = split_command_line(r.command_line);
  r.directory.assign(directory);
  r.show = shell_show(display);
  return platform::shell_execute(r, verb, st.parent_window);
}

void shell_execute(InterpreterState& st, CallContext& call) {
  const std::u16string_view file = wide_arg(st, call, 1);
  if (file.empty()) {
    set_error(st, kErrShellExecute);
    return;
  }
  const int r = shell_action(st, file, wide_arg(st, call, 2), wide_arg(st, call, 3),
                             call.args[4].integer, wide_arg(st, call, 5));
  // Only results above kShellSuccess count: 33 returns 1, while 32 or less returns 0 with no error
  // set.
  return_int(call, r > kShellSuccess ? 1 : 0);
}

void print(InterpreterState& st, CallContext& call) {
  const int wait = call.args[4].integer;
  // The wait argument must lie within kNoWait to kGetExitCode (33 to 36).
  if (wait < kNoWait || wait > kGetExitCode) {
    set_error(st, kErrBadWait);
    return;
  }
  const int r = shell_action(st, wide_arg(st, call, 1), {}, wide_arg(st, call, 2),
                             call.args[3].integer, u"print");
  if (r > kShellSuccess) return return_int(call, 1);
  // Shell results with a text of their own keep it; the others are the general failure.
  const int number = r >= 0 && !message_text(kErrShellBase + r).empty() ? kErrShellBase + r
                                                                         : kErrStartFailed;
  set_error(st, number);
}

struct HelpCommand {
  std::u16string_view name;
  unsigned number;
  enum class Data { kNone, kText, kNumber } data;
};

// Each row gives a command name, the number passed to the help request, and whether the parameter
// goes along as text, as a number or not at all.
constexpr HelpCommand kHelpCommands[] = {
    {u"CONTENTS", 3, HelpCommand::Data::kNone},    {u"KEY", 0x0101, HelpCommand::Data::kText},
    {u"PARTIALKEY", 0x0105, HelpCommand::Data::kText},
    {u"COMMAND", 0x0102, HelpCommand::Data::kText}, {u"QUIT", 2, HelpCommand::Data::kNone},
    {u"HELPONHELP", 4, HelpCommand::Data::kNone},  {u"CONTEXT", 1, HelpCommand::Data::kNumber},
};

constexpr std::size_t kMaxHelpTarget = 1280;

void win_help(InterpreterState& st, CallContext& call) {
  const std::u16string_view file = wide_arg(st, call, 1);
  const std::u16string_view command = wide_arg(st, call, 2);
  const std::u16string_view parameter = wide_arg(st, call, 3);
  // "HTML" opens "file::/parameter" through the shell with HH.EXE, passed as one quoted argument.
  if (same_name_ignoring_case(command, u"HTML")) {
    std::u16string target(file);
    if (!parameter.empty()) target += u"::/" + std::u16string(parameter);
    // The target is cut to kMaxHelpTarget (1280) characters.
    if (target.size() > kMaxHelpTarget) target.resize(kMaxHelpTarget);
    const int r = shell_action(st, u"HH.EXE", quote_argument(target), {}, kDisplayNormal, {});
    return return_int(call, r > kShellSuccess ? 1 : 0);
  }
  for (const HelpCommand& c : kHelpCommands) {
    if (!same_name_ignoring_case(command, c.name)) continue;
    std::uintptr_t data = 0;
    // The local copy gives a terminated string whose pointer stays valid for the length of
    // help_request.
    const std::u16string text(parameter);
    if (c.data == HelpCommand::Data::kText) data = reinterpret_cast<std::uintptr_t>(text.c_str());
    if (c.data == HelpCommand::Data::kNumber) {
      std::uint32_t n = 0;
      // Only leading decimal digits are read: "12ab" gives 12, and an empty parameter gives 0.
      for (char16_t d : parameter) {
        if (d < u'0' || d > u'9') break;
        n = n * 10 + static_cast<std::uint32_t>(d - u'0');
      }
      data = n;
    }
    return return_int(call, platform::help_request(file, c.number, data, st.parent_window) ? 1 : 0);
  }
  // No table row matched, and the command was not "HTML".
  set_error(st, kErrHelpCommand);
}

void reg_app(InterpreterState& st, CallContext& call) {
  // The view argument is optional; when given it must be 0, 32 or 64.
  const int view = call.argc >= 3 ? call.args[3].integer : 0;
  std::u16string full;
  // The program search comes first, so a missing program reports not-found even when the view is
  // invalid too.
  if (!platform::search_program(wide_arg(st, call, 1), full)) {
    set_error(st, kErrRegAppNotFound);
    return;
  }
  if (view != 0 && view != 32 && view != 64) {
    set_error(st, kErrBadFlags);
    return;
  }
  if (!platform::register_program(full, wide_arg(st, call, 2), view)) {
    set_error(st, kErrRegAppWrite);
    return;
  }
  return_int(call, 1);
}

}  // namespace

extern const BuiltinRow kProgramShellBuiltins[] = {
    {"shellexecute", shell_execute},
    {"print", print},
    {"winhelp", win_help},
    {"regapp", reg_app},
    {"", nullptr},
};

}  // namespace tav
