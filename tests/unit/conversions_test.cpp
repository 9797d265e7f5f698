// Tests of the conversions between integer, float, ANSI and UTF-16 representations of a Value.
#include "engine/values/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/number_format.h"
#include "engine/values/string_heap.h"
#include "platform/text_codepage.h"
#include "test_support.h"

namespace tav {
namespace {



// Values are built on the fixture's string heap through st, so string and Unicode values hold heap
// offsets. The to_* conversions and free_value read those offsets and give them back to the heap.
class ConversionsTest : public test::EngineFixture {
 protected:
  // Starting from empty_value keeps every unused field at known bytes, which same_bytes depends
  // on. Only kString is set, so later kind bits come from the conversion under test alone.
  Value string_value(std::string_view text) {
    Value v = empty_value();
    v.text = heap_store_text(st, text);
    v.kind = kind::kString;
    return v;
  }
  // This is the wide-text twin of string_value: the text goes into the heap as UTF-16 and kind is
  // kUnicode alone.
  Value unicode_value(std::u16string_view text) {
    Value v = empty_value();
    v.wtext = heap_store_wtext(st, text);
    v.kind = kind::kUnicode;
    return v;
  }
  // This helper is static because numbers need no heap.
  static Value int_value(std::int32_t n) {
    Value v = empty_value();
    v.integer = n;
    v.kind = kind::kInt;
    return v;
  }
  static Value float_value(double d) {
    Value v = empty_value();
    v.real = d;
    v.kind = kind::kFloat;
    return v;
  }
  // The whole Value is compared byte for byte, so "left unchanged" covers every field, not only
  // kind. The comparison is meaningful because every Value here starts as a copy of empty_value.
  static bool same_bytes(const Value& a, const Value& b) {
    return std::memcmp(&a, &b, sizeof(Value)) == 0;
  }
  // Size of the heap's first block: while nothing is allocated it is the whole heap, and every
  // live string cut from it makes it smaller.
  std::uint32_t first_block_size() const {
    std::uint32_t size;
    // memcpy reads the stored size from base plus an offset without assuming that address is
    // aligned for a uint32.
    std::memcpy(&size, base + kHeapFirstBlock + 4, sizeof size);
    return size;
  }
};

// ---- integer texts

struct IntTextCase {
  // ok is the expected return; value is checked only when ok is true.
  const char* text;
  bool ok;
  std::int32_t value;
};

// The form is leading spaces (a tab is refused), at least one sign is optional, then digits up to
// the very end. A trailing blank, an inner blank, hex, a decimal point, no digits at all, or a
// space after the sign all fail.
TEST(IntegerTextConversionTest, FormAndValue) {
  const std::vector<IntTextCase> cases = {
      {"12", true, 12},
      {"  12", true, 12},
      {"-3", true, -3},
      {"+3", true, 3},
      {"007", true, 7},
      // Several signs pass the form, but the value is read after the first sign only, and a
      // second sign stops that read before any digit.
      {"+-3", true, 0},
      {"--3", true, 0},
      {"-+3", true, 0},
      {"  +-+7", true, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"\t12", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"1.0", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"- 3", false, 0},
  };
  for (const IntTextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    std::int32_t out = 99;
    ASSERT_EQ(parse_integer_text(c.text, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
    }
  }
}

// Digits accumulate in 32 bits and wrap, and the sign is applied afterwards. For "4294967297",
// 2^32+1 wraps to 1. For "-2147483649", 2147483649 wraps to -2147483647 and the negation gives
// 2147483647. For "99999999999", subtracting 23×2^32 leaves 1215752191.
TEST(IntegerTextConversionTest, AccumulatesIn32BitsWithWrapAround) {
  const std::vector<IntTextCase> cases = {
      {"2147483647", true, 2147483647},
      {"2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", true, 2147483647},
      {"4294967295", true, -1},
      {"4294967297", true, 1},
      {"99999999999", true, 1215752191},
  };
  for (const IntTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t out = 99;
    ASSERT_TRUE(parse_integer_text(c.text, out));
    EXPECT_EQ(out, c.value);
  }
}

// ---- float texts

struct FloatTextCase {
  const char* text;
  double value;
};

// Unlike integers, a leading tab is accepted here. Digits may stand on only one side of the point,
// and the exponent may carry a sign.
TEST(FloatTextConversionTest, ReadsCompleteDecimalLiterals) {
  const std::vector<FloatTextCase> cases = {
      {"1.5", 1.5},
      {" 2e3", 2000.0},
      {"-.5", -0.5},
      {"+1.", 1.0},
      {"1E+2", 100.0},
      {"7", 7.0},
      {"0.125e-1", 0.0125},
      {"\t-3.25", -3.25},
      // Too small for a double reads as zero, as the C library gives it, without an error.
      {"1e-400", 0.0},
  };
  for (const FloatTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    double out = 99.0;
    // overflow starts true so each case proves that a successful read clears it.
    bool overflow = true;
    ASSERT_TRUE(parse_float_text(c.text, out, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(out, c.value);
  }
}

// Every rejection leaves out at its preset 99 and overflow false. Rejected forms include a
// trailing blank, a D exponent, hex, infinity and NaN words, an exponent without digits, a doubled
// sign, a second point and a comma.
TEST(FloatTextConversionTest, RejectsIncompleteAndNonDecimalTexts) {
  for (const char* text : {"1.5 ", "1d5", "1D5", "0x10", "0x1p3", "inf", "INF", "nan", "infinity",
                           "", ".", "e5", "1e", "1e+", "--1", "1.5.2", "1,5"}) {
    SCOPED_TRACE(text);
    double out = 99.0;
    bool overflow = true;
    EXPECT_FALSE(parse_float_text(text, out, overflow));
    EXPECT_FALSE(overflow);
    EXPECT_EQ(out, 99.0);
  }
}

// A magnitude beyond double range returns false with overflow set, which a caller can tell apart
// from a malformed text. The last text lies just above the largest double and rounds past it.
TEST(FloatTextConversionTest, OverflowIsToldApart) {
  for (const char* text : {"1e400", "-1e400", "1e999999999999", "1.7976931348623159e308"}) {
    SCOPED_TRACE(text);
    double out = 99.0;
    bool overflow = false;
    EXPECT_FALSE(parse_float_text(text, out, overflow));
    EXPECT_TRUE(overflow);
  }
}

// ---- to_integer

TEST_F(ConversionsTest, StringKeepsItsTextAndGainsInt) {
  Value v = string_value("  12");
  HeapOffset text = v.text;
  // The conversion adds kInt beside kString. The text offset and the heap text, leading spaces
  // included, stay as they were.
  ASSERT_TRUE(to_integer(st, v, false));
  EXPECT_EQ(v.kind, kind::kString | kind::kInt);
  EXPECT_EQ(v.integer, 12);
  EXPECT_EQ(v.text, text);
  EXPECT_EQ(heap_text(st, v.text), "  12");
}

// Halves round away from zero: 2.5 gives 3, and -0.5 gives -1. The accepted range ends at
// ±2147483645, and the failure cases show that 2147483645.5 and -2147483646 are refused. The real
// is kept and kInt is added beside kFloat.
TEST_F(ConversionsTest, FloatRoundsHalfAwayFromZeroWithinTheLimit) {
  struct Case {
    double real;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {2.5, 3},
      {-2.5, -3},
      {2.4, 2},
      {-0.5, -1},
      {2147483645.0, 2147483645},
      {-2147483645.0, -2147483645},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real);
    Value v = float_value(c.real);
    ASSERT_TRUE(to_integer(st, v, true));
    EXPECT_EQ(v.integer, c.expected);
    EXPECT_EQ(v.kind, kind::kFloat | kind::kInt);
    EXPECT_EQ(v.real, c.real);
  }
}

TEST_F(ConversionsTest, UnicodeIsReadThroughItsAnsiForm) {
  // The wide text is read through its ANSI form. The value keeps kUnicode and gains kInt.
  Value v = unicode_value(u" 42");
  ASSERT_TRUE(to_integer(st, v, false));
  EXPECT_EQ(v.integer, 42);
  EXPECT_TRUE(v.kind & kind::kInt);
  EXPECT_TRUE(v.kind & kind::kUnicode);
}

// Every case returns false and leaves the Value byte-identical. A float is refused whenever
// rounding is not allowed, even an exact 3.0. Out-of-range values, NaN, infinity, uninitialized
// and variant kinds also fail.
TEST_F(ConversionsTest, FailedIntegerConversionLeavesTheValueUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Value value;
    bool allow_rounding;
  };
  Value uninitialized = empty_value();
  uninitialized.kind = kind::kUninitialized;
  uninitialized.integer = -1;
  Value variant = empty_value();
  variant.kind = kind::kVariant;
  const std::vector<Case> cases = {
      {"trailing space", string_value("12 "), true},
      {"float text", string_value("1.5"), true},
      {"unicode trailing space", unicode_value(u"12 "), true},
      {"float without rounding", float_value(3.0), false},
      {"float above limit", float_value(2147483645.5), true},
      {"float below limit", float_value(-2147483646.0), true},
      {"large float", float_value(3e9), true},
      {"nan", float_value(nan), true},
      {"infinity", float_value(inf), true},
      {"uninitialized", uninitialized, true},
      {"variant", variant, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value v = c.value;
    EXPECT_FALSE(to_integer(st, v, c.allow_rounding));
    EXPECT_TRUE(same_bytes(v, c.value));
  }
  EXPECT_EQ(st.error, 0);  // the caller chooses the error
}

// ---- to_float

TEST_F(ConversionsTest, IntBecomesFloatExactly) {
  // INT_MIN and INT_MAX are both exact in a double, which the cast back through int64 confirms.
  for (std::int32_t n : {0, -7, 2147483647, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(n);
    Value v = int_value(n);
    ASSERT_TRUE(to_float(st, v));
    EXPECT_EQ(v.real, static_cast<double>(n));
    EXPECT_EQ(static_cast<std::int64_t>(v.real), n);
    EXPECT_EQ(v.kind, kind::kInt | kind::kFloat);
  }
}

TEST_F(ConversionsTest, StringAndUnicodeTextsBecomeFloats) {
  // The text survives beside the new real; only the kFloat bit is added.
  Value s = string_value(" -2.5e2");
  ASSERT_TRUE(to_float(st, s));
  EXPECT_EQ(s.real, -250.0);
  EXPECT_EQ(s.kind, kind::kString | kind::kFloat);
  EXPECT_EQ(heap_text(st, s.text), " -2.5e2");

  Value u = unicode_value(u"0.75");
  ASSERT_TRUE(to_float(st, u));
  EXPECT_EQ(u.real, 0.75);
  EXPECT_EQ(u.kind, kind::kUnicode | kind::kFloat);
}

// Only overflow sets st.error, here to kErrFloatOverflow, and the value is still not touched.
TEST_F(ConversionsTest, FloatOverflowRaises1342AndLeavesTheValue) {
  Value v = string_value("1e400");
  Value before = v;
  EXPECT_FALSE(to_float(st, v));
  EXPECT_EQ(st.error, kErrFloatOverflow);
  EXPECT_TRUE(same_bytes(v, before));
}

// Malformed texts fail silently: st.error is still 0 after all three.
TEST_F(ConversionsTest, FailedFloatConversionSetsNoError) {
  for (const char* text : {"1d5", "inf", "12 "}) {
    SCOPED_TRACE(text);
    Value v = string_value(text);
    Value before = v;
    EXPECT_FALSE(to_float(st, v));
    EXPECT_TRUE(same_bytes(v, before));
  }
  EXPECT_EQ(st.error, 0);
}

// ---- to_ansi

TEST_F(ConversionsTest, NumbersBecomeTextBesideTheirNumber) {
  struct Case {
    Value value;
    int decimals;
    const char* expected;
  };
  // With st.decimals at -1 a float gets its short form, such as 1.5. A value of 2 fixes two
  // decimals. 1e11 comes out in exponent form. The number fields stay and kString is added.
  const std::vector<Case> cases = {
      {int_value(-42), -1, "-42"},
      {int_value(std::numeric_limits<std::int32_t>::min()), -1, "-2147483648"},
      {float_value(1.5), -1, "1.5"},
      {float_value(3.0), 2, "3.00"},
      {float_value(1e11), -1, "1.00000000e+11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // st.decimals is set for every case because the fixture state carries over from case to case.
    st.decimals = c.decimals;
    Value v = c.value;
    ASSERT_TRUE(to_ansi(st, v));
    EXPECT_EQ(heap_text(st, v.text), c.expected);
    EXPECT_EQ(v.kind, c.value.kind | kind::kString);
    EXPECT_EQ(v.integer, c.value.integer);
    EXPECT_EQ(v.real, c.value.real);
  }
}

TEST_F(ConversionsTest, NanTextRaises1599AndLeavesTheValue) {
  // A NaN has no text: kErrFloatNan is raised and the value is unchanged.
  Value v = float_value(std::numeric_limits<double>::quiet_NaN());
  Value before = v;
  EXPECT_FALSE(to_ansi(st, v));
  EXPECT_EQ(st.error, kErrFloatNan);
  EXPECT_TRUE(same_bytes(v, before));
}

TEST_F(ConversionsTest, ValuesWithoutATextFormDoNotConvert) {
  Value uninitialized = empty_value();
  uninitialized.kind = kind::kUninitialized;
  Value array = empty_value();
  array.kind = kind::kArray;
  // The text field of an array holds a handle, so a conversion reading it as a heap offset would
  // touch unrelated heap bytes; both conversions must refuse first.
  array.text = 5;  // an array handle, not a heap offset
  for (const Value& original : {uninitialized, array}) {
    Value v = original;
    EXPECT_FALSE(to_ansi(st, v));
    EXPECT_TRUE(same_bytes(v, original));
    EXPECT_FALSE(to_unicode(st, v));
    EXPECT_TRUE(same_bytes(v, original));
  }
}

TEST_F(ConversionsTest, OutOfStringMemoryRaises3096AndLeavesTheValue) {
  // With the reserve equal to what is committed, the heap cannot grow, and VMalloc is called until
  // it returns 0.
  descriptor.reserved_size = descriptor.committed_size;  // the heap may not grow
  while (VMalloc(st, 0) != 0) {
  }
  Value v = int_value(5);
  Value before = v;
  // Writing the number's text needs a new heap string, so this fails with kErrOutOfStrings.
  // to_unicode fails the same way and leaves the value unchanged.
  EXPECT_FALSE(to_ansi(st, v));
  EXPECT_EQ(st.error, kErrOutOfStrings);
  EXPECT_TRUE(same_bytes(v, before));
  EXPECT_FALSE(to_unicode(st, v));
  EXPECT_TRUE(same_bytes(v, before));
}

// ---- Unicode

TEST_F(ConversionsTest, UnicodeRoundTripsThroughCodePage1252) {
  // U+00E9 and U+20AC both have a byte in 1252 (0xE9 and 0x80).
  const std::u16string wide = u"caf\u00E9 \u20AC";
  // These are the code-page bytes of the same text. The round trip is checked both ways, and each
  // value gains the other text kind beside its own.
  const std::string ansi = "caf\xE9 \x80";

  Value u = unicode_value(wide);
  ASSERT_TRUE(to_ansi(st, u));
  EXPECT_EQ(heap_text(st, u.text), ansi);
  EXPECT_EQ(u.kind, kind::kUnicode | kind::kString);

  Value s = string_value(ansi);
  ASSERT_TRUE(to_unicode(st, s));
  EXPECT_EQ(heap_wtext(st, s.wtext), wide);
  EXPECT_EQ(s.kind, kind::kString | kind::kUnicode);
}

TEST_F(ConversionsTest, CharacterOutsideTheCodePageBecomesQuestionMark) {
  // A character with no byte in the code page becomes '?'.
  Value u = unicode_value(u"x\u4E2Dy");
  ASSERT_TRUE(to_ansi(st, u));
  EXPECT_EQ(heap_text(st, u.text), "x?y");
}

TEST_F(ConversionsTest, ConversionsUseTheStateCodePage) {
  // st.code_page selects the page. Under UTF-8 the one character becomes three bytes, and those
  // bytes read back to it.
  st.code_page = platform::kCodePageUtf8;
  Value u = unicode_value(u"\u4E2D");
  ASSERT_TRUE(to_ansi(st, u));
  EXPECT_EQ(heap_text(st, u.text), "\xE4\xB8\xAD");

  Value s = string_value("\xE4\xB8\xAD");
  ASSERT_TRUE(to_unicode(st, s));
  EXPECT_EQ(heap_wtext(st, s.wtext), u"\u4E2D");
}

TEST_F(ConversionsTest, UnsupportedCodePageFailsWithoutChange) {
  // An unknown page makes both directions return false with the value byte-identical.
  st.code_page = 99999;
  Value u = unicode_value(u"abc");
  Value u_before = u;
  EXPECT_FALSE(to_ansi(st, u));
  EXPECT_TRUE(same_bytes(u, u_before));

  Value s = string_value("abc");
  Value s_before = s;
  EXPECT_FALSE(to_unicode(st, s));
  EXPECT_TRUE(same_bytes(s, s_before));
  EXPECT_EQ(st.error, 0);  // the caller reports these failures with its own number
}

TEST_F(ConversionsTest, NumbersBecomeUnicodeThroughTheirText) {
  // Numbers reach Unicode through their ANSI text, so st.decimals applies: 0.5 becomes "0.50". An
  // integer ignores it and gives "-7".
  st.decimals = 2;
  Value i = int_value(-7);
  ASSERT_TRUE(to_unicode(st, i));
  EXPECT_EQ(heap_wtext(st, i.wtext), u"-7");
  EXPECT_EQ(i.kind, kind::kInt | kind::kUnicode);

  Value f = float_value(0.5);
  ASSERT_TRUE(to_unicode(st, f));
  EXPECT_EQ(heap_wtext(st, f.wtext), u"0.50");
  EXPECT_EQ(f.kind, kind::kFloat | kind::kUnicode);
}

// ---- value_as_text and free_value

TEST_F(ConversionsTest, ValueAsTextLeavesTheValueAlone) {
  struct Case {
    Value value;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {string_value("abc"), "abc"},
      {int_value(2147483647), "2147483647"},
      {float_value(1.5), "1.5"},
      {unicode_value(u"\u00E9\u4E2D"), "\xE9?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // value_as_text copies into out without touching the Value. A Unicode value goes through the
    // code page, so é keeps its byte and the CJK character becomes '?'.
    Value v = c.value;
    std::string out;
    ASSERT_TRUE(value_as_text(st, v, out));
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(same_bytes(v, c.value));
  }
  // A Unicode text read as a number keeps showing its own text, not the number's.
  Value u = unicode_value(u" 42");
  // After this the value holds both kUnicode and kInt. The text returned is the original " 42"
  // with its space, not the formatted number.
  ASSERT_TRUE(to_integer(st, u, false));
  std::string out;
  ASSERT_TRUE(value_as_text(st, u, out));
  EXPECT_EQ(out, " 42");
}

TEST_F(ConversionsTest, ValueAsTextRefusesValuesWithoutText) {
  Value uninitialized = empty_value();
  uninitialized.kind = kind::kUninitialized;
  Value array = empty_value();
  array.kind = kind::kArray;
  array.text = 5;
  std::string out;
  // Uninitialized values, arrays and a NaN float all fail without setting an error.
  EXPECT_FALSE(value_as_text(st, uninitialized, out));
  EXPECT_FALSE(value_as_text(st, array, out));
  EXPECT_FALSE(value_as_text(st, float_value(std::numeric_limits<double>::quiet_NaN()), out));
  EXPECT_EQ(st.error, 0);
}

TEST_F(ConversionsTest, FreeValueReturnsBothTextsToTheHeap) {
  // to_unicode stores a wide copy beside the narrow text, so the first block shrinks. free_value
  // must return both texts to restore the exact size and reset the Value to empty_value.
  // has_suppressed_box stays clear.
  const std::uint32_t empty_heap = first_block_size();
  Value v = string_value("some text");
  ASSERT_TRUE(to_unicode(st, v));
  ASSERT_LT(first_block_size(), empty_heap);
  free_value(st, v);
  EXPECT_EQ(first_block_size(), empty_heap);
  EXPECT_TRUE(same_bytes(v, empty_value()));
  EXPECT_FALSE(st.has_suppressed_box);
}

TEST_F(ConversionsTest, FreeValueLeavesAnArrayHandleAlone) {
  Value v = empty_value();
  v.kind = kind::kArray;
  // free_value must skip the text field for kArray and still reset the value.
  v.text = 1000;  // a handle; freeing it as a heap offset would report damaged tags
  free_value(st, v);
  EXPECT_FALSE(st.has_suppressed_box);
  EXPECT_TRUE(same_bytes(v, empty_value()));
}

}  // namespace
}  // namespace tav
