// The walk over skipped code: where it stops, what it passes over, and every line it must leave
// to the line-by-line reading because reading it there may raise an error or do something.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/run/block_jumps.h"

namespace tav::test {
namespace {

struct WalkCase {
  const char* name;
  std::vector<std::string_view> lines;  // fed in turn, from the line after the one that ran
  SkipWalk::Step last;                  // what the last line gives (the earlier ones go on)
  std::uint32_t passed;                 // lines passed over before it
  bool clears;
  std::size_t depth;
};

const WalkCase kCases[] = {
    {"stops at EndIf", {"a = 1", "b = a + 2", "EndIf"}, SkipWalk::kStop, 2, true, 0},
    {"stops at ElseIf", {"x = 1", "ElseIf y"}, SkipWalk::kStop, 1, true, 0},
    {"stops at Else", {"x = 1", "else ; comment"}, SkipWalk::kStop, 1, true, 0},
    {"Else with a statement passes", {"Else x = 1", "Endif"}, SkipWalk::kStop, 1, false, 0},
    {"stops at Case", {"x = 1", "Case 3"}, SkipWalk::kStop, 1, true, 0},
    {"stops at EndSwitch", {"EndSelect"}, SkipWalk::kStop, 0, false, 0},
    {"stops at EndWhile", {"i = i + 1", "EndWhile x"}, SkipWalk::kStop, 1, true, 0},
    {"stops at Next", {"x = 1", "Next"}, SkipWalk::kStop, 1, true, 0},
    {"stops at EndFor", {"EndFor"}, SkipWalk::kStop, 0, false, 0},
    {"stops at End", {"End If"}, SkipWalk::kStop, 0, false, 0},
    {"comments and empty lines leave a single If pending",
     {"; note", "", "EndIf"}, SkipWalk::kStop, 2, false, 0},
    {"single-line If opens nothing", {"If a Then b = 1", "EndIf"}, SkipWalk::kStop, 1, false, 0},
    {"nested blocks close in turn",
     {"If a", "While b", "Switch c", "Case 1", "EndSwitch", "EndWhile", "Else", "EndIf", "x = 1",
      "EndIf"},
     SkipWalk::kStop, 9, true, 3},
    {"nested For and ForEach", {"For i = 1 To n", "ForEach o In c", "Next", "Next", "Next"},
     SkipWalk::kStop, 4, true, 2},
    {"keywords that skipped code passes",
     {"Break", "Continue", "GoSub there", "Return 5", "To 3", "Then x", "Next"},
     SkipWalk::kStop, 6, true, 0},
    {"first word not a keyword", {"*p = 1", "(1)", "ifx = 2", "endif_x = 1", "EndIf"},
     SkipWalk::kStop, 4, true, 0},
    // Lines the walk leaves to the line-by-line reading.
    {"a % line", {"x = 1", "y = %v%"}, SkipWalk::kGiveUp, 1, true, 0},
    {"a label", {"x = 1", ":there"}, SkipWalk::kGiveUp, 1, true, 0},
    {"a # line", {"; note", "#DefineFunction f()"}, SkipWalk::kGiveUp, 1, false, 0},
    {"a keyword run on", {"If(a)"}, SkipWalk::kGiveUp, 0, false, 0},
    {"a closer with text after it", {"If a", "EndIf x"}, SkipWalk::kGiveUp, 1, false, 1},
    {"a closer of another block", {"While a", "EndIf"}, SkipWalk::kGiveUp, 1, true, 1},
    {"Next closing a While", {"While a", "Next"}, SkipWalk::kGiveUp, 1, true, 1},
    {"ElseIf after Else", {"If a", "Else", "ElseIf b"}, SkipWalk::kGiveUp, 2, true, 1},
    {"Else twice", {"If a", "Else", "Else"}, SkipWalk::kGiveUp, 2, true, 1},
    {"Case outside a Switch", {"If a", "Case 1"}, SkipWalk::kGiveUp, 1, false, 1},
    {"End inside a nested block", {"While a", "End While"}, SkipWalk::kGiveUp, 1, true, 1},
};

TEST(SkipWalk, StopsWhereTheLinesWouldAndGivesUpOnWhatMayRaise) {
  for (const WalkCase& c : kCases) {
    SkipWalk walk;
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i)
      ASSERT_EQ(walk.feed(c.lines[i], false), SkipWalk::kGoOn) << c.name << ": " << c.lines[i];
    EXPECT_EQ(walk.feed(c.lines.back(), false), c.last) << c.name;
    EXPECT_EQ(walk.lines(), c.passed) << c.name;
    EXPECT_EQ(walk.clears_single_if(), c.clears) << c.name;
    EXPECT_EQ(walk.depth(), c.depth) << c.name;
  }
}

TEST(SkipWalk, ALineThatCarriedAnErrorIsReadAsUsual) {
  SkipWalk walk;
  EXPECT_EQ(walk.feed("x = 1", false), SkipWalk::kGoOn);
  EXPECT_EQ(walk.feed("x = 1", true), SkipWalk::kGiveUp);
}

TEST(SingleLineIf, ThenWithAStatementAfterIt) {
  EXPECT_TRUE(has_statement_after_then(" a Then b = 1"));
  EXPECT_TRUE(has_statement_after_then(" a THEN\tb"));
  EXPECT_FALSE(has_statement_after_then(" a Then"));
  EXPECT_FALSE(has_statement_after_then(" a Then ; note"));
  EXPECT_FALSE(has_statement_after_then(" a == \"Then x\""));
  EXPECT_FALSE(has_statement_after_then(" athen x"));
  EXPECT_FALSE(has_statement_after_then(" a ; Then x"));
}

}  // namespace
}  // namespace tav::test
