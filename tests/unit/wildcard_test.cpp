// The wildcard matcher: anchored at the start only, case-insensitive, and deliberately without
// backtracking.
#include <gtest/gtest.h>

#include <string>

#include "functions/data/wildcards.h"

namespace tav::test {
namespace {

struct WildCase {
  const char* text;
  const char* pattern;
  std::size_t want;  // matched length; 0 = no match
};

constexpr WildCase kCases[] = {
    // Plain prefixes and the end of the text.
    {"abc", "ab", 2},
    {"abc", "abc", 3},
    {"ab", "abc", 0},
    {"abc", "b", 0},
    {"abcdef", "a*c", 3},  // anchored at the start, not at the end
    // Stars.
    {"abc", "*", 3},
    {"abc", "a*", 3},
    {"abc", "abc*", 3},
    {"abc", "abc**", 3},
    {"ab", "ab*", 2},
    {"abc", "*b", 2},
    {"abc", "*z", 0},
    {"xxabc", "*abc", 5},
    {"aXbXc", "*X*c", 5},
    // Question marks.
    {"abc", "?", 1},
    {"abc", "???", 3},
    {"abc", "????", 0},
    {"abc", "???*", 3},
    {"ab", "ab?", 0},
    {"abcd", "a?c", 3},
    {"abc", "?*", 3},
    {"abc", "*?", 1},  // the '?' clears the pending star, and nothing follows
    // Case does not matter; wildcards are not literals.
    {"ABC", "abc", 3},
    {"abc", "A?C", 3},
    {"a*c", "a?c", 3},
    // No backtracking: the run after '*' binds to its leftmost occurrence.
    {"abxabyc", "*ab?c", 0},
    {"abcabxd", "*ab?d", 0},
    {"aXbaXc", "*a?c", 0},
    {"aab", "*ab", 3},  // a run that fails at one place is tried one character further
    // Empty text or pattern never matches.
    {"", "", 0},
    {"", "*", 0},
    {"abc", "", 0},
};

std::u16string widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

TEST(WildPrefixMatch, AnsiTable) {
  for (const WildCase& c : kCases)
    EXPECT_EQ(wild_prefix_match(std::string_view(c.text), std::string_view(c.pattern)), c.want)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
}

TEST(WildPrefixMatch, Utf16Table) {
  for (const WildCase& c : kCases)
    EXPECT_EQ(wild_prefix_match(std::u16string_view(widen(c.text)),
                                std::u16string_view(widen(c.pattern))),
              c.want)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
}

TEST(WildPrefixMatch, CaseBeyondAscii) {
  // Code page 1252: a-grave against A-grave; UTF-16: Greek and Cyrillic letters.
  EXPECT_EQ(wild_prefix_match(std::string_view("\xE0x"), std::string_view("\xC0X")), 2u);
  EXPECT_EQ(wild_prefix_match(std::u16string_view(u"\u03B1\u03B2\u03B3"),
                              std::u16string_view(u"\u0391\u0392*")),
            3u);
  EXPECT_EQ(
      wild_prefix_match(std::u16string_view(u"\u0434\u0430"), std::u16string_view(u"\u0414?")), 2u);
  EXPECT_EQ(wild_prefix_match(std::u16string_view(u"\u03B1\u03B2"), std::u16string_view(u"\u0392")),
            0u);
}

TEST(WildPrefixMatch, FromALaterCharacter) {
  KeyedText<char> text(std::string_view("xxabc"), true);
  KeyedText<char> pattern(std::string_view("a?c"), true);
  EXPECT_EQ(wild_prefix_match_at(text, 0, pattern), 0u);
  EXPECT_EQ(wild_prefix_match_at(text, 2, pattern), 3u);
  EXPECT_EQ(wild_prefix_match_at(text, 5, pattern), 0u);  // past the end
  KeyedText<char> star(std::string_view("*"), true);
  EXPECT_EQ(wild_prefix_match_at(text, 3, star), 2u);  // the rest of the text
}

}  // namespace
}  // namespace tav::test
