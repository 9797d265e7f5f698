// The locale-style comparison without Windows: the ANSI form (compared byte by byte through the
// code page) must order texts exactly as the UTF-16 form orders their conversions, and the
// order must be a consistent one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

int sign(int n) {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

TEST(Collation, AnsiAndUtf16FormsAgree) {
  const std::vector<std::string> texts = {
      "",          "a",   "A",    "ab",        "aB",   "b",   "co-op", "coop",  "co'op",
      "\xE9t\xE9", "ete", "Ete",  "\xC9t\xE9", "10",   "9",   "a1",    "a10",   "a2",
      "!x",        "x!",  "\x8A", "s",         "\xDF", "zz",  "Z",     "apple", "Apple",
      "apples",    "-",   "--",   "a-",        "\x80", "euro"};
  for (const std::string& a : texts) {
    std::u16string wa;
    ASSERT_TRUE(ansi_to_utf16(a, kCodePageAnsi, wa));
    for (const std::string& b : texts) {
      std::u16string wb;
      ASSERT_TRUE(ansi_to_utf16(b, kCodePageAnsi, wb));
      EXPECT_EQ(sign(compare_text_ansi(a, b)), sign(compare_text_utf16(wa, wb))) << a << " / " << b;
      EXPECT_EQ(sign(compare_text_ansi_nocase(a, b)), sign(compare_text_utf16_nocase(wa, wb)))
          << a << " / " << b;
      EXPECT_EQ(sign(compare_text_ansi(a, b)), -sign(compare_text_ansi(b, a))) << a << " / " << b;
      EXPECT_EQ(compare_text_ansi(a, b) == 0, a == b) << a << " / " << b;
    }
  }
}

TEST(Collation, SortKeysDecideWhereTheyDiffer) {
  std::vector<std::string> texts = {"",          "a",    "A",    "ab",   "b",    "co-op", "coop",
                                    "\xE9t\xE9", "ete",  "Ete",  "10",   "9",    "a10",   "a2",
                                    "!x",        "x!",   "\x8A", "s",    "\xDF", "-",     "a-",
                                    "\x80",      "euro", "\xFF", "\x01", " a",   "a "};
  for (int b = 1; b < 256; ++b) texts.push_back(std::string(1, static_cast<char>(b)) + "q");
  for (const std::string& a : texts) {
    std::string ka;
    ASSERT_TRUE(ansi_sort_key(a, ka));
    for (const std::string& b : texts) {
      std::string kb;
      ASSERT_TRUE(ansi_sort_key(b, kb));
      if (ka == kb) continue;
      EXPECT_EQ(sign(ka.compare(kb)), sign(compare_text_ansi(a, b))) << a << " / " << b;
      EXPECT_EQ(sign(ka.compare(kb)), sign(compare_text_ansi_nocase(a, b))) << a << " / " << b;
    }
  }
}

TEST(Collation, LogicalOrder) {
  struct Case {
    std::u16string a, b;
    int expected;
  };
  const Case cases[] = {
      {u"x9", u"x10", -1}, {u"x10", u"x9", 1},
      {u"X2", u"x10", -1}, {u"a", u"A", 0},
      {u"a007", u"a7", 0}, {u"a7b", u"a7", 1},
      {u"", u"a", -1},     {u"file2.txt", u"file10.txt", -1},
      {u"b", u"a100", 1},  {u"100", u"99", 1},
  };
  for (const Case& c : cases) {
    int order = 99;
    ASSERT_TRUE(compare_text_logical(c.a, c.b, order));
    EXPECT_EQ(sign(order), c.expected);
  }
}

}  // namespace
}  // namespace tav::platform
