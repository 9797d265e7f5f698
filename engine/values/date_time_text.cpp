// Date-time texts: the parser, day numbers and calendar arithmetic of the time functions.
#include "engine/values/date_time_text.h"

#include <algorithm>
#include <cstdio>

namespace tav {
namespace {

// 2^31 - 1. A field that passes this bound fails the whole text.
constexpr std::int64_t kFieldLimit = 2147483647;
constexpr std::int64_t kSecondsPerDay = 86400;
// Day number of 1970-01-01: the epoch of the civil-date inverse below.
constexpr std::int64_t kDayOf1970 = 719529;

// Division that rounds toward minus infinity, where C++ itself rounds toward zero. floor_div(-1,
// 12) and floor_div(-2, 12) are both -1, not 0, and the month borrows and time carries below
// depend on that.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Reads the colon-separated fields; `year_digits` is how the first field was written.
bool read_fields(std::string_view text, std::int64_t* fields, int& count, int& year_digits) {
  // An empty field between two colons is turned away here, because the scan below would read it as
  // 0.
  if (text.find("::") != std::string_view::npos) return false;
  count = 1;
  year_digits = 0;
  int digits = 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c == ':') {
      if (count == 1) year_digits = digits;
      fields[count - 1] = value;
      // The count is raised and checked before the next field is written, so `fields` never gets
      // more than six entries.
      if (++count > 6) return false;
      value = 0;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Larger fields would overflow the arithmetic on them; no date or span needs them.
      if (value > kFieldLimit) return false;
      ++digits;
    } else {
      return false;
    }
  }
  // A text with no colon, or an empty text, ends here with a single field. It then fails the count
  // check, which accepts only a date (3 fields) or a full date-time (6).
  if (count == 1) year_digits = digits;
  fields[count - 1] = value;
  return count == 3 || count == 6;
}

// The month before `month` as TimeDiff borrows it: its length, stretched to the earlier date's
// day where that day does not fit the month.
std::int64_t borrowed_month_length(std::int64_t later_month, const DateTime& earlier) {
  const std::int64_t before = later_month == 1 ? 12 : later_month - 1;
  // Example: from 2023-01-30 to 2023-03-01, February's 28 days are stretched to 30. The day
  // difference of -29 therefore borrows up to 1, and the span is 1 month 1 day.
  if (before == 2) return std::max<std::int64_t>(earlier.day, month_length(earlier.year, 2));
  if (before == 4 || before == 6 || before == 9 || before == 11) return earlier.day == 31 ? 31 : 30;
  return 31;
}

// The date `day` days into the month (year, month), day 1 being its first.
void settle_date(DateTime& t, std::int64_t year, std::int64_t month, std::int64_t day) {
  // Counting from the day number of the 1st lets `day` run past the month's end, or fall to 0 and
  // below. (2023, 1, 32) settles on 2023-02-01, and (2023, 3, 0) on 2023-02-28.
  date_of_day_number(day_number(year, month, 1) + day - 1, t.year, t.month, t.day);
}

// Moves whole days of seconds beyond one day into the span's day field.
void fold_span_seconds(DateTime& span) {
  // Example: 90000 seconds become one more day and 3600 seconds. A span under a day is left as
  // written.
  if (span.second >= kSecondsPerDay) {
    span.day += span.second / kSecondsPerDay;
    span.second %= kSecondsPerDay;
  }
}

}  // namespace

bool parse_date_time(std::string_view text, DateTime& out, DateCheck check, bool two_digit_years) {
  std::int64_t f[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  int year_digits = 0;
  if (!read_fields(text, f, count, year_digits)) return false;
  DateTime t{f[0], f[1], f[2], f[3], f[4], f[5]};
  // kSyntax skips every range check. The other levels check the time of day first, then the date,
  // except kTimeOnly.
  if (check != DateCheck::kSyntax) {
    if (check == DateCheck::kLenient) {
      // Under kLenient, any minute, any second and any hour other than 24 are kept as written.
      if (t.hour == 24) t.hour = 0;
    } else if (t.second >= 60 || t.minute >= 60 || t.hour >= 24) {
      return false;
    }
    if (check != DateCheck::kTimeOnly) {
      // A year written with more than four digits fails, so "02024:01:01" is rejected even though
      // its value fits.
      if (t.day == 0 || t.month == 0 || t.month > 12 || year_digits > 4) return false;
      if (two_digit_years && year_digits >= 1 && year_digits <= 2)
        t.year += t.year < 50 ? 2000 : 1900;
      if (t.day > month_length(t.year, t.month)) return false;
    }
  }
  out = t;
  return true;
}

bool is_leap_year(std::int64_t year) {
  return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
}

int month_length(std::int64_t year, std::int64_t month) {
  switch (month) {
    case 2: return is_leap_year(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
  }
}

std::int64_t day_number(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Months counted from March, so that the leap day ends the counting year.
  const std::int64_t m = floor_div(month + 9, 12);
  // January and February get m = 0 and shifted months 10 and 11 of the counting year begun the
  // March before. March to December get m = 1 and shifted months 0 to 9.
  const std::int64_t shifted_month = month + 9 - 12 * m;
  const std::int64_t shifted_year = year + 399 + m;
  // The first term is the days from March 1 to the start of the shifted month, 306 for January.
  // For (0, 1, 1) the sum is 306 + 1 + 145635 + 99 - 3 + 0 = 146038, so the subtraction of 146037
  // makes 0000-01-01 day 1.
  return floor_div(153 * shifted_month + 2, 5) + day + 365 * shifted_year +
         floor_div(shifted_year, 4) - floor_div(shifted_year, 100) + floor_div(shifted_year, 400) -
         146037;
}

void date_of_day_number(std::int64_t n, std::int64_t& year, std::int64_t& month,
                        std::int64_t& day) {
  // Counted in 400-year eras from 0000-03-01, whose day-of-era arithmetic needs no tables.
  const std::int64_t z = n - kDayOf1970 + 719468;
  // floor_div keeps the era right for days before 0000-03-01, where z is negative.
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February (mp 10 and 11) belong to the counting year that began the March before,
  // hence the +1. Example: n = 719529 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp
  // 10, so 1970-01-01.
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

bool add_span(const DateTime& base, DateTime span, DateTime& out) {
  fold_span_seconds(span);
  const std::int64_t months = base.month + span.month;  // 1 or more
  // Example: 2023-11-30 plus 3 months gives months 14, so year 2024, month 2, and the day clamped
  // to February's 29.
  const std::int64_t year = base.year + span.year + (months - 1) / 12;
  const std::int64_t month = (months - 1) % 12 + 1;
  // The clamp comes before span.day is added. 2023-01-31 plus 1 month and 1 day is 2023-02-28 plus
  // one day, which is 2023-03-01.
  std::int64_t day = std::min<std::int64_t>(base.day, month_length(year, month));
  std::int64_t second = base.second + span.second;
  // Each unit's overflow carries into the next. The hours' carry joins span.day, and settle_date
  // rolls the day total over month ends.
  std::int64_t minute = base.minute + span.minute + second / 60;
  std::int64_t hour = base.hour + span.hour + minute / 60;
  day += span.day + hour / 24;
  out.second = second % 60;
  out.minute = minute % 60;
  out.hour = hour % 24;
  settle_date(out, year, month, day);
  return out.year >= 0;
}

bool subtract_span(const DateTime& base, DateTime span, DateTime& out) {
  fold_span_seconds(span);
  const std::int64_t months = base.month - span.month;
  // Example: February minus 3 months gives months -1 and borrow floor_div(-2, 12) = -1, so month
  // 11 of the year before.
  const std::int64_t borrow = floor_div(months - 1, 12);
  const std::int64_t year = base.year - span.year + borrow;
  const std::int64_t month = months - 12 * borrow;
  std::int64_t day = std::min<std::int64_t>(base.day, month_length(year, month));
  std::int64_t second = base.second - span.second;
  // floor_div carries a borrow through negative differences. Second -10 gives carry -1 and second
  // 50.
  std::int64_t carry = floor_div(second, 60);
  out.second = second - 60 * carry;
  std::int64_t minute = base.minute - span.minute + carry;
  carry = floor_div(minute, 60);
  out.minute = minute - 60 * carry;
  std::int64_t hour = base.hour - span.hour + carry;
  carry = floor_div(hour, 24);
  out.hour = hour - 24 * carry;
  // The day may drop to 0 or below here, and settle_date moves it back into earlier months.
  day += carry - span.day;
  settle_date(out, year, month, day);
  return out.year >= 0;
}

bool span_between(const DateTime& later, const DateTime& earlier, DateTime& out) {
  DateTime d{later.year - earlier.year,     later.month - earlier.month,
             later.day - earlier.day,       later.hour - earlier.hour,
             later.minute - earlier.minute, later.second - earlier.second};
  if (d.second < 0) { d.second += 60; --d.minute; }
  if (d.minute < 0) { d.minute += 60; --d.hour; }
  if (d.hour < 0) { d.hour += 24; --d.day; }
  // One borrowed length, that of the month before `later`, serves every day borrow in the loop.
  const std::int64_t borrowed = borrowed_month_length(later.month, earlier);
  for (;;) {
    // Months are made non-negative first. A day borrow can push the month below zero again, and
    // the next pass then takes it from the years.
    if (d.month < 0) {
      d.month += 12;
      --d.year;
    } else if (d.day < 0) {
      --d.month;
      d.day += borrowed;
    } else {
      break;
    }
  }
  // A negative year after all borrows means `later` came before `earlier`.
  if (d.year < 0) return false;
  out = d;
  return true;
}

std::string date_time_text(const DateTime& t, bool four_digit_years) {
  // 128 bytes hold six 64-bit numbers of at most 20 characters each, plus five colons and the
  // terminator.
  char buffer[128];
  // Example: 2024 shows as "24", and 2005 as "05" because the format pads to two digits.
  const long long year = four_digit_years ? t.year : t.year % 100;
  std::snprintf(buffer, sizeof buffer, four_digit_years ? "%04lld:%02lld:%02lld:%02lld:%02lld:%02lld"
                                                        : "%02lld:%02lld:%02lld:%02lld:%02lld:%02lld",
                year, static_cast<long long>(t.month), static_cast<long long>(t.day),
                static_cast<long long>(t.hour), static_cast<long long>(t.minute),
                static_cast<long long>(t.second));
  return buffer;
}

}  // namespace tav

extern "C" std::int32_t TAV_CDECL ParseYMDHMS(const char* text, std::int32_t* fields,
                                              std::int32_t level, std::int32_t two_digit_years) {
  // Null pointers, and a level outside the four DateCheck values 0..3, fail before the cast.
  if (!text || !fields || level < 0 || level > 3) return 0;
  tav::DateTime t;
  if (!tav::parse_date_time(text, t, static_cast<tav::DateCheck>(level), two_digit_years != 0))
    return 0;
  const std::int64_t values[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  // The narrowing keeps every value. Each field is at most 2^31 - 1 after parsing, and the
  // two-digit expansion turns a year of at most 99 into at most 2049.
  for (int i = 0; i < 6; ++i) fields[i] = static_cast<std::int32_t>(values[i]);
  return 1;
}
