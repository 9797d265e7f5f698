// The To and By parts of a For line taken as integer literals: only what the tokenizer would
// certainly read as an INT literal is taken; everything else is left to the expression path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "engine/run/for_bounds.h"

namespace tav::test {
namespace {

struct BoundsCase {
  std::string_view to_part;
  bool literal;
  std::int32_t end, step;  // when literal
};

constexpr BoundsCase kCases[] = {
    {"To 10", true, 10, 1},
    {"to 10", true, 10, 1},
    {"  TO\t7  ", true, 7, 1},
    {"To 0", true, 0, 1},
    {"To 5 By 2", true, 5, 2},
    {"To 1 by -3", true, 1, -3},
    {"To 5 BY 0", true, 5, 0},
    {"To 3 ; a comment", true, 3, 1},
    {"To 3;comment", true, 3, 1},
    {"To 3 By 2;", true, 3, 2},
    {"To 999999999", true, 999999999, 1},
    // Not literals, or more than the literal: the expression path reads them.
    {"To 1000000000", false, 0, 0},       // ten digits may not fit
    {"To 99999999999999999999", false, 0, 0},
    {"To 010", false, 0, 0},              // a leading zero
    {"To n", false, 0, 0},
    {"To -5", false, 0, 0},
    {"To 5 + 1", false, 0, 0},
    {"To 5 20", false, 0, 0},
    {"To 5.0", false, 0, 0},
    {"To 5e2", false, 0, 0},
    {"To 0x10", false, 0, 0},
    {"To 5 By", false, 0, 0},
    {"To 5 By - 1", false, 0, 0},
    {"To 5 By --1", false, 0, 0},
    {"To 5 By 1 2", false, 0, 0},
    {"To 5 By n", false, 0, 0},
    {"To 5 Step 1", false, 0, 0},
    {"To 5\r", false, 0, 0},
    {"To5", false, 0, 0},
    {"To", false, 0, 0},
    {"Tox 5", false, 0, 0},
    {"", false, 0, 0},
};

TEST(ForBoundsTest, OnlyIntegerLiteralsAreTaken) {
  for (const BoundsCase& c : kCases) {
    std::int32_t end = -99, step = -99;
    bool got = literal_for_bounds(c.to_part, end, step);
    EXPECT_EQ(got, c.literal) << "'" << c.to_part << "'";
    if (got && c.literal) {
      EXPECT_EQ(end, c.end) << "'" << c.to_part << "'";
      EXPECT_EQ(step, c.step) << "'" << c.to_part << "'";
    }
  }
}

struct StepCase {
  std::int32_t counter, step;
  bool wraps;
};

constexpr std::int32_t kMax = 2147483647;
constexpr std::int32_t kMin = -kMax - 1;

constexpr StepCase kSteps[] = {
    {1, 1, false},
    {kMax - 1, 1, false},
    {kMax, 1, true},
    {kMax, 0, false},
    {kMax, -1, false},
    {kMax - 400, 400, false},
    {kMax - 399, 400, true},
    {0, kMax, false},
    {1, kMax, true},
    {kMax, kMax, true},
    {kMin + 1, -1, false},
    {kMin, -1, true},
    {kMin, 1, false},
    {-1, kMin, true},
    {0, kMin, false},
    {1, kMin, false},
    {-2, kMin, true},
    {kMin, kMin, true},
    {-5, 3, false},
    {5, -3, false},
};

TEST(ForBoundsTest, ACounterSteppedPastTheIntegersWraps) {
  for (const StepCase& c : kSteps) {
    auto sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.counter) +
                                         static_cast<std::uint32_t>(c.step));
    EXPECT_EQ(counter_wrapped(sum, c.step), c.wraps) << c.counter << " + " << c.step;
  }
}

}  // namespace
}  // namespace tav::test

namespace tav::test {
namespace {

// Bounds that are names: where each name stands, so that the line's tokens can tell whether it
// reads as a variable; literals keep their values.
struct NamedBoundsCase {
  std::string_view to_part;
  bool simple;
  ForBound end, step;  // when simple
};

const NamedBoundsCase kNamedBounds[] = {
    {"To n", true, {true, 0, 3, 1}, {false, 1, 0, 0}},
    {"To limit_2 ; note", true, {true, 0, 3, 7}, {false, 1, 0, 0}},
    {"To n By s", true, {true, 0, 3, 1}, {true, 0, 8, 1}},
    {"to 10 by st", true, {false, 10, 0, 0}, {true, 0, 9, 2}},
    {"To _x By -2", true, {true, 0, 3, 2}, {false, -2, 0, 0}},
    {"To n By -s", false, {}, {}},
    {"To n + 1", false, {}, {}},
    {"To n[1]", false, {}, {}},
    {"To f(3)", false, {}, {}},
    {"To @true", false, {}, {}},
    {"To 5n", false, {}, {}},
    {"To n By", false, {}, {}},
    {"To abcdefghijklmnopqrstuvwxyzabcde", false, {}, {}},  // longer than a name may be
};

void expect_bound(const ForBound& got, const ForBound& want, std::string_view text) {
  EXPECT_EQ(got.is_name, want.is_name) << "'" << text << "'";
  if (want.is_name) {
    EXPECT_EQ(got.name_at, want.name_at) << "'" << text << "'";
    EXPECT_EQ(got.name_length, want.name_length) << "'" << text << "'";
  } else {
    EXPECT_EQ(got.value, want.value) << "'" << text << "'";
  }
}

TEST(ForBoundsTest, NamesStandWhereLiteralsMay) {
  for (const NamedBoundsCase& c : kNamedBounds) {
    ForBound end, step;
    bool got = simple_for_bounds(c.to_part, end, step);
    EXPECT_EQ(got, c.simple) << "'" << c.to_part << "'";
    if (!got || !c.simple) continue;
    expect_bound(end, c.end, c.to_part);
    expect_bound(step, c.step, c.to_part);
  }
  // Every literal form is taken as before.
  for (const BoundsCase& c : kCases) {
    ForBound end, step;
    bool got = simple_for_bounds(c.to_part, end, step);
    if (c.literal) {
      EXPECT_TRUE(got && !end.is_name && !step.is_name) << "'" << c.to_part << "'";
    }
  }
}

}  // namespace
}  // namespace tav::test
