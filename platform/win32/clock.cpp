// The calendar clock, the user's date and time formats, timer waits that serve the message
// queue, and setting the system clock, on Windows.
#include "platform/clock.h"

#include <windows.h>

#include "platform/system.h"
#include "platform/win32/civil_time.h"

namespace tav::platform {
namespace {

// timer_wait wakes at least every 100 ms, so a stop request is noticed within about that long.
constexpr DWORD kWakeMs = 100;  // how often a wait looks at the stop request
// Example: 1 ms is 10,000 timer units.
constexpr LONGLONG kTicksPerMs = 10000;  // timer units are 100 nanoseconds

// The count includes the terminator, so n > 1 means a non-empty value; 0 (failure, or too long for
// 80 bytes) or 1 gives the fallback.
std::string locale_text(LCTYPE what, const char* fallback) {
  char buffer[80];
  int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, what, buffer, sizeof buffer);
  return n > 1 ? std::string(buffer, static_cast<std::size_t>(n - 1)) : std::string(fallback);
}

// Owns an unnamed manual-reset timer; copying is deleted so the handle is closed once, on every
// way out.
class TimerHandle {
 public:
  TimerHandle() : handle_(CreateWaitableTimerA(nullptr, TRUE, nullptr)) {}
  ~TimerHandle() {
    if (handle_) CloseHandle(handle_);
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// AdjustTokenPrivileges can succeed without granting the privilege, so the last error must also be
// ERROR_SUCCESS. The token is closed either way.
bool enable_system_time_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES tp = {};
  bool ok = LookupPrivilegeValueA(nullptr, "SeSystemtimePrivilege", &tp.Privileges[0].Luid);
  if (ok) {
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    ok = AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return ok;
}

}  // namespace

CivilTime local_time() {
  SYSTEMTIME s;
  GetLocalTime(&s);
  return civil_of(s);
}

CivilTime utc_time() {
  SYSTEMTIME s;
  GetSystemTime(&s);
  return civil_of(s);
}

// Results must fit 128 chars; a longer format fails the call and leaves date and time untouched.
bool format_user_date_time(const CivilTime& t, std::string& date, std::string& time) {
  SYSTEMTIME s = system_time_of(t);
  char d[128];
  char h[128];
  if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &s, nullptr, d, sizeof d)) return false;
  if (!GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &s, nullptr, h, sizeof h)) return false;
  date = d;
  time = h;
  return true;
}

LegacyDateSettings legacy_date_settings() {
  LegacyDateSettings s;
  // The first character of LOCALE_IDATE as a digit, e.g. "1" gives 1; a non-digit or anything
  // outside 0..2 becomes 0.
  s.order = locale_text(LOCALE_IDATE, "0")[0] - '0';
  if (s.order < 0 || s.order > 2) s.order = 0;
  s.date_separator = locale_text(LOCALE_SDATE, "/");
  s.time_separator = locale_text(LOCALE_STIME, ":");
  s.clock_24 = locale_text(LOCALE_ITIME, "0") == "1";
  // E.g. "M/d/yyyy" gives true and "M/d/yy" false.
  s.four_digit_year = locale_text(LOCALE_SSHORTDATE, "").find("yyy") != std::string::npos;
  s.am = locale_text(LOCALE_S1159, "AM");
  s.pm = locale_text(LOCALE_S2359, "PM");
  return s;
}

std::string time_separator() { return locale_text(LOCALE_STIME, ":"); }

std::uint64_t monotonic_ms() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  // Split so that the multiplication cannot overflow however long the system has run.
  const std::uint64_t f = static_cast<std::uint64_t>(frequency.QuadPart);
  const std::uint64_t c = static_cast<std::uint64_t>(counter.QuadPart);
  // Since the remainder is below f, only the remainder is scaled. Example: f = 10,000,000 and c =
  // 25,000,005,000 give 2500 * 1000 + 5000 * 1000 / 10,000,000 = 2,500,000 ms.
  return c / f * 1000u + c % f * 1000u / f;
}

void wait_slice(std::uint32_t ms) { wait_pumping(ms); }

TimerWait timer_wait(std::uint64_t ms, StopCheck stop, void* context, std::string& failed_call) {
  TimerHandle timer;
  if (!timer.get()) {
    failed_call = "CreateWaitableTimer";
    return TimerWait::kFailed;
  }
  LARGE_INTEGER due;
  // Example: 250 ms gives -2,500,000 units.
  due.QuadPart = -static_cast<LONGLONG>(ms) * kTicksPerMs;  // negative: relative to now
  if (!SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
    failed_call = "SetWaitableTimer";
    return TimerWait::kFailed;
  }
  HANDLE handle = timer.get();
  for (;;) {
    // The stop check runs before each wait, so a stop already requested returns without waiting at
    // all.
    if (stop(context)) return TimerWait::kStopped;
    DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, kWakeMs, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return TimerWait::kElapsed;
    // Input is queued: pump it, then wait again for the rest of the timer's time.
    if (r == WAIT_OBJECT_0 + 1) {
      pump_messages();
    } else if (r != WAIT_TIMEOUT) {
      failed_call = "MsgWaitForMultipleObjects";
      return TimerWait::kFailed;
    }
  }
}

ClockSet set_local_clock(const CivilTime& t) {
  // The privilege is enabled first; SetLocalTime takes the fields as local time.
  if (!enable_system_time_privilege()) return ClockSet::kNoPrivilege;
  SYSTEMTIME s = system_time_of(t);
  return SetLocalTime(&s) ? ClockSet::kDone : ClockSet::kFailed;
}

}  // namespace tav::platform
