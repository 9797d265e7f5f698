// The waits: TimeWait until a local time, TimeDelay and Delay for a number of seconds. Each
// serves the message queue while it waits and ends as soon as the run is being stopped.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/date_time_text.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/time_family.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr int kErrWaitFormat = 1022;
constexpr int kErrFunctionFailed = 1825;
constexpr std::uint32_t kPollMs = 100;
// About 31 years: longer waits are waits without end, and the bound keeps the timer's
// 100-nanosecond count inside 64 bits.
constexpr double kMaxWaitMs = 1e12;

int compare(const DateTime& a, const DateTime& b) {
  const std::int64_t x[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const std::int64_t y[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

DateTime local_now() {
  const platform::CivilTime c = platform::local_time();
  return DateTime{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

// The moment a TimeWait argument names: a full date and time, or with year, month and day all
// 0 the next time the clock shows that time of day.
bool wait_target(std::string_view text, DateTime& target) {
  if (std::count(text.begin(), text.end(), ':') != 5) return false;
  DateTime t;
  if (!parse_date_time(text, t, DateCheck::kSyntax, false)) return false;
  if (t.year != 0 || t.month != 0 || t.day != 0)
    return parse_date_time(text, target, DateCheck::kStrict, true);
  if (!parse_date_time(text, t, DateCheck::kTimeOnly, true)) return false;
  const DateTime now = local_now();
  target = DateTime{now.year, now.month, now.day, t.hour, t.minute, t.second};
  if (compare(now, target) > 0) {
    DateTime today = target;
    return add_span(today, DateTime{0, 0, 1, 0, 0, 0}, target);
  }
  return true;
}

// Waits `ms` milliseconds in slices that serve the message queue.
void slice_wait(InterpreterState& st, std::uint64_t ms) {
  const std::uint64_t end = platform::monotonic_ms() + ms;
  for (;;) {
    if (run_is_stopping(&st)) return;
    const std::uint64_t at = platform::monotonic_ms();
    if (at >= end) return;
    platform::wait_slice(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - at, kPollMs)));
  }
}

}  // namespace

// A cancel request met during a wait becomes the run's; the run loop acts on it after the line.
// A run under a line budget (a fuzzer, a sandbox) must end by its lines alone, so it never
// waits.
bool run_is_stopping(void* context) {
  InterpreterState& st = *static_cast<InterpreterState*>(context);
  if (st.line_budget >= 0) return true;
  if (!st.cancel_requested && platform::take_cancel_request()) st.cancel_requested = true;
  return st.cancel_requested;
}

void time_wait(InterpreterState& st, CallContext& call) {
  DateTime target;
  if (!wait_target(heap_text(st, call.args[1].text), target)) return set_error(st, kErrWaitFormat);
  for (;;) {
    platform::pump_messages();
    if (run_is_stopping(&st)) break;
    platform::wait_slice(kPollMs);
    if (compare(local_now(), target) >= 0) break;
  }
  return_int(call, 1);
}

void time_delay(InterpreterState& st, CallContext& call) {
  const double seconds = call.args[1].real;
  const double ms = std::min(std::fabs(seconds) * 1000.0, kMaxWaitMs);
  const auto wait_ms = static_cast<std::uint64_t>(std::llround(ms));
  if (seconds < 0) {
    slice_wait(st, wait_ms);
    return return_int(call, 1);
  }
  std::string failed_call;
  if (platform::timer_wait(wait_ms, run_is_stopping, &st, failed_call) ==
      platform::TimerWait::kFailed) {
    set_error(st, kErrFunctionFailed);
    add_error_info(st, failed_call);
    return;
  }
  return_int(call, 1);
}

}  // namespace tav
