// The calendar clock, the user's date and time formats, interruptible waits and the system
// clock setting: what the time and date functions need from the system.
#pragma once

#include <cstdint>
#include <string>

namespace tav::platform {

// A moment broken into calendar fields (month 1..12, weekday 0 = Sunday).
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 0;
};

CivilTime local_time();
CivilTime utc_time();

// The short date and the time of `t` in the user's formats. False when the system offers no
// such formatting; the caller then builds them from legacy_date_settings().
bool format_user_date_time(const CivilTime& t, std::string& date, std::string& time);

// The older international settings from which a date and a time are built by hand.
struct LegacyDateSettings {
  int order = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  std::string date_separator = "/";
  std::string time_separator = ":";
  bool clock_24 = false;
  bool four_digit_year = true;
  std::string am = "AM";
  std::string pm = "PM";
};
LegacyDateSettings legacy_date_settings();

// The user's time separator (":" where the system names none).
std::string time_separator();

// Milliseconds on a clock that never goes back and does not wrap.
std::uint64_t monotonic_ms();

// Waits at most `ms` milliseconds (a slice of a longer wait), dispatching window messages.
void wait_slice(std::uint32_t ms);

// How a long wait asks whether the run is being stopped.
using StopCheck = bool (*)(void* context);

enum class TimerWait { kElapsed, kStopped, kFailed };
// Waits `ms` milliseconds on a system timer while dispatching window messages, checking `stop`
// at every wake-up. On kFailed `failed_call` names the system call that failed.
TimerWait timer_wait(std::uint64_t ms, StopCheck stop, void* context, std::string& failed_call);

enum class ClockSet { kDone, kFailed, kNoPrivilege };
// Sets the system clock to the local time `t`.
ClockSet set_local_clock(const CivilTime& t);

}  // namespace tav::platform
