// Integer code of one variable and one operation (`i + 1`, `i < n`) is run without the stack;
// it must give what the stack-running loop gives for the same expression, give up where that
// loop gives up, and leave every other two-step shape to it. Bound to its records, the same code
// must give the same.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/run/compiled_integers.h"
#include "engine/run/keyword_table.h"

namespace tav::test {
namespace {

constexpr std::uint16_t kA = 0, kB = 1;

VarRecord int_record(std::int32_t n) {
  VarRecord r{};
  r.kind = kind::kInt;
  r.integer = n;
  return r;
}

struct Outcome {
  bool ran;
  std::int32_t value;
};

// What the code gives, run as it is and bound to the records (the two must agree).
Outcome run(const VarRecord* vars, const std::vector<IntegerStep>& code) {
  std::int32_t out = -777;
  bool ran = run_integer_code(vars, code, out);
  BoundIntegerCode bound;
  bind_integer_code(vars, code, bound);
  std::int32_t bound_out = -777;
  bool bound_ran = run_bound_integer_code(vars, bound, bound_out);
  EXPECT_EQ(bound_ran, ran);
  EXPECT_EQ(ran ? bound_out : -777, ran ? out : -777);
  return Outcome{ran, ran ? out : -777};
}

// `<left> op b`, b a literal or the second variable, with the names bound to their records.
void then_operand(std::vector<IntegerStep>& code, IntegerCodeBuilder& build, int op,
                  bool b_variable, std::int32_t b) {
  if (b_variable)
    build.variable(1);
  else
    build.literal(b);
  EXPECT_TRUE(build.binary(op));
  for (IntegerStep& s : code)
    if (reads_variable(s)) s.slot = s.name == 0 ? kA : kB;
}

// `a op b`: two steps, read without the stack.
std::vector<IntegerStep> variable_then(int op, bool b_variable, std::int32_t b) {
  std::vector<IntegerStep> code;
  IntegerCodeBuilder build(code);
  build.variable(0);
  then_operand(code, build, op, b_variable, b);
  EXPECT_EQ(code.size(), 2u);
  return code;
}

// `0 + a op b`: the same value by the stack-running loop.
std::vector<IntegerStep> through_stack(int op, bool b_variable, std::int32_t b) {
  std::vector<IntegerStep> code;
  IntegerCodeBuilder build(code);
  build.literal(0);
  build.variable(0);
  EXPECT_TRUE(build.binary(kw::kPlus));
  then_operand(code, build, op, b_variable, b);
  return code;
}

struct OperationCase {
  int op;
  std::int32_t a, b;
  bool ran;
  std::int32_t value;
};

const OperationCase kCases[] = {
    {kw::kPlus, 41, 1, true, 42},
    {kw::kPlus, INT_MAX, 1, true, INT_MIN},  // wraps
    {kw::kMinus, 5, 7, true, -2},
    {kw::kStar, 6, 7, true, 42},
    {kw::kSlash, 7, 2, true, 3},
    {kw::kSlash, -7, 2, true, -3},
    {kw::kSlash, 7, 0, false, 0},  // raises: the general code decides
    {kw::kSlash, INT_MIN, -1, true, INT_MIN},
    {kw::kMod, 20, 7, true, 6},
    {kw::kMod, -20, 7, true, -6},
    {kw::kMod, 20, 0, false, 0},
    {kw::kMod, INT_MIN, -1, true, 0},
    {kw::kLess, 3, 4, true, 1},
    {kw::kLess, 4, 4, true, 0},
    {kw::kLessEqual, 4, 4, true, 1},
    {kw::kGreater, 5, 4, true, 1},
    {kw::kGreater, 4, 4, true, 0},
    {kw::kGreaterEqual, 3, 4, true, 0},
    {kw::kEqual, 4, 4, true, 1},
    {kw::kNotEqual, 4, 4, true, 0},
    {kw::kLessGreater, 3, 4, true, 1},
    {kw::kAmp, 12, 10, true, 8},
    {kw::kBar, 12, 10, true, 14},
    {kw::kCaret, 12, 10, true, 6},
    {kw::kAndAnd, 2, 0, true, 0},
    {kw::kOrOr, 0, 5, true, 1},
    {kw::kShl, 1, 33, true, 2},
    {kw::kShr, -8, 1, true, -4},
};

TEST(IntegerCode, OneVariableAndOneOperationGiveWhatTheStackGives) {
  for (bool b_variable : {false, true}) {
    for (const OperationCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << "op " << c.op << " a " << c.a << " b " << c.b
                                      << (b_variable ? " (variable)" : " (literal)"));
      VarRecord vars[2] = {int_record(c.a), int_record(c.b)};
      Outcome direct = run(vars, variable_then(c.op, b_variable, c.b));
      Outcome stacked = run(vars, through_stack(c.op, b_variable, c.b));
      EXPECT_EQ(direct.ran, c.ran);
      EXPECT_EQ(direct.value, c.ran ? c.value : -777);
      EXPECT_EQ(stacked.ran, direct.ran);
      EXPECT_EQ(stacked.value, direct.value);
    }
  }
}

// `a op2 (b op1 c)`, c a literal or a third variable: four steps, read without the stack when
// `direct`, else behind a leading `0 +` that sends them through the stack-running loop.
std::vector<IntegerStep> accumulation(int op1, int op2, bool c_variable, std::int32_t c,
                                      bool direct) {
  std::vector<IntegerStep> code;
  IntegerCodeBuilder build(code);
  if (!direct) build.literal(0);
  build.variable(0);
  if (!direct) {
    EXPECT_TRUE(build.binary(kw::kPlus));
  }
  build.variable(1);
  if (c_variable)
    build.variable(2);
  else
    build.literal(c);
  EXPECT_TRUE(build.binary(op1));
  EXPECT_TRUE(build.binary(op2));
  for (IntegerStep& s : code)
    if (reads_variable(s)) s.slot = s.name;
  if (direct) {
    EXPECT_EQ(code.size(), 4u);
  }
  return code;
}

TEST(IntegerCode, AnAccumulationGivesWhatTheStackGives) {
  const int outer[] = {kw::kPlus, kw::kMinus, kw::kSlash, kw::kMod, kw::kLess, kw::kShl};
  for (bool c_variable : {false, true}) {
    for (const OperationCase& inner : kCases) {
      for (int op2 : outer) {
        for (std::int32_t a : {100, -7, INT_MIN}) {
          SCOPED_TRACE(testing::Message() << "a " << a << " op2 " << op2 << " (b " << inner.a
                                          << " op1 " << inner.op << " c " << inner.b << ")");
          VarRecord vars[3] = {int_record(a), int_record(inner.a), int_record(inner.b)};
          Outcome direct = run(vars, accumulation(inner.op, op2, c_variable, inner.b, true));
          Outcome stacked = run(vars, accumulation(inner.op, op2, c_variable, inner.b, false));
          EXPECT_EQ(direct.ran, stacked.ran);
          EXPECT_EQ(direct.value, stacked.value);
          if (!inner.ran) {
            EXPECT_FALSE(direct.ran);
          }
        }
      }
    }
  }
  // `total + i mod 7`, and a division by zero in the outer operation.
  VarRecord vars[3] = {int_record(10), int_record(20), int_record(0)};
  Outcome o = run(vars, accumulation(kw::kMod, kw::kPlus, false, 7, true));
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.value, 16);
  EXPECT_FALSE(run(vars, accumulation(kw::kStar, kw::kSlash, true, 0, true)).ran);
  // Any operand that is not a plain INT gives up.
  for (int odd = 0; odd < 3; ++odd) {
    VarRecord mixed[3] = {int_record(10), int_record(20), int_record(3)};
    mixed[odd].kind = kind::kFloat;
    EXPECT_FALSE(run(mixed, accumulation(kw::kMod, kw::kPlus, true, 0, true)).ran) << odd;
  }
  // Another four-step shape is still run: `a + -b`.
  std::vector<IntegerStep> code;
  IntegerCodeBuilder build(code);
  build.variable(0);
  build.variable(1);
  ASSERT_TRUE(build.unary(kw::kMinus));
  ASSERT_TRUE(build.binary(kw::kPlus));
  for (IntegerStep& s : code)
    if (reads_variable(s)) s.slot = s.name;
  ASSERT_EQ(code.size(), 4u);
  o = run(vars, code);
  EXPECT_TRUE(o.ran);
  EXPECT_EQ(o.value, -10);
}

TEST(IntegerCode, AnOperandThatIsNoPlainIntegerGivesUp) {
  VarRecord real{};
  real.kind = kind::kFloat;
  real.real = 2.0;
  VarRecord both = int_record(2);
  both.kind |= kind::kFloat;
  for (const VarRecord& odd : {real, both}) {
    VarRecord first_odd[2] = {odd, int_record(3)};
    VarRecord second_odd[2] = {int_record(3), odd};
    EXPECT_FALSE(run(first_odd, variable_then(kw::kPlus, false, 1)).ran);
    EXPECT_FALSE(run(first_odd, variable_then(kw::kPlus, true, 0)).ran);
    EXPECT_FALSE(run(second_odd, variable_then(kw::kPlus, true, 0)).ran);
    EXPECT_TRUE(run(second_odd, variable_then(kw::kPlus, false, 1)).ran);
  }
}

TEST(IntegerCode, AUnaryOperatorAfterAVariableIsStillRun) {
  const struct {
    int op;
    std::int32_t a, value;
  } cases[] = {{kw::kMinus, 5, -5},
               {kw::kMinus, INT_MIN, INT_MIN},
               {kw::kNot, 0, 1},
               {kw::kNot, 9, 0},
               {kw::kTilde, 0, -1}};
  for (const auto& c : cases) {
    std::vector<IntegerStep> code;
    IntegerCodeBuilder build(code);
    build.variable(0);
    ASSERT_TRUE(build.unary(c.op));
    code[0].slot = kA;
    ASSERT_EQ(code.size(), 2u);
    VarRecord vars[1] = {int_record(c.a)};
    Outcome o = run(vars, code);
    EXPECT_TRUE(o.ran) << c.op;
    EXPECT_EQ(o.value, c.value) << c.op;
  }
}

// Bound code keeps where its variables are, not what they held: a loop binds a line once and
// runs it pass after pass while the values and kinds change.
TEST(IntegerCode, BoundCodeReadsTheRecordsAsTheyAreWhenItRuns) {
  struct Shape {
    const char* what;
    std::vector<IntegerStep> code;
    std::int32_t first, later;  // with a, b, c holding 10, 20, 3, then 1, 2, 5
    int reads;                  // the variables it reads, from a
  } shapes[] = {
      {"a + b", variable_then(kw::kPlus, true, 0), 30, 3, 2},
      {"a - 1", variable_then(kw::kMinus, false, 1), 9, 0, 1},
      {"a + b mod 7", accumulation(kw::kMod, kw::kPlus, false, 7, true), 16, 3, 2},
      {"a - b * c", accumulation(kw::kStar, kw::kMinus, true, 0, true), -50, -9, 3},
      {"0 + a - b * c", accumulation(kw::kStar, kw::kMinus, true, 0, false), -50, -9, 3},
  };
  for (Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    VarRecord vars[3] = {int_record(10), int_record(20), int_record(3)};
    BoundIntegerCode bound;
    bind_integer_code(vars, shape.code, bound);
    std::int32_t out = 0;
    ASSERT_TRUE(run_bound_integer_code(vars, bound, out));
    EXPECT_EQ(out, shape.first);
    vars[0].integer = 1;
    vars[1].integer = 2;
    vars[2].integer = 5;
    ASSERT_TRUE(run_bound_integer_code(vars, bound, out));
    EXPECT_EQ(out, shape.later);
    // A variable that stops being a plain INT makes it give up, whichever it is.
    for (int odd = 0; odd < shape.reads; ++odd) {
      vars[odd].kind = kind::kFloat;
      out = 77;
      EXPECT_FALSE(run_bound_integer_code(vars, bound, out)) << odd;
      EXPECT_EQ(out, 77);
      vars[odd].kind = kind::kInt;
    }
  }
}

}  // namespace
}  // namespace tav::test
