// The clock and calendar functions: the time now in its several forms, and the arithmetic on
// date-time texts and day numbers; with the registration table of the whole time family.
#include <cstdio>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/date_time_text.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/string_heap.h"
#include "functions/data/time_family.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace tav {
namespace {

// The error numbers these functions raise, and the message whose text holds the day abbreviations.
constexpr int kErrDiffBadValue = 1017;
constexpr int kErrDiffRange = 1018;
constexpr int kErrAddFailed = 1019;
constexpr int kErrBadValue = 1020;
constexpr int kErrBadDayNumber = 1461;
constexpr int kErrSubtractFailed = 1462;
constexpr int kMsgDayNames = 207;
// TimeDiffSecs answers only within about 60 years, where the seconds fit an INT.
constexpr std::int64_t kDiffSecsDayLimit = 22001;

// Only the calendar fields are carried over; weekday and millisecond are dropped.
DateTime date_time_of(const platform::CivilTime& c) {
  return DateTime{c.year, c.month, c.day, c.hour, c.minute, c.second};
}

// Reads argument k as ANSI text through heap_text.
std::string_view text_arg(InterpreterState& st, CallContext& call, int k) {
  return heap_text(st, call.args[k].text);
}

// Both arguments read as real dates and times (two-digit years expanded), else `error`.
bool read_two(InterpreterState& st, CallContext& call, DateTime& a, DateTime& b, int error) {
  // The second text is not parsed once the first fails. Both are checked strictly with two-digit
  // years expanded, and a failure of either raises the single `error`.
  if (parse_date_time(text_arg(st, call, 1), a, DateCheck::kStrict, true) &&
      parse_date_time(text_arg(st, call, 2), b, DateCheck::kStrict, true))
    return true;
  set_error(st, error);
  return false;
}

std::int64_t day_number_of(const DateTime& t) { return day_number(t.year, t.month, t.day); }

// ---------------------------------------------------------------------------------------------
// The time now

void time_ymdhms(InterpreterState& st, CallContext& call) {
  // The current local time, written with two or four year digits as st.four_digit_years says.
  return_text(st, call, date_time_text(date_time_of(platform::local_time()), st.four_digit_years));
}

void time_date(InterpreterState& st, CallContext& call) {
  const platform::CivilTime t = platform::local_time();
  std::string date;
  std::string time;
  user_date_time(t, date, time);
  std::string names = load_message(st, kMsgDayNames);
  // The message holds three characters per weekday, so seven days need at least 21. Weekday 2
  // takes characters 6 to 8. A shorter message gives an empty day, and the result then begins with
  // a space.
  std::string day = names.size() >= 21 ? names.substr(static_cast<std::size_t>(t.weekday) * 3, 3)
                                       : std::string();
  return_text(st, call, day + " " + date + " " + time);
}

void get_exact_time(InterpreterState& st, CallContext& call) {
  const platform::CivilTime t = platform::local_time();
  const std::string sep = platform::time_separator();
  char text[64];
  // The separator also precedes the hundredths, taken as millisecond / 10. At 14:05:09.437 with
  // ":", this gives "14:05:09:43".
  std::snprintf(text, sizeof text, "%02d%s%02d%s%02d%s%02d", t.hour, sep.c_str(), t.minute,
                sep.c_str(), t.second, sep.c_str(), t.millisecond / 10);
  return_text(st, call, text);
}

void get_tick_count(InterpreterState& st, CallContext& call) {
  // The tick count is narrowed to 32 bits.
  return_int(call, static_cast<std::int32_t>(platform::tick_count()));
}

// ---------------------------------------------------------------------------------------------
// Arithmetic on date-time texts

void time_add(InterpreterState& st, CallContext& call) {
  DateTime base;
  DateTime span;
  DateTime out;
  // The base must be a real date, expanded. The span is only syntax-checked and never expanded,
  // since it is an amount. Any failure raises 1019.
  if (!parse_date_time(text_arg(st, call, 1), base, DateCheck::kStrict, true) ||
      !parse_date_time(text_arg(st, call, 2), span, DateCheck::kSyntax, false) ||
      !add_span(base, span, out))
    return set_error(st, kErrAddFailed);
  return_text(st, call, date_time_text(out, st.four_digit_years));
}

void time_subtract(InterpreterState& st, CallContext& call) {
  DateTime base;
  DateTime span;
  DateTime out;
  // This is the same reading as time_add, with 1462 as the error.
  if (!parse_date_time(text_arg(st, call, 1), base, DateCheck::kStrict, true) ||
      !parse_date_time(text_arg(st, call, 2), span, DateCheck::kSyntax, false) ||
      !subtract_span(base, span, out))
    return set_error(st, kErrSubtractFailed);
  return_text(st, call, date_time_text(out, st.four_digit_years));
}

void time_diff(InterpreterState& st, CallContext& call) {
  DateTime later;
  DateTime earlier;
  DateTime span;
  // Both texts are checked strictly through read_two, and a failed read or span raises 1462.
  if (!read_two(st, call, later, earlier, kErrSubtractFailed)) return;
  if (!span_between(later, earlier, span)) return set_error(st, kErrSubtractFailed);
  return_text(st, call, date_time_text(span, st.four_digit_years));
}

void time_diff_days(InterpreterState& st, CallContext& call) {
  DateTime a;
  DateTime b;
  if (!read_two(st, call, a, b, kErrDiffBadValue)) return;
  // First date minus second in whole days, so an earlier first date gives a negative count. The
  // times of day are ignored.
  return_int(call, static_cast<std::int32_t>(day_number_of(a) - day_number_of(b)));
}

void time_diff_secs(InterpreterState& st, CallContext& call) {
  DateTime a;
  DateTime b;
  if (!read_two(st, call, a, b, kErrDiffBadValue)) return;
  const std::int64_t days = day_number_of(a) - day_number_of(b);
  // The day count is checked before any multiplying. 22000 days is 1,900,800,000 seconds, and even
  // with up to a day's clock difference this stays below 2,147,483,647.
  if (days >= kDiffSecsDayLimit || days <= -kDiffSecsDayLimit) return set_error(st, kErrDiffRange);
  // Clock differences may be negative. With days = 1, a at 00:00:10 and b at 23:59:50: ((24 - 23)
  // * 60 - 59) * 60 + 10 - 50 = 20.
  const std::int64_t seconds =
      ((days * 24 + a.hour - b.hour) * 60 + a.minute - b.minute) * 60 + a.second - b.second;
  return_int(call, static_cast<std::int32_t>(seconds));
}

void time_julian_day(InterpreterState& st, CallContext& call) {
  DateTime t;
  // Unlike the other readers, this one parses leniently and raises 1020.
  if (!parse_date_time(text_arg(st, call, 1), t, DateCheck::kLenient, true))
    return set_error(st, kErrBadValue);
  return_int(call, static_cast<std::int32_t>(day_number_of(t)));
}

void time_jul_to_ymd(InterpreterState& st, CallContext& call) {
  const std::int32_t n = call.args[1].integer;
  // Day numbers below 1 are refused before conversion.
  if (n <= 0) return set_error(st, kErrBadDayNumber);
  DateTime t;
  date_of_day_number(n, t.year, t.month, t.day);
  // The year is kept to at most four digits for formatting.
  t.year %= 10000;
  return_text(st, call, date_time_text(t, st.four_digit_years));
}

}  // namespace

// The date and time built by hand from the older international settings.
static void legacy_date_time(const platform::CivilTime& t, std::string& date, std::string& time) {
  const platform::LegacyDateSettings s = platform::legacy_date_settings();
  char d[64];
  const int year = s.four_digit_year ? t.year : t.year % 100;
  const char* sep = s.date_separator.c_str();
  // Order 1 is day-month-year and order 2 is year-month-day. Any other value gives month-day-year.
  switch (s.order) {
    case 1: std::snprintf(d, sizeof d, "%02d%s%02d%s%02d", t.day, sep, t.month, sep, year); break;
    case 2: std::snprintf(d, sizeof d, "%02d%s%02d%s%02d", year, sep, t.month, sep, t.day); break;
    default: std::snprintf(d, sizeof d, "%02d%s%02d%s%02d", t.month, sep, t.day, sep, year); break;
  }
  char h[64];
  const char* ts = s.time_separator.c_str();
  if (s.clock_24) {
    std::snprintf(h, sizeof h, "%02d%s%02d%s%02d", t.hour, ts, t.minute, ts, t.second);
  } else {
    // On the 12-hour clock, hour 0 reads 12 AM, 12 reads 12 PM and 13 reads 1 PM. The hour has no
    // leading zero.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    std::snprintf(h, sizeof h, "%d%s%02d%s%02d %s", hour12, ts, t.minute, ts, t.second,
                  (t.hour < 12 ? s.am : s.pm).c_str());
  }
  date = d;
  time = h;
}

void user_date_time(const platform::CivilTime& t, std::string& date, std::string& time) {
  // The platform's user formatting is tried first, and the older settings build the texts only
  // when it fails.
  if (!platform::format_user_date_time(t, date, time)) legacy_date_time(t, date, time);
}

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kTimeBuiltins[] = {
    {"datetime", time_date},
    {"delay", time_delay},
    {"getexacttime", get_exact_time},
    {"gettickcount", get_tick_count},
    {"timeadd", time_add},
    {"timedate", time_date},
    {"timedelay", time_delay},
    {"timediff", time_diff},
    {"timediffdays", time_diff_days},
    {"timediffsecs", time_diff_secs},
    {"timejulianday", time_julian_day},
    {"timejultoymd", time_jul_to_ymd},
    {"timesubtract", time_subtract},
    {"timewait", time_wait},
    {"timeymdhms", time_ymdhms},
    {"", nullptr},
};

}  // namespace tav
