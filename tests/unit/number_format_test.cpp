// Tests of the float format under each decimals setting and of integers written in bases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/values/number_format.h"

namespace tav {
namespace {

// One row of the float table: the input value, the decimals setting passed to format_float, and
// the exact text expected back.
struct FloatCase {
  double value;
  int decimals;
  const char* expected;
};

// Runs each row through format_float and compares the text it produced. A false return stops that
// row's checks. The trace labels any failure with the row's value and setting.
void expect_formats(const std::vector<FloatCase>& cases) {
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << ", decimals " << c.decimals);
    // Seeding out with a marker shows that a successful call replaces the whole text rather than
    // appending to it or leaving it as it was.
    std::string out = "untouched";
    ASSERT_TRUE(format_float(c.value, c.decimals, out));
    EXPECT_EQ(out, c.expected);
  }
}

// Setting -1 is the automatic one. Per these rows it gives fixed text with at most eight fraction
// digits and strips trailing zeros, keeping one digit after the point. So 3.0 stays "3.0", 1/3
// becomes "0.33333333", and negative zero loses its sign.
TEST(FloatFormatTest, AutomaticSettingStripsToShortestFixedText) {
  expect_formats({
      {1.5, -1, "1.5"},
      {3.0, -1, "3.0"},
      {100.0, -1, "100.0"},
      {-2.25, -1, "-2.25"},
      {1.0 / 3.0, -1, "0.33333333"},
      {123456.123456789, -1, "123456.12345679"},
      {0.0001, -1, "0.0001"},  // the small bound itself stays fixed
      {999999999.0, -1, "999999999.0"},
      {0.0, -1, "0.0"},
      {-0.0, -1, "0.0"},
  });
}

// The rows put 0.0001 and 999999999.0 in fixed form but 0.00001 and 1e9 in exponent form, which
// brackets the fixed range of the automatic setting.
TEST(FloatFormatTest, AutomaticSettingUsesExponentFormOutsideFixedRange) {
  // The exponent form keeps all eight fraction digits: only fixed text is stripped.
  expect_formats({
      {100000000000.0, -1, "1.00000000e+11"},
      {0.00001, -1, "1.00000000e-05"},
      {-0.00001, -1, "-1.00000000e-05"},
      {1000000000.0, -1, "1.00000000e+09"},
      {123456789012.0, -1, "1.23456789e+11"},
      // An exponent ending in 0 is not a fraction: nothing is stripped from it.
      {1e10, -1, "1.00000000e+10"},
      {1e-10, -1, "1.00000000e-10"},
  });
}

// Positive settings keep their trailing zeros. Here -0.001 rounds to zero yet keeps its minus
// sign, unlike -0.0 under the automatic setting.
TEST(FloatFormatTest, PositiveSettingPadsToThatManyDigits) {
  expect_formats({
      {3.0, 2, "3.00"},
      {2.5, 2, "2.50"},
      {0.0, 2, "0.00"},
      {-0.001, 2, "-0.00"},
      {1.0 / 3.0, 5, "0.33333"},
      {1e10, 2, "1.00e+10"},
      // Small values are not switched to exponent form outside the automatic setting.
      {0.00001, 3, "0.000"},
  });
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Here 2147483647 is the largest
// row written as plain digits.
TEST(FloatFormatTest, ZeroSettingRoundsHalfAwayFromZero) {
  expect_formats({
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.4, 0, "0"},
      {-0.4, 0, "0"},
      {2147483647.0, 0, "2147483647"},
      {-2147483647.0, 0, "-2147483647"},
      // Beyond the integer range the exponent form with no fraction digit keeps its point.
      {3e9, 0, "3.e+09"},
  });
}

// Per the rows, -2 gives the shortest of fixed or exponent text with six significant digits and no
// trailing zeros. Setting -3 gives exponent text with six fraction digits.
TEST(FloatFormatTest, GeneralAndExponentSettingsFollowTheCFormats) {
  expect_formats({
      {0.5, -2, "0.5"},
      {100000.0, -2, "100000"},
      {1234567.0, -2, "1.23457e+06"},
      {1e20, -2, "1e+20"},
      {1.5, -3, "1.500000e+00"},
      {0.0, -3, "0.000000e+00"},
      {-0.25, -3, "-2.500000e-01"},
  });
}

// Infinity becomes a word under the automatic, positive and general settings alike, and its sign
// is kept.
TEST(FloatFormatTest, InfinityIsShownAsAWord) {
  const double inf = std::numeric_limits<double>::infinity();
  expect_formats({{inf, -1, "inf"}, {-inf, -1, "-inf"}, {inf, 2, "inf"}, {-inf, -2, "-inf"}});
}

// NaN makes format_float return false under each setting tried, the general and exponent ones
// included.
TEST(FloatFormatTest, NanIsRefusedUnderEverySetting) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int decimals : {-3, -2, -1, 0, 2}) {
    SCOPED_TRACE(decimals);
    std::string out;
    EXPECT_FALSE(format_float(nan, decimals, out));
  }
}

// One row for integer_to_base: a signed 32-bit value, a base, and the exact digits expected.
struct BaseCase {
  std::int32_t value;
  int base;
  const char* expected;
};

// Digits above 9 are uppercase letters, up to Z for 35 in base 36. Negatives are a minus sign
// before the digits of the magnitude, so -1 in base 16 is "-1", not a two's-complement pattern.
TEST(IntegerBaseFormatTest, WritesDigitsAndSign) {
  const std::vector<BaseCase> cases = {
      {0, 2, "0"},
      {5, 2, "101"},
      {-5, 2, "-101"},
      {2147483647, 2, "1111111111111111111111111111111"},
      {255, 16, "FF"},
      {-255, 16, "-FF"},
      {2147483647, 16, "7FFFFFFF"},
      {-1, 16, "-1"},
      {35, 36, "Z"},
      {36, 36, "10"},
      {2147483647, 36, "ZIK0ZJ"},
      {-123456789, 36, "-21I3V9"},
      {-2147483647, 10, "-2147483647"},
  };
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in base " << c.base);
    EXPECT_EQ(integer_to_base(c.value, c.base), c.expected);
  }
}

// The smallest int32 has no positive counterpart. Every base tried, binary and base 36 included,
// returns it as its decimal text.
TEST(IntegerBaseFormatTest, SmallestIntegerHasOneTextInEveryBase) {
  for (int base : {2, 10, 16, 36}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(integer_to_base(std::numeric_limits<std::int32_t>::min(), base), "-2147483648");
  }
}

// Each base tried here that is below 2 or above 36 yields an empty string rather than any digits.
TEST(IntegerBaseFormatTest, BaseOutOfRangeGivesEmptyText) {
  for (int base : {-2, 0, 1, 37}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(integer_to_base(42, base), "");
  }
}

}  // namespace
}  // namespace tav
