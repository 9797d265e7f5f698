// The start engine: a command line built from the program and its parameters, the system's
// process creation tried through a fixed order of fallbacks, and the optional wait for the end.
#include <string>

#include "engine/run/cancel_poll.h"
#include "engine/errors/errors.h"
#include "engine/errors/messages.h"
#include "functions/system/command_line.h"
#include "functions/system/programs.h"
#include "platform/processes.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kErrStartFailed = 1932;
constexpr int kMsgStartFailed = 868;
constexpr int kMsgBadShortcut = 867;
// last_exit_code holds this value until a waited program's real exit code replaces it.
constexpr std::int64_t kExitCodeUnknown = 99999;
constexpr std::uint32_t kElevationRequired = 740;
constexpr std::uint32_t kWaitSlice = 50;

struct Attempt {
  platform::StartResult outcome;
  std::u16string command_line;
};

class StartEngine {
 public:
  StartEngine(InterpreterState& st, const ProgramStart& s, int show) : st_(st), s_(s), show_(show) {}

  // Tries in order: the registered program with its extra path prefix, then the plain command
  // line, then fallbacks picked by how the plain attempt failed. Any success ends the search.
  bool run(platform::Process& p) {
    std::u16string registered, extra;
    if (platform::registered_program(s_.program, registered, extra) &&
        create(join_command_line(quote_program(registered), s_.parameters), extra, p))
      return true;
    if (create(join_command_line(quote_program(s_.program), s_.parameters), {}, p)) return true;
    // `first` is the failure of the plain attempt, not of the registered one.
    const platform::StartFailure first = last_.outcome.failure;
    if (first == platform::StartFailure::kFileNotFound && program_with_arguments(p)) return true;
    if (first == platform::StartFailure::kBadFormat && document(p)) return true;
    // The shortcut is tried after the specific fallback for either failure has also failed.
    if ((first == platform::StartFailure::kFileNotFound ||
         first == platform::StartFailure::kBadFormat) &&
        shortcut(p))
      return true;
    return false;
  }

  const Attempt& telling() const { return telling_; }
  bool bad_shortcut() const { return bad_shortcut_; }

 private:
  bool create(std::u16string command_line, std::u16string_view path_prefix, platform::Process& p) {
    platform::StartRequest r;
    // The arguments are split before the line is moved into the request; the other order would
    // split an emptied string.
    r.arguments = split_command_line(command_line);
    r.command_line = std::move(command_line);
    r.program.assign(s_.program);
    r.parameters.assign(s_.parameters);
    r.directory.assign(s_.directory);
    r.show = show_;
    r.creation_flags = st_.process_creation_flags;
    r.path_prefix.assign(path_prefix);
    last_.command_line = r.command_line;
    if (s_.logon) {
      std::string failed_call;
      last_.outcome = platform::start_process_as(r, *s_.logon, p, failed_call);
      // A non-empty failed_call names the system call that failed, and it is recorded with the
      // outcome's code.
      if (!failed_call.empty()) record_system_failure(st_, last_.outcome.code, failed_call);
    } else {
      last_.outcome = platform::start_process(r, p);
    }
    // The first failure that got past "not found" says most about what went wrong.
    if (telling_.command_line.empty() ||
        telling_.outcome.failure == platform::StartFailure::kFileNotFound)
      telling_ = last_;
    return last_.outcome.failure == platform::StartFailure::kNone;
  }

  // A program written with its own arguments ("prog.exe -x"). Only a first word that names a
  // program as it stands is taken, so that a missing "C:\Program Files\x.exe" never starts
  // "C:\Program.exe".
  bool program_with_arguments(platform::Process& p) {
    // A quoted program is taken as one name and is never split into words.
    if (!s_.program.empty() && s_.program[0] == u'"') return false;
    const LeadingWord lw = split_leading_word(s_.program);
    // Example: "prog.exe -x" splits into "prog.exe" and "-x". It is started as quoted "prog.exe",
    // "-x" and then the parameters.
    if (lw.rest.empty() || !platform::names_program(lw.word)) return false;
    std::u16string line = join_command_line(quote_argument(lw.word), lw.rest);
    return create(join_command_line(line, s_.parameters), {}, p);
  }

  // A document: the program that opens its type, with the document in its command.
  bool document(platform::Process& p) {
    std::u16string command;
    // The opener's command comes from the document's type; its first word is the program that is
    // started.
    if (!platform::document_opener(s_.program, s_.directory, command)) return false;
    const LeadingWord lw = split_leading_word(command);
    if (lw.word.empty()) return false;
    // A command with "%1" is filled with the document and the parameters. Otherwise only the
    // quoted document follows the opener, and the parameters are not passed.
    const std::u16string arguments =
        lw.rest.find(u"%1") != std::u16string::npos
            ? fill_association_template(lw.rest, s_.program, s_.parameters)
            : quote_program(s_.program);
    return create(join_command_line(quote_argument(lw.word), arguments), {}, p);
  }

  bool shortcut(platform::Process& p) {
    std::u16string file;
    if (!platform::find_shortcut(s_.program, file)) return false;
    std::uint32_t code = 0;
    if (platform::start_shortcut(file, s_.parameters, s_.directory, show_, p, code)) return true;
    // A failure with code 0 marks the shortcut as bad, so the report uses the bad-shortcut message
    // instead of a system error text.
    if (code == 0) bad_shortcut_ = true;
    return false;
  }

  InterpreterState& st_;
  const ProgramStart& s_;
  int show_;
  Attempt last_;
  Attempt telling_;
  bool bad_shortcut_ = false;
};

std::string utf8(std::u16string_view w) {
  std::string out;
  // A failed conversion gives empty text rather than a partial one.
  if (!platform::utf16_to_ansi(w, platform::kCodePageUtf8, out)) out.clear();
  return out;
}

void report_start_failure(InterpreterState& st, const StartEngine& engine) {
  set_error(st, kErrStartFailed);
  // The error number is always set; the detail text is added only when the error mode is not off.
  if (st.error_mode == kErrorModeOff) return;
  const Attempt& a = engine.telling();
  std::string detail;
  if (engine.bad_shortcut()) {
    detail = std::string(message_text(kMsgBadShortcut));
  } else {
    detail = utf8(platform::system_error_text(a.outcome.code));
    // Code 740 means the program needs elevation, so the text names this program and the command
    // line.
    if (a.outcome.code == kElevationRequired)
      detail += "  " + utf8(platform::own_program_path()) +
                " does not have sufficient elevation to run " + utf8(a.command_line) +
                ".  Use ShellExecute?";
  }
  // The detail follows the start-failure message after a blank line, indented four spaces.
  add_error_info(st, std::string(message_text(kMsgStartFailed)) + "\n\n    " + detail);
}

// Waits for the end, dispatching messages; a cancel ends the wait with the cancel's error.
bool wait_for_end(InterpreterState& st, const platform::Process& p) {
  CancelPoll poll(st);
  // Waits in 50 ms slices and checks for a cancel between slices. A cancel returns false before
  // any exit code is read.
  while (!platform::wait_for_end(p, kWaitSlice))
    if (poll.stop(CancelPoll::kInterval)) return false;
  return true;
}

}  // namespace

bool show_state_of(int display, int& show) {
  switch (display) {
    case kDisplayNormal:
      show = platform::kShowNormal;
      return true;
    case kDisplayIcon:
      show = platform::kShowMinimize;
      return true;
    case kDisplayZoomed:
      show = platform::kShowMaximized;
      return true;
    case kDisplayNoActivate:
      show = platform::kShowNoActivate;
      return true;
    case kDisplayHidden:
      show = platform::kShowHide;
      return true;
    default:
      return false;
  }
}

bool start_program(InterpreterState& st, const ProgramStart& start, std::int32_t& result) {
  // The wait mode is checked before the display mode, so a call with both wrong reports the bad
  // wait.
  if (start.wait < kNoWait || start.wait > kGetExitCode) {
    set_error(st, kErrBadWait);
    return false;
  }
  int show = 0;
  if (!show_state_of(start.display, show)) {
    set_error(st, kErrBadDisplay);
    return false;
  }
  // Reset before the start, so a failed start or a run without waiting leaves 99999 behind.
  st.last_exit_code = kExitCodeUnknown;
  StartEngine engine(st, start, show);
  platform::Process p;
  if (!engine.run(p)) {
    report_start_failure(st, engine);
    return false;
  }
  if (st.startup_idle_wait > 0)
    platform::wait_until_idle(p, static_cast<std::uint32_t>(st.startup_idle_wait));
  // The result is 1 for kNoWait and kWait, the process id for kGetProcessId, and the exit code,
  // cast to 32 bits, for kGetExitCode.
  result = 1;
  if (start.wait == kGetProcessId) result = static_cast<std::int32_t>(p.id);
  if (start.wait == kWait || start.wait == kGetExitCode) {
    if (!wait_for_end(st, p)) {
      // The process is released on a cancel too, and the call returns false.
      platform::release(p);
      return false;
    }
    const std::uint32_t code = platform::exit_code(p);
    st.last_exit_code = static_cast<std::int32_t>(code);
    if (start.wait == kGetExitCode) result = static_cast<std::int32_t>(code);
  }
  platform::release(p);
  return true;
}

}  // namespace tav
