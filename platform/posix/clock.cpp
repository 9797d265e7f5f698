// The calendar clock and waits without Windows: there are no user date formats to ask for and
// no message queue to serve while waiting; the system clock is left alone.
#include "platform/clock.h"

#include <time.h>

#include <algorithm>

#include "platform/system.h"

namespace tav::platform {
namespace {

constexpr std::uint32_t kSliceMs = 100;

CivilTime civil_of(const timespec& ts, bool local) {
  tm parts{};
  time_t seconds = ts.tv_sec;
  if (local) {
    localtime_r(&seconds, &parts);
  } else {
    gmtime_r(&seconds, &parts);
  }
  CivilTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  t.weekday = parts.tm_wday;
  return t;
}

CivilTime now(bool local) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return civil_of(ts, local);
}

}  // namespace

CivilTime local_time() { return now(true); }
CivilTime utc_time() { return now(false); }

bool format_user_date_time(const CivilTime&, std::string&, std::string&) { return false; }

LegacyDateSettings legacy_date_settings() {
  LegacyDateSettings s;
  s.clock_24 = true;
  return s;
}

std::string time_separator() { return ":"; }

std::uint64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void wait_slice(std::uint32_t ms) { sleep_ms(ms); }

// The monotonic clock serves as the timer; sleeping in slices keeps a stop request prompt.
TimerWait timer_wait(std::uint64_t ms, StopCheck stop, void* context, std::string&) {
  const std::uint64_t end = monotonic_ms() + ms;
  for (;;) {
    if (stop(context)) return TimerWait::kStopped;
    const std::uint64_t at = monotonic_ms();
    if (at >= end) return TimerWait::kElapsed;
    sleep_ms(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - at, kSliceMs)));
  }
}

ClockSet set_local_clock(const CivilTime&) { return ClockSet::kFailed; }

}  // namespace tav::platform
