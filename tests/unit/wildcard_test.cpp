// The wildcard matcher: anchored at the start only, case-insensitive, and deliberately without
// backtracking.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "functions/data/wild_search.h"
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


// Every text up to five characters over "aAb", every pattern up to four over "ab*?": the search
// gives at each start what the matcher gives, whether the starts are asked left to right (the
// way it shares its scanning) or right to left, and finds the first start the way trying each
// one in turn does.
std::vector<std::string> words_over(const char* letters, std::size_t max_length) {
  std::vector<std::string> words{""};
  for (std::size_t k = 0; k < words.size(); ++k)
    if (words[k].size() < max_length)
      for (const char* c = letters; *c; ++c) words.push_back(words[k] + *c);
  return words;
}

TEST(WildSearch, AgreesWithTheMatcherAtEveryStart) {
  const std::vector<std::string> patterns = words_over("ab*?", 4);
  for (const std::string& text_units : words_over("aAb", 5)) {
    KeyedText<char> text(text_units, true);
    const std::size_t n = text.count();
    for (const std::string& pattern_units : patterns) {
      KeyedText<char> pattern(pattern_units, true);
      std::vector<std::size_t> want(n + 1);
      for (std::size_t first = 0; first <= n; ++first)
        want[first] = wild_prefix_match_at(text, first, pattern);
      WildSearch<char> rightward(text, pattern), leftward(text, pattern);
      for (std::size_t first = 0; first <= n; ++first) {
        EXPECT_EQ(rightward.match_at(first), want[first])
            << "text '" << text_units << "' pattern '" << pattern_units << "' at " << first;
        EXPECT_EQ(leftward.match_at(n - first), want[n - first])
            << "text '" << text_units << "' pattern '" << pattern_units << "' at " << n - first;
      }
      for (std::size_t first = 0; first < n; ++first) {
        std::size_t expected = WildSearch<char>::kNone;
        for (std::size_t at = first; at < n && expected == WildSearch<char>::kNone; ++at)
          if (want[at] != 0) expected = at;
        WildSearch<char> search(text, pattern);
        EXPECT_EQ(search.first_match(first, n - 1), expected)
            << "text '" << text_units << "' pattern '" << pattern_units << "' from " << first;
      }
    }
  }
}

// Longer texts and patterns, drawn with a fixed seed: runs that bind after a star and then
// fail further on, where the search skips ahead, need more room than the table above gives.
TEST(WildSearch, AgreesWithTheMatcherOnLongerDrawnCases) {
  std::mt19937 draw(20261214);
  auto word = [&](const char* letters, std::size_t max_length) {
    std::string w(std::uniform_int_distribution<std::size_t>(1, max_length)(draw), ' ');
    const std::size_t k = std::char_traits<char>::length(letters);
    for (char& c : w) c = letters[std::uniform_int_distribution<std::size_t>(0, k - 1)(draw)];
    return w;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text_units = word("aab", 16), pattern_units = word("ab?*", 8);
    KeyedText<char> text(text_units, true), pattern(pattern_units, true);
    const std::size_t n = text.count();
    std::size_t expected = WildSearch<char>::kNone;
    WildSearch<char> rightward(text, pattern);
    for (std::size_t first = 0; first < n; ++first) {
      std::size_t want = wild_prefix_match_at(text, first, pattern);
      if (want != 0 && expected == WildSearch<char>::kNone) expected = first;
      ASSERT_EQ(rightward.match_at(first), want)
          << "text '" << text_units << "' pattern '" << pattern_units << "' at " << first;
    }
    WildSearch<char> search(text, pattern);
    ASSERT_EQ(search.first_match(0, n - 1), expected)
        << "text '" << text_units << "' pattern '" << pattern_units << "'";
  }
}

// Texts built to make a search that tries each start afresh compare about length squared
// characters: the search's work stays within a small multiple of text plus pattern.
struct WorkCase {
  const char* name;
  std::string text;
  std::string pattern;
};

TEST(WildSearch, WorkGrowsWithTheTextNotItsSquare) {
  constexpr std::size_t kN = 100000;
  const std::string as(kN, 'a');
  const std::string long_run(kN / 2, 'a');
  std::string many_steps;  // "a?a?...a?b": a thousand steps before the first star
  for (int i = 0; i < 1000; ++i) many_steps += "a?";
  many_steps += "b";
  const WorkCase cases[] = {
      {"a run after a star that occurs nowhere", as, "*b"},
      {"a fixed start, then a run that occurs nowhere", as, "a*b"},
      {"a long run after a star", as, "*" + long_run + "b"},
      {"a long anchored run", as, long_run + "b"},
      {"a run after a star, then a check that fails", as, "*a?b"},
      {"runs after stars, then a check that fails", as, "*a*a?b*"},
      {"question marks around runs", as + "b", "?a*a??b"},
      {"two letters", std::string(kN / 2, 'a') + std::string(kN / 2, 'b'), "a*ab*bx"},
      {"many steps, the last never there", as, many_steps},
      {"many steps, the last rarely there", std::string(kN / 2, 'a') + "b" + as, many_steps},
      {"many steps after a star, the last never there", as, "*" + many_steps},
      {"many steps after a star, the last rarely there", as + "b" + as, "*" + many_steps + "x"},
  };
  for (const WorkCase& c : cases) {
    KeyedText<char> text(c.text, true), pattern(c.pattern, true);
    WildSearch<char> search(text, pattern);
    search.first_match(0, text.count() - 1);
    EXPECT_LE(search.work(), 8 * (c.text.size() + c.pattern.size())) << c.name;
  }
}

}  // namespace
}  // namespace tav::test
