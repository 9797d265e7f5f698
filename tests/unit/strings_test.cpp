// The string functions through the built-in dispatch, above all their UTF-16 forms, which a
// script cannot reach before the code-page functions exist.
#include <string>
#include <vector>

#include "engine/values/string_heap.h"
#include "language_test_support.h"
#include "platform/text_services.h"

namespace tav::test {
namespace {

// What a line gave: the error, or the value's kind with its text or integer.
struct Outcome {
  // Zero when the line ran. run_line fills the other fields only on success, so after an error
  // they keep these defaults.
  int error = 0;
  // A bit set. run_line tests the kString and kUnicode bits one at a time, so one result can fill
  // both ansi and wide.
  std::uint32_t kind = 0;
  std::int32_t integer = 0;
  std::string ansi;
  std::u16string wide;
};

// Each test evaluates single expressions through run_line. They read the UTF-16 variables that
// SetUp creates again before every test.
class StringsTest : public LanguageFixture {
 protected:
  void SetUp() override {
    LanguageFixture::SetUp();
    set_wide("w", u"abcabc");
    // Seven code units: three small Greek letters, a space and three capitals. gb holds the last
    // two capitals, so a case-sensitive search for gb in g finds position 6, and a search that
    // ignores case finds 2.
    set_wide("g", u"\u03B1\u03B2\u03B3 \u0391\u0392\u0393");  // "abg ABG" in Greek
    set_wide("gb", u"\u0392\u0393");
    set_wide("pad", u"\u00B7");  // middle dot
    // Three code units, each of which has a one-byte ANSI form. The counting and Char2Num cases
    // depend on that.
    set_wide("e", u"\u00E9t\u00E9");
    // Spaces and tabs on both sides of x, so the StrTrim cases can tell trimming both ends from
    // trimming one.
    set_wide("blank", u" \t x \t");
  }

  void set_wide(const char* name, std::u16string_view text) {
    std::uint16_t slot = create_var(st, name, false);
    ASSERT_NE(slot, kNoSlot);
    ASSERT_TRUE(assign_var_wtext(st, slot, text));
  }

  // The line is kept in the member line_, so the pointer passed to set_line stays valid after this
  // call returns, until the next run_line.
  Outcome run_line(const std::string& line) {
    Outcome out;
    st.error = 0;
    line_ = line;
    set_line(st, line_.c_str());
    // Reads the first token. If that already sets an error, the expression is not evaluated and
    // the error is reported as it stands.
    get_token(st);
    Value v = empty_value();
    if (!st.error) ProcessSubExpression(st, v, true, false);
    out.error = st.error;
    if (!out.error) {
      out.kind = v.kind;
      out.integer = v.integer;
      if (v.kind & kind::kString) out.ansi = heap_text(st, v.text);
      if (v.kind & kind::kUnicode) out.wide = heap_wtext(st, v.wtext);
    }
    // Runs on both paths. Any text the value holds has already been copied into out, so releasing
    // it here loses nothing.
    free_value(st, v);
    return out;
  }

  // The kind must be exactly kUnicode, so a result that also carries the kString bit fails.
  void expect_wide(const std::string& line, std::u16string_view want) {
    Outcome r = run_line(line);
    EXPECT_EQ(r.error, 0) << line;
    EXPECT_EQ(r.kind, kind::kUnicode) << line;
    EXPECT_TRUE(r.wide == want) << line;
  }

  void expect_int(const std::string& line, std::int32_t want) {
    Outcome r = run_line(line);
    EXPECT_EQ(r.error, 0) << line;
    EXPECT_EQ(r.kind, kind::kInt) << line;
    EXPECT_EQ(r.integer, want) << line;
  }

  void expect_ansi(const std::string& line, std::string_view want) {
    Outcome r = run_line(line);
    EXPECT_EQ(r.error, 0) << line;
    EXPECT_EQ(r.kind, kind::kString) << line;
    EXPECT_EQ(r.ansi, want) << line;
  }

  void expect_error(const std::string& line, int error) {
    EXPECT_EQ(run_line(line).error, error) << line;
  }
};

// Widens each ASCII digit of n into one code unit, so 42 becomes u"42". StrTypeInfo in modes 0 and
// 1 returns its class mask as decimal text like this.
std::u16string decimal(std::uint32_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

struct IntCase {
  const char* line;
  std::int32_t want;
};

struct WideCase {
  const char* line;
  const char16_t* want;
};

TEST_F(StringsTest, CountsInCodeUnits) {
  // A second argument of 1 counts UTF-16 bytes, so "abc" gives 6 and g gives 14. -1 counts the
  // argument in its own form, so "abc" gives 3, and the number 12345 counts as the five-character
  // text.
  for (IntCase c : std::initializer_list<IntCase>{
           {"StrLen(g)", 7},
           {"StrCharCount(w)", 6},
           {"StrByteCount(g, -1)", 14},
           {"StrByteCount(g, 1)", 14},
           {"StrByteCount(e, 0)", 3},  // the ANSI form of e-acute is one byte
           {"StrByteCount(\"abc\", -1)", 3},
           {"StrByteCount(\"abc\", 1)", 6},
           {"StrByteCount(12345, -1)", 5},
       })
    expect_int(c.line, c.want);
}

// Positions are 1-based, and start 0 means the end for a backward scan. With start 4, backward
// from abcabc, the match must end by position 4, so "bc" is found at 2. StrScan finds any one
// character of its set, so backward from 5 it stops at the 'a' at 4.
TEST_F(StringsTest, SearchesInUtf16) {
  for (IntCase c : std::initializer_list<IntCase>{
           {"StrIndex(w, \"bc\", 0, @BACKSCAN)", 5},
           {"StrIndex(w, \"bc\", 4, @BACKSCAN)", 2},
           {"StrIndex(w, \"bc\", 1, @BACKSCAN)", 0},
           {"StrIndex(w, \"ca\", 0, @FWDSCAN)", 3},
           {"StrIndex(\"xxabcabc\", w, 0, @FWDSCAN)", 3},  // the ANSI argument goes UTF-16 too
           {"StrIndex(g, gb, 0, @FWDSCAN)", 6},
           {"StrIndex(g, StrLower(gb), 0, @FWDSCAN)", 2},
           {"StrIndexNc(g, gb, 0, @FWDSCAN)", 2},
           {"StrIndexNc(g, gb, 0, @BACKSCAN)", 6},
           {"StrScan(g, gb, 0, @FWDSCAN)", 6},
           {"StrScan(w, \"ca\", 0, @BACKSCAN)", 6},
           {"StrScan(w, \"ca\", 5, @BACKSCAN)", 4},
           {"StrCnt(g, gb, 1, -1, 0)", 2},
           {"StrCnt(g, gb, 1, -1, 1)", 1},
           {"StrIndexWild(g, \"?\" : gb, 1)", 1},
           {"StrLenWild(g, \"*\" : StrLower(gb), 1)", 3},
           {"StrLenWild(g, \"?*\", 1)", 7},
           {"StrCmp(g, g)", 0},
           {"StrICmp(g, StrUpper(g))", 0},
           {"StrCmp(StrLower(gb), gb)", -1},
           {"StrCmp(gb, StrLower(gb))", 1},
       })
    expect_int(c.line, c.want);
}

// A start past the end, as in StrSub(g, 9, 1), gives an empty text. Byte counts such as 6 in
// StrFixBytes mean three code units.
TEST_F(StringsTest, BuildsUtf16Results) {
  for (WideCase c : std::initializer_list<WideCase>{
           {"StrUpper(g)", u"\u0391\u0392\u0393 \u0391\u0392\u0393"},
           {"StrLower(g)", u"\u03B1\u03B2\u03B3 \u03B1\u03B2\u03B3"},
           {"StrUpper(e)", u"\u00C9T\u00C9"},
           {"StrSub(g, 2, 1)", u"\u03B2"},
           {"StrSub(g, 5, -1)", u"\u0391\u0392\u0393"},
           {"StrSub(g, 9, 1)", u""},
           {"StrTrim(blank)", u"x"},
           {"StrTrim(blank, 1)", u"x \t"},
           {"StrReplace(w, \"b\", gb)", u"a\u0392\u0393ca\u0392\u0393c"},
           {"StrReplace(g, gb, \"\")", u"\u03B1\u03B2\u03B3 \u0391"},
           {"StrFix(gb, pad, 4)", u"\u0392\u0393\u00B7\u00B7"},
           {"StrFixLeft(gb, pad, 3)", u"\u00B7\u0392\u0393"},
           {"StrFixCharsL(g, pad, 2)", u"\u0392\u0393"},
           {"StrFixBytes(gb, pad, 6)", u"\u0392\u0393\u00B7"},
           {"StrFixBytesL(g, pad, 4)", u"\u0392\u0393"},
           {"StrFill(gb, 5)", u"\u0392\u0393\u0392\u0393\u0392"},
           {"StrClean(g, gb, \"-\", 0, 1)", u"\u03B1-- \u0391--"},
           {"StrClean(g, gb, \"\", 1, 2)", u"\u0392\u0393"},
           {"StrSubWild(g, \"?\" : gb, 5)", u"\u0391\u0392\u0393"},
           {"StrCat(\"x\", 1, g)", u"x1\u03B1\u03B2\u03B3 \u0391\u0392\u0393"},
           {"StrInsert(w, gb, pad, 3)", u"ab\u0392\u0393cabc"},
           {"StrInsert(\"abc\", \"X\", \"\", 6)", u"abc  X"},
           {"StrInsert(\"ab\", \"X\", pad : \"-\", -1, 3)", u"abX\u00B7-"},
           {"StrInsert(\"ab\", \"X\")", u"Xab"},
           {"StrOverlay(\"abcd\", \"XY\", \"\", 2)", u"aXYd"},
           {"StrOverlay(\"abcd\", \"XY\", \"\", 4)", u"abcXY"},
           {"StrOverlay(\"ab\", \"X\", \"-\", 4, 2)", u"ab-X-"},
           {"StrOverlay(w, \"\", pad, 2, 2)", u"a\u00B7\u00B7abc"},
       })
    expect_wide(c.line, c.want);
}

// Each line gives the error number that the built-in raises for its bad argument.
TEST_F(StringsTest, Utf16Errors) {
  expect_error("StrFixBytes(gb, pad, 3)", 1571);  // an odd byte count splits a code unit
  expect_error("StrFixBytesL(gb, pad, -2)", 1571);
  expect_error("StrInsert(g, gb, pad, -2)", 1826);
  expect_error("StrOverlay(g, gb, pad, 1, -1)", 1827);
}

// In mode 1 the classes of all characters are ORed together. In mode 0 only the classes shared by
// every character remain, so capitals and small letters leave just alpha and defined. In mode -1
// the text is read as one number and its class names are listed. Two numbers or an empty text give
// 1824.
TEST_F(StringsTest, CharacterClasses) {
  using namespace platform;
  const std::uint32_t greek_lower = kClassLower | kClassAlpha | kClassDefined;
  const std::uint32_t greek_upper = kClassUpper | kClassAlpha | kClassDefined;
  const std::uint32_t space = kClassSpace | kClassBlank | kClassDefined;
  expect_wide("StrTypeInfo(g, 1)", decimal(greek_lower | greek_upper | space));
  expect_wide("StrTypeInfo(gb : StrLower(gb), 0)", decimal(kClassAlpha | kClassDefined));
  expect_wide("StrTypeInfo(\"\", 0)", u"0");
  expect_wide("StrTypeInfo(\" -7 \", -1)", u"Upper Space Punct Cntrl Blank HexDg Alpha");
  expect_wide("StrTypeInfo(\"512\", -1)", u"");
  expect_wide("StrTypeInfo(\"0\", -1)", u"Undef");
  expect_error("StrTypeInfo(\"7 7\", -1)", 1824);
  expect_error("StrTypeInfo(\"\", -1)", 1824);
  expect_error("StrTypeInfo(g, 2)", 1822);
}

TEST_F(StringsTest, SingleCharactersAreAnsi) {
  // 0xE9 is the single ANSI byte of the first character of e.
  expect_int("Char2Num(e)", 0xE9);  // through the ANSI form of the argument
  expect_int("Char2Num(\"\")", 0);
  // 321 is 0x141, and only the low byte 0x41 is kept, which gives "A".
  expect_ansi("Num2Char(321)", "A");  // the low byte; code page 1252 has no lead bytes
  expect_ansi("Num2Char(0)", "");
}

TEST_F(StringsTest, StrCatTakesTheUtf16FormWhenAnyArgumentHasIt) {
  // All arguments are ANSI here, so the result stays ANSI. A missing comma between arguments gives
  // 2058.
  expect_ansi("StrCat(\"a\", 1, \"b\")", "a1b");
  expect_wide("StrCat(w)", u"abcabc");
  expect_error("StrCat(\"a\" 1)", 2058);
}

TEST_F(StringsTest, StrCatHoldsAtMost1024Arguments) {
  std::string args;
  // Builds "1,1,…,1" with 1024 items. The same list with one more argument fails with 3066.
  for (int i = 0; i < 1024; ++i) args += i ? ",1" : "1";
  Outcome r = run_line("StrCat(" + args + ")");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.ansi, std::string(1024, '1'));
  EXPECT_EQ(run_line("StrCat(" + args + ",1)").error, 3066);
}

// Every short text over two letters, every piece of one or two letters, every start and both
// directions: the searches agree with a scan that compares at each position in turn, and the
// replacement with one that takes each match from the left, without overlap.
std::string upper_ascii(std::string t) {
  // Only a to z move, by 32, so this matches the case folding of the ASCII texts built below.
  for (char& c : t) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return t;
}

// Mirrors the built-in rules: 1-based positions, start 0 taken as 1 forward or the length
// backward, and 0 for a start outside 1..length.
std::int32_t scanned_index(const std::string& text, const std::string& sub, int start,
                           bool backward, bool ignore_case) {
  std::string t = ignore_case ? upper_ascii(text) : text;
  std::string p = ignore_case ? upper_ascii(sub) : sub;
  int length = static_cast<int>(t.size()), m = static_cast<int>(p.size());
  if (start == 0) start = backward ? length : 1;
  if (start < 1 || start > length) return 0;
  if (!backward) {
    for (int pos = start; pos <= length - m + 1; ++pos)
      if (t.compare(pos - 1, m, p) == 0) return pos;
  } else {
    // Backward, a match must end at or before start. For "abab", "ab" and start 3: position 2
    // holds "ba", so the scan returns 1.
    for (int pos = start - m + 1; pos >= 1; --pos)
      if (t.compare(pos - 1, m, p) == 0) return pos;
  }
  return 0;
}

// Takes each match from the left and skips past it, so "aaa" with "aa" becomes "<>a". old must not
// be empty, or i never advances. The caller skips the empty piece.
std::string replaced(const std::string& text, const std::string& old, const std::string& by) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, old.size(), old) == 0) {
      out += by;
      i += old.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Grows breadth-first by indexing, since push_back may reallocate words while the loop runs. Two
// letters up to length 5 give 1+2+4+8+16+32 = 63 words, the empty one included.
std::vector<std::string> words_over(const char* letters, std::size_t max_length) {
  std::vector<std::string> words{""};
  for (std::size_t k = 0; k < words.size(); ++k)
    if (words[k].size() < max_length)
      for (const char* c = letters; *c; ++c) words.push_back(words[k] + *c);
  return words;
}

TEST_F(StringsTest, SearchesAgreeWithAScanAtEveryPosition) {
  // The capital B makes the case-sensitive and case-free searches differ against the pieces over
  // "ab".
  for (const std::string& text : words_over("aB", 5)) {
    for (const std::string& sub : words_over("ab", 2)) {
      if (sub.empty()) continue;
      // Goes one past the length, so an out-of-range start is checked as well.
      for (int start = 0; start <= static_cast<int>(text.size()) + 1; ++start) {
        for (bool backward : {false, true}) {
          std::string args = "(\"" + text + "\", \"" + sub + "\", " + std::to_string(start) +
                             (backward ? ", @BACKSCAN)" : ", @FWDSCAN)");
          expect_int("StrIndex" + args, scanned_index(text, sub, start, backward, false));
          expect_int("StrIndexNc" + args, scanned_index(text, sub, start, backward, true));
        }
      }
      Outcome r = run_line("StrReplace(\"" + text + "\", \"" + sub + "\", \"<>\")");
      EXPECT_EQ(r.ansi, replaced(text, sub, "<>")) << text << " / " << sub;
    }
  }
}


// A cancel request that arrives while a long call works stops the call with 9999, which the run
// loop treats as the user's cancel; a short call finishes and leaves the request to the loop.
TEST_F(StringsTest, APendingCancelStopsLongCalls) {
  // One MiB of 'a' makes each call below long enough to see the pending cancel.
  std::uint16_t slot = create_var(st, "long", false);
  ASSERT_NE(slot, kNoSlot);
  ASSERT_TRUE(assign_var_text(st, slot, std::string(1u << 20, 'a')));
  // No pattern that ends in b can match an all-'a' text, so the wildcard calls scan everything and
  // return 0. Replacing each a by bb doubles the length to 2 MiB.
  const IntCase long_calls[] = {
      {"StrIndexWild(long, \"a?b\", 1)", 0},
      {"StrIndexWild(long, \"a*a?b\", 1)", 0},
      {"StrLenWild(long, \"*b\", 1)", 0},
      {"StrLen(StrSubWild(long, \"a*b\", 1))", 0},
      {"StrLen(StrReplace(long, \"a\", \"bb\"))", 2 << 20},
      {"StrLen(StrReplace(long, \"b\", \"c\"))", 1 << 20},
  };
  for (const IntCase& c : long_calls) {
    // The cancelled run must give 9999 and clear the flag. The run that follows, with no request
    // pending, must give the real result.
    st.cancel_requested = true;
    expect_error(c.line, 9999);
    EXPECT_FALSE(st.cancel_requested) << c.line;  // taken: the loop must not cancel twice
    expect_int(c.line, c.want);
  }
  st.cancel_requested = true;
  // A call this short finishes normally and returns 3, and the request is left pending.
  expect_int("StrIndexWild(\"xxabc\", \"a?c\", 1)", 3);
  EXPECT_TRUE(st.cancel_requested);
  st.cancel_requested = false;
}

}  // namespace
}  // namespace tav::test
