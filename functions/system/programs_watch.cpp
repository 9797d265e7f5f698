// Running programs watched and ended: AppExist, AppWaitClose and TerminateApp, which find
// programs by their image names (or process ids) in the system's process list.
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/run/cancel_poll.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/process_names.h"
#include "functions/system/programs.h"
#include "platform/processes.h"
#include "platform/text_codepage.h"

#ifdef _WIN32
#include "functions/system/windows_lookup.h"
#endif

namespace tav {
namespace {

constexpr int kErrBadNameType = 1615;
constexpr int kErrWindowNotFound = 1464;
constexpr int kErrNotSupported = 1193;
constexpr int kDefaultRetries = 7;
constexpr std::uint32_t kCheckPause = 500;
constexpr std::uint32_t kCloseStep = 100;
constexpr std::uint32_t kCloseDeadline = 5000;
constexpr int kOwnSessionFlag = 1;
constexpr int kProcessIdFlag = 2;

enum class Seen { kRunning, kNotRunning, kUnknown };

// Which running programs a script's name stands for.
struct Target {
  std::u16string_view name;
  bool by_id = false;
  std::uint32_t id = 0;
  bool own_session = false;
};

bool read_target(InterpreterState& st, std::u16string_view name, int flags, Target& t) {
  t.name = name;
  t.own_session = (flags & kOwnSessionFlag) != 0;
  t.by_id = (flags & kProcessIdFlag) != 0;
  if (t.by_id) {
    std::string text;
    std::int32_t id = 0;
    if (!platform::utf16_to_ansi(name, platform::kCodePageUtf8, text) ||
        !parse_integer_text(text, id) || id <= 0)
      return false;
    t.id = static_cast<std::uint32_t>(id);
    return true;
  }
  if (program_file_name(name).empty()) {
    record_system_failure(st, 0, "'Invalid application name'");
    return false;
  }
  return true;
}

// The first running process the target stands for (id 0 when none).
Seen look(const Target& t, std::uint32_t& id) {
  std::vector<platform::RunningProcess> running;
  if (!platform::list_processes(t.own_session, running)) return Seen::kUnknown;
  for (const platform::RunningProcess& p : running) {
    bool match = t.by_id ? p.id == t.id : false;
    for (std::size_t k = 0; !t.by_id && !match && k < p.names.size(); ++k)
      match = process_name_matches(t.name, p.names[k]);
    if (match) {
      id = p.id;
      return Seen::kRunning;
    }
  }
  return Seen::kNotRunning;
}

// Pauses between two looks; false when the run was cancelled meanwhile, and at once when the
// run has a line budget (a fuzzer, a sandbox): such a run must end by its lines alone, so it
// never waits, and the watch ends with what the last look saw.
bool pause(InterpreterState& st) {
  if (st.line_budget >= 0) return false;
  platform::pause_between_checks(kCheckPause);
  CancelPoll poll(st);
  return !poll.stop(CancelPoll::kInterval);
}

// Looks up to retries + 1 times until the program is seen.
Seen look_with_retries(InterpreterState& st, const Target& t, int retries, bool& cancelled) {
  const int looks = retries < 0 || t.by_id ? 1 : retries + 1;
  std::uint32_t id = 0;
  for (int k = 0; k < looks; ++k) {
    const Seen seen = look(t, id);
    if (seen != Seen::kNotRunning) return seen;
    if (k + 1 < looks && !pause(st)) {
      cancelled = true;
      return Seen::kUnknown;
    }
  }
  return Seen::kNotRunning;
}

struct WatchArgs {
  std::u16string_view name;
  int flags = 0;
  int retries = kDefaultRetries;
};

WatchArgs watch_args(InterpreterState& st, CallContext& call) {
  WatchArgs a;
  a.name = wide_arg(st, call, 1);
  if (call.argc >= 2) a.flags = call.args[2].integer;
  if (call.argc >= 3) a.retries = call.args[3].integer;
  return a;
}

void app_exist(InterpreterState& st, CallContext& call) {
  const WatchArgs a = watch_args(st, call);
  Target t;
  if (!read_target(st, a.name, a.flags, t)) return return_int(call, 0);
  bool cancelled = false;
  return_int(call, look_with_retries(st, t, a.retries, cancelled) == Seen::kRunning ? 1 : 0);
}

// 1 once the program is not running, whether it ran at all or not: a script that waits for a
// program to go away may go on either way. 0 when the list cannot be read or the run is cancelled.
void app_wait_close(InterpreterState& st, CallContext& call) {
  const WatchArgs a = watch_args(st, call);
  Target t;
  if (!read_target(st, a.name, a.flags, t)) return return_int(call, 0);
  bool cancelled = false;
  Seen seen = look_with_retries(st, t, a.retries, cancelled);
  std::uint32_t id = 0;
  while (seen == Seen::kRunning) {
    if (!pause(st)) return return_int(call, 0);
    seen = look(t, id);
  }
  return_int(call, seen == Seen::kNotRunning ? 1 : 0);
}

// The window a name names, looked up once by the window functions' own rules.
std::uintptr_t find_window(InterpreterState& st, std::u16string_view name) {
#ifdef _WIN32
  return reinterpret_cast<std::uintptr_t>(windows::find_window_by_name(st, name, 0));
#else
  (void)st;
  (void)name;
  return 0;
#endif
}

bool end_window(InterpreterState& st, std::u16string_view name, int type, std::int32_t& result) {
  if (name.empty() && type == 0) {
    // The script's own window: the run ends instead.
    set_error(st, kErrorExit);
    result = 1;
    return false;
  }
  const std::uintptr_t w = name.empty() ? 0 : find_window(st, name);
  if (!w) {
    set_error(st, kErrWindowNotFound);
    return false;
  }
  if (type == 2) {
    result = platform::end_process(platform::window_process_id(w)) ? 1 : 0;
    return true;
  }
  platform::ask_window_to_close(w, type == 0);
  // A window may take a moment to close; it is watched for a while rather than looked at once.
  CancelPoll poll(st);
  for (std::uint32_t waited = 0; waited < kCloseDeadline; waited += kCloseStep) {
    platform::pause_between_checks(kCloseStep);
    if (poll.stop(CancelPoll::kInterval)) return false;
    if (!platform::window_alive(w)) {
      result = 1;
      return true;
    }
  }
  return true;
}

void terminate_app(InterpreterState& st, CallContext& call) {
  const int flag = call.argc >= 3 ? call.args[3].integer : 0;
  std::int32_t result = 0;
  if (end_program(st, wide_arg(st, call, 1), call.args[2].integer, flag, result))
    return_int(call, result);
}

}  // namespace

bool end_program(InterpreterState& st, std::u16string_view name, int type, int flag,
                 std::int32_t& result) {
  result = 0;
  if (type < 0 || type > 3) {
    set_error(st, kErrBadNameType);
    return false;
  }
  if (type < 3) {
    if (!platform::kHasWindows) {
      set_error(st, kErrNotSupported);
      return false;
    }
    return end_window(st, name, type, result);
  }
  Target t;
  if (!read_target(st, name, flag & kOwnSessionFlag, t)) return true;
  std::uint32_t id = 0;
  if (look(t, id) == Seen::kRunning) result = platform::end_process(id) ? 1 : 0;
  return true;
}

extern const BuiltinRow kProgramWatchBuiltins[] = {
    {"appexist", app_exist},
    {"appwaitclose", app_wait_close},
    {"terminateapp", terminate_app},
    {"", nullptr},
};

}  // namespace tav
