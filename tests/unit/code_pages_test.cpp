// Tests of the native build's code page conversions at their edges: malformed input, bytes a
// page leaves undefined, stateful encodings, and code pages that do not exist.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

struct ToUtf16Case {
  const char* what;
  unsigned code_page;
  std::string bytes;
  std::u16string units;
};

TEST(CodePages, BytesToUtf16) {
  const ToUtf16Case cases[] = {
      {"ASCII stays itself", 0, "plain", u"plain"},
      {"1252 high half", 1252, "\x80\xE9\x9F", u"\u20AC\u00E9\u0178"},
      {"1252 undefined bytes keep their value", 1252, "\x81\x8D\x8F\x90\x9D",
       u"\u0081\u008D\u008F\u0090\u009D"},
      {"Latin-1 is the identity", 28591, "\x80\xFF", u"\u0080\u00FF"},
      {"OEM stands for 437", 1, "\x82", u"\u00E9"},
      {"UTF-8 four-byte sequence is a pair", 65001, "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"UTF-8 stray continuation byte", 65001, "a\x80z", u"a\uFFFDz"},
      {"UTF-8 sequence cut at the end", 65001, "ab\xE2\x82", u"ab\uFFFD\uFFFD"},
      {"Shift-JIS double byte", 932, "a\x82\xA0", u"a\u3042"},
      {"Shift-JIS lead byte at the end", 932, "a\x82", u"a\uFFFD"},
      {"UTF-7 shifted run", 65000, "a+AOk-b", u"a\u00E9b"},
      {"EBCDIC letters", 37, "\xC1\xC2", u"AB"},
      {"empty text", 932, "", u""},
  };
  for (const ToUtf16Case& c : cases) {
    std::u16string out;
    ASSERT_TRUE(ansi_to_utf16(c.bytes, c.code_page, out)) << c.what;
    EXPECT_EQ(out, c.units) << c.what;
  }
}

struct ToAnsiCase {
  const char* what;
  unsigned code_page;
  std::u16string units;
  std::string bytes;
};

TEST(CodePages, Utf16ToBytes) {
  const ToAnsiCase cases[] = {
      {"1252 undefined code units become their bytes", 1252, u"\u0081\u009D", "\x81\x9D"},
      {"1252 lacks hiragana", 1252, u"a\u3042b", "a?b"},
      {"a pair the page lacks is one default character", 1252, u"\xD83D\xDE00!", "?!"},
      {"lone high surrogate", 1252, u"a\xD800", "a?"},
      {"lone low surrogate in UTF-8", 65001, u"a\xDC00z", "a\xEF\xBF\xBDz"},
      {"UTF-8 pair", 65001, u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"Shift-JIS", 932, u"\u3042", "\x82\xA0"},
      {"UTF-7 ends its shifted run", 65000, u"\u00E9", "+AOk-"},
      {"EBCDIC default character", 37, u"A\u3042", "\xC1\x6F"},
  };
  for (const ToAnsiCase& c : cases) {
    std::string out;
    ASSERT_TRUE(utf16_to_ansi(c.units, c.code_page, out)) << c.what;
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST(CodePages, EveryByteSurvivesTheAnsiCodePage) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::u16string wide;
  std::string back;
  ASSERT_TRUE(ansi_to_utf16(all, kCodePageAnsi, wide));
  ASSERT_TRUE(utf16_to_ansi(wide, kCodePageAnsi, back));
  EXPECT_EQ(back, all);
}

TEST(CodePages, UnknownCodePagesFail) {
  for (unsigned cp : {12345u, 1200u, 1201u, 99999u}) {
    std::u16string wide = u"stale";
    std::string narrow = "stale";
    EXPECT_FALSE(ansi_to_utf16("a", cp, wide)) << cp;
    EXPECT_FALSE(utf16_to_ansi(u"a", cp, narrow)) << cp;
    EXPECT_TRUE(wide.empty() && narrow.empty()) << cp;
  }
}

TEST(CodePages, LongTextConvertsWhole) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "\xC3\xA9x";
  std::u16string wide;
  ASSERT_TRUE(ansi_to_utf16(text, kCodePageUtf8, wide));
  ASSERT_EQ(wide.size(), 200000u);
  std::string back;
  ASSERT_TRUE(utf16_to_ansi(wide, kCodePageUtf8, back));
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace tav::platform
