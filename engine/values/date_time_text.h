// Date-time texts (year:month:day[:hour:minute:second]): the parser that every family and the
// host-facing ParseYMDHMS share, day numbers, and the calendar arithmetic of the time functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/host/host_entries.h"

namespace tav {

// The six fields of a date-time text; 64 bits so that sums of spans cannot overflow.
struct DateTime {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
};

// How much of a date-time text is checked beyond its form.
enum class DateCheck {
  kSyntax = 0,   // the form only, any values
  kStrict = 1,   // a real date and time of day
  kLenient = 2,  // a real date; hour 24 is hour 0 of the same day, the time otherwise unchecked
  kTimeOnly = 3  // the time of day only
};

// Reads `text` into `out`. `two_digit_years` reads a year written with 1 or 2 digits as
// 2000 + year below 50, else 1900 + year. A field beyond 2^31 - 1 makes the text invalid.
bool parse_date_time(std::string_view text, DateTime& out, DateCheck check, bool two_digit_years);

bool is_leap_year(std::int64_t year);
// Days in `month` (1..12) of `year`.
int month_length(std::int64_t year, std::int64_t month);

// Day 1 is 0000-01-01 of the proleptic Gregorian calendar. Days beyond the month's length (or
// of 0 and below) count on into the following (or back into the previous) months.
std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day);
// The date whose day number is `n`.
void date_of_day_number(std::int64_t n, std::int64_t& year, std::int64_t& month, std::int64_t& day);

// base + span and base - span, as TimeAdd and TimeSubtract define them; false when the result
// has a negative year.
bool add_span(const DateTime& base, DateTime span, DateTime& out);
bool subtract_span(const DateTime& base, DateTime span, DateTime& out);
// The span from `earlier` to `later` in calendar fields; false when `later` is earlier.
bool span_between(const DateTime& later, const DateTime& earlier, DateTime& out);

// "YYYY:MM:DD:HH:MM:SS", or with the year's last two digits when `four_digit_years` is false.
std::string date_time_text(const DateTime& t, bool four_digit_years);

}  // namespace tav

extern "C" {
// The parser for companion modules: fills fields[0..5] (year, month, day, hour, minute,
// second) and returns 1 for a valid text, 0 otherwise. `level` is a DateCheck value.
TAV_EXPORT std::int32_t TAV_CDECL ParseYMDHMS(const char* text, std::int32_t* fields,
                                              std::int32_t level, std::int32_t two_digit_years);
}
