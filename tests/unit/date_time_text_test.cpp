// The date-time parser at each check level, day numbers both ways over the whole range of
// four-digit years, and the calendar arithmetic at month ends and leap days.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/values/date_time_text.h"

namespace tav {
namespace {

// expected is compared only when the case is valid.
struct ParseCase {
  const char* text;
  DateCheck check;
  bool two_digit_years;
  bool valid;
  DateTime expected;
};

TEST(DateTimeTextTest, ParsesAtEachLevel) {
  // kStrict enforces month lengths with the leap rule (1900 no, 2000 yes), plus ranges for month,
  // day and time. kLenient accepts 24:00:00 as hour 0 of the same day. kTimeOnly checks only the
  // time, with a zeroed date. kSyntax checks only the form: three or six colon-separated digit
  // fields, each fitting an int32. With two_digit_years, 00–49 become 2000s and 50–99 become
  // 1900s, while "0024" and five-digit years are not remapped.
  const ParseCase cases[] = {
      {"2024:1:5", DateCheck::kStrict, true, true, {2024, 1, 5, 0, 0, 0}},
      {"2024:02:29:23:59:59", DateCheck::kStrict, true, true, {2024, 2, 29, 23, 59, 59}},
      {"2023:02:29", DateCheck::kStrict, true, false, {}},
      {"1900:02:29", DateCheck::kStrict, true, false, {}},
      {"2000:02:29", DateCheck::kStrict, true, true, {2000, 2, 29, 0, 0, 0}},
      {"2024:04:31", DateCheck::kStrict, true, false, {}},
      {"2024:13:01", DateCheck::kStrict, true, false, {}},
      {"2024:00:01", DateCheck::kStrict, true, false, {}},
      {"2024:01:00", DateCheck::kStrict, true, false, {}},
      {"24:01:01", DateCheck::kStrict, true, true, {2024, 1, 1, 0, 0, 0}},
      {"49:01:01", DateCheck::kStrict, true, true, {2049, 1, 1, 0, 0, 0}},
      {"50:01:01", DateCheck::kStrict, true, true, {1950, 1, 1, 0, 0, 0}},
      {"0024:01:01", DateCheck::kStrict, true, true, {24, 1, 1, 0, 0, 0}},
      {"24:01:01", DateCheck::kStrict, false, true, {24, 1, 1, 0, 0, 0}},
      {"10000:01:01", DateCheck::kStrict, true, false, {}},
      {"2024:01:01:24:00:00", DateCheck::kStrict, true, false, {}},
      {"2024:01:01:24:00:00", DateCheck::kLenient, true, true, {2024, 1, 1, 0, 0, 0}},
      {"2024:01:01:23:60:00", DateCheck::kStrict, true, false, {}},
      {"2024:01:01:23:00:60", DateCheck::kStrict, true, false, {}},
      {"0:0:0:23:59:59", DateCheck::kTimeOnly, true, true, {0, 0, 0, 23, 59, 59}},
      {"0:0:0:24:00:00", DateCheck::kTimeOnly, true, false, {}},
      {"0:99:0:0:0:90000", DateCheck::kSyntax, false, true, {0, 99, 0, 0, 0, 90000}},
      {"2024::01", DateCheck::kSyntax, false, false, {}},
      {"2024:01", DateCheck::kSyntax, false, false, {}},
      {"2024:01:01:00", DateCheck::kSyntax, false, false, {}},
      {"1:2:3:4:5:6:7", DateCheck::kSyntax, false, false, {}},
      {"2024-01-01", DateCheck::kSyntax, false, false, {}},
      {"2024:01:01 ", DateCheck::kSyntax, false, false, {}},
      {"", DateCheck::kSyntax, false, false, {}},
      {"0:0:2147483647", DateCheck::kSyntax, false, true, {0, 0, 2147483647, 0, 0, 0}},
      {"0:0:2147483648", DateCheck::kSyntax, false, false, {}},
  };
  for (const ParseCase& c : cases) {
    DateTime t;
    bool valid = parse_date_time(c.text, t, c.check, c.two_digit_years);
    EXPECT_EQ(valid, c.valid) << c.text;
    // Fields are compared only when both the parser and the table say valid.
    if (!valid || !c.valid) continue;
    EXPECT_EQ(t.year, c.expected.year) << c.text;
    EXPECT_EQ(t.month, c.expected.month) << c.text;
    EXPECT_EQ(t.day, c.expected.day) << c.text;
    EXPECT_EQ(t.hour, c.expected.hour) << c.text;
    EXPECT_EQ(t.minute, c.expected.minute) << c.text;
    EXPECT_EQ(t.second, c.expected.second) << c.text;
  }
}

// Each date from 0000-01-01 gets the next number, starting at 1, and is mapped both ways. The
// total is 3652425, ten thousand years at 365.2425 days. Year 0 is a leap year, so 0001-01-01 is
// day 367, and 2000-01-01 is day 730486.
TEST(DateTimeTextTest, DayNumbersRoundTripOverEveryFourDigitYear) {
  std::int64_t n = 1;
  for (std::int64_t y = 0; y <= 9999; ++y) {
    for (std::int64_t m = 1; m <= 12; ++m) {
      for (std::int64_t d = 1; d <= month_length(y, m); ++d, ++n) {
        ASSERT_EQ(day_number(y, m, d), n) << y << "-" << m << "-" << d;
        std::int64_t yy = 0, mm = 0, dd = 0;
        date_of_day_number(n, yy, mm, dd);
        // Year, month and day are packed into one number so a mismatch prints briefly.
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << n;
      }
    }
  }
  EXPECT_EQ(n - 1, 3652425);
  EXPECT_EQ(day_number(2000, 1, 1), 730486);
  EXPECT_EQ(day_number(1, 1, 1), 367);
}

struct SpanCase {
  DateTime base;
  DateTime span;
  bool add;
  const char* expected;  // nullptr: the operation fails
};

TEST(DateTimeTextTest, AddsAndSubtractsAcrossMonthEndsAndLeapDays) {
  // An added month lands on the target month's last day when the day would overflow: Jan 31 gives
  // Feb 29 in 2024 and Feb 28 in 2023. A year added to Feb 29 gives Feb 28. Seconds and days carry
  // upward: 90000 s is one day and one hour. Subtraction borrows the same way. A result before
  // 0000-01-01 fails, as when 367 days are taken from 0001-01-01.
  const SpanCase cases[] = {
      {{2024, 1, 31, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, true, "2024:02:29:00:00:00"},
      {{2023, 1, 31, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, true, "2023:02:28:00:00:00"},
      {{2024, 12, 31, 23, 59, 59}, {0, 0, 0, 0, 0, 1}, true, "2025:01:01:00:00:00"},
      {{2024, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 90000}, true, "2024:01:02:01:00:00"},
      {{2024, 2, 28, 12, 0, 0}, {0, 0, 1, 12, 0, 0}, true, "2024:03:01:00:00:00"},
      {{2024, 11, 30, 0, 0, 0}, {0, 14, 0, 0, 0, 0}, true, "2026:01:30:00:00:00"},
      {{2024, 2, 29, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, true, "2025:02:28:00:00:00"},
      {{2024, 1, 1, 0, 0, 0}, {0, 0, 366, 0, 0, 0}, true, "2025:01:01:00:00:00"},
      {{2024, 3, 31, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, false, "2024:02:29:00:00:00"},
      {{2024, 3, 31, 0, 0, 0}, {0, 4, 0, 0, 0, 0}, false, "2023:11:30:00:00:00"},
      {{2024, 3, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, false, "2024:02:29:23:59:59"},
      {{2025, 1, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, false, "2024:12:31:00:00:00"},
      {{2024, 1, 15, 0, 0, 0}, {0, 12, 0, 0, 0, 0}, false, "2023:01:15:00:00:00"},
      {{2024, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 172800}, false, "2023:12:30:00:00:00"},
      {{1, 1, 1, 0, 0, 0}, {0, 0, 367, 0, 0, 0}, false, nullptr},
      {{0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, false, nullptr},
  };
  for (const SpanCase& c : cases) {
    DateTime out;
    bool ok = c.add ? add_span(c.base, c.span, out) : subtract_span(c.base, c.span, out);
    if (!c.expected) {
      // A failing case prints its base date in the long form.
      EXPECT_FALSE(ok) << date_time_text(c.base, true);
      continue;
    }
    ASSERT_TRUE(ok) << c.expected;
    EXPECT_EQ(date_time_text(out, true), c.expected);
  }
}

// When days go negative, the month before the later date is borrowed. For 2024-06-15 10:30 minus
// 2020-02-29 12:00, the hours borrow a day (22:30, day 14), and 14−29 borrows May's 31 to give 16.
// The months are 5−2=3 and the years 4. An earlier date after the later one fails.
TEST(DateTimeTextTest, SpanBetweenBorrowsTheMonthBeforeTheLaterDate) {
  struct Case {
    DateTime later;
    DateTime earlier;
    const char* expected;
  } cases[] = {
      {{2024, 3, 1, 0, 0, 0}, {2024, 2, 28, 0, 0, 0}, "0000:00:02:00:00:00"},
      {{2023, 3, 1, 0, 0, 0}, {2023, 2, 28, 0, 0, 0}, "0000:00:01:00:00:00"},
      {{2024, 5, 1, 0, 0, 0}, {2024, 4, 30, 0, 0, 0}, "0000:00:01:00:00:00"},
      {{2024, 5, 1, 0, 0, 0}, {2024, 3, 31, 0, 0, 0}, "0000:01:01:00:00:00"},
      {{2025, 1, 1, 0, 0, 0}, {2024, 12, 31, 23, 59, 59}, "0000:00:00:00:00:01"},
      {{2024, 6, 15, 10, 30, 0}, {2020, 2, 29, 12, 0, 0}, "0004:03:16:22:30:00"},
      {{2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 1}, nullptr},
  };
  for (const Case& c : cases) {
    DateTime out;
    bool ok = span_between(c.later, c.earlier, out);
    if (!c.expected) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok) << c.expected;
    EXPECT_EQ(date_time_text(out, true), c.expected);
  }
}

TEST(DateTimeTextTest, ExportedParserFillsSixIntegers) {
  std::int32_t f[6] = {-1, -1, -1, -1, -1, -1};
  // ParseYMDHMS returns 1 or 0 and fills the six ints. Here "49:2:3" with flags 1,1 gives 2049,
  // and the missing time fields come out as 0.
  EXPECT_EQ(ParseYMDHMS("49:2:3", f, 1, 1), 1);
  EXPECT_EQ(f[0], 2049);
  EXPECT_EQ(f[1], 2);
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(f[3], 0);
  EXPECT_EQ(f[5], 0);
  // A third argument of 1 refuses Feb 30 and 0 accepts it, while 4 refuses even a real date. A
  // null text returns 0.
  EXPECT_EQ(ParseYMDHMS("2024:02:30", f, 1, 1), 0);
  EXPECT_EQ(ParseYMDHMS("2024:02:30", f, 0, 1), 1);
  EXPECT_EQ(ParseYMDHMS("2024:02:01", f, 4, 1), 0);
  EXPECT_EQ(ParseYMDHMS(nullptr, f, 0, 0), 0);
}

}  // namespace
}  // namespace tav
