// Integer code: the operand code of a compiled line whose operands are integer literals and
// variables and whose operators the evaluator does itself on two plain integers, run over bare
// 32-bit integers. A binary operator takes its right operand from the stack, from a literal or
// from a variable, so that `i mod 7` or `i < n` is one step. The runner gives up, having changed
// nothing, as soon as a variable is not a plain INT or an operation would raise an error; the
// line's general code then decides what happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/run/compiled_operations.h"
#include "engine/values/value.h"

namespace tav {

struct IntegerStep {
  std::uint8_t code;
  std::uint8_t name;   // a variable read: the line's name index
  std::uint16_t slot;  // ... and its slot, refreshed whenever the line's names are found again
  std::int32_t value;  // a literal
};

// Builds integer code step by step in the order of the general code; a step it cannot take
// returns false, and the line then has no integer code.
class IntegerCodeBuilder {
 public:
  explicit IntegerCodeBuilder(std::vector<IntegerStep>& out) : out_(out) {}
  void literal(std::int32_t value);
  void variable(std::uint8_t name);
  bool unary(int op);
  bool binary(int op);

 private:
  std::vector<IntegerStep>& out_;
};

// The deepest stack integer code may need (no deeper than the general code's).
inline constexpr std::size_t kMaxIntegerDepth = 16;

// Step codes: pushes, unary operators on the top, then each binary operation three times over,
// its right operand popped from the stack, a literal or a variable.
namespace integer_step {
inline constexpr std::uint8_t kPushLiteral = 0;
inline constexpr std::uint8_t kPushVariable = 1;
inline constexpr std::uint8_t kNegate = 2;
inline constexpr std::uint8_t kLogicalNot = 3;
inline constexpr std::uint8_t kComplement = 4;
inline constexpr std::uint8_t kFirstBinary = 5;
inline constexpr int kFromStack = 0;
inline constexpr int kFromLiteral = 1;
inline constexpr int kFromVariable = 2;
}  // namespace integer_step

// True for a step of integer or number code that reads a variable (its slot is to be kept
// current): both use the step codes above.
template <class Step>
constexpr bool reads_variable(const Step& step) {
  using namespace integer_step;
  return step.code == kPushVariable ||
         (step.code >= kFirstBinary && (step.code - kFirstBinary) % 3 == kFromVariable);
}

// Writes an INT over a record that owns no text and no array, each field as storing an INT
// value leaves it; false, with nothing written, for any other record (the caller stores the
// value the long way).
[[gnu::always_inline]] inline bool store_integer_in_place(VarRecord& r, std::int32_t n) {
  if (r.text != 0 || r.wtext != 0 || (r.kind & kind::kArray)) return false;
  r.variant = VariantStorage{};
  r.real = 0.0;
  r.integer = n;
  r.kind = kind::kInt;
  r.reserved = 0;
  return true;
}

// Whether the record is as store_integer_in_place leaves it: storing another INT there in place
// then changes its integer alone.
[[gnu::always_inline]] inline bool holds_stored_integer(const VarRecord& r) {
  static constexpr unsigned char kNone[sizeof r.variant + sizeof r.real] = {};
  return std::memcmp(&r, kNone, sizeof kNone) == 0 && r.kind == kind::kInt && r.text == 0 &&
         r.wtext == 0 && r.reserved == 0;
}

// Runs integer code over the current frame's records; false, with nothing changed, when it
// gives up.
bool run_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                      std::int32_t& out);

// The steps of the commonest shapes, shared by the runner above and bound code below.
namespace integer_shapes {

enum { kGiveUp, kDone, kOtherShape };

// A record the evaluator reads as an integer without looking at any text.
[[gnu::always_inline]] inline bool plain_int(const VarRecord& r) {
  return (r.kind & (kind::kInt | kind::kFloat)) == kind::kInt;
}

#define TAV_OPERAND_STEP(OP)                                                                  \
  case integer_step::kFirstBinary + 3 * (OP) + integer_step::kFromLiteral:                    \
    if (!integer_ops::operate<OP>(a, literal)) return kGiveUp;                                \
    break;                                                                                    \
  case integer_step::kFirstBinary + 3 * (OP) + integer_step::kFromVariable: {                 \
    const VarRecord& r = variable();                                                          \
    if (!plain_int(r) || !integer_ops::operate<OP>(a, r.integer)) return kGiveUp;             \
    break;                                                                                    \
  }
#define TAV_STACK_STEP(OP)                                                 \
  case integer_step::kFirstBinary + 3 * (OP) + integer_step::kFromStack:   \
    if (!integer_ops::operate<OP>(a, b)) return kGiveUp;                   \
    break;
#define TAV_EACH_OPERATION(STEP)                                                            \
  STEP(integer_ops::kAdd) STEP(integer_ops::kSubtract) STEP(integer_ops::kMultiply)         \
  STEP(integer_ops::kDivide) STEP(integer_ops::kRemainder) STEP(integer_ops::kLess)         \
  STEP(integer_ops::kLessEqual) STEP(integer_ops::kGreater) STEP(integer_ops::kGreaterEqual) \
  STEP(integer_ops::kEqual) STEP(integer_ops::kNotEqual) STEP(integer_ops::kBitAnd)         \
  STEP(integer_ops::kBitOr) STEP(integer_ops::kBitXor) STEP(integer_ops::kLogicalAnd)       \
  STEP(integer_ops::kLogicalOr) STEP(integer_ops::kShiftLeft) STEP(integer_ops::kShiftRight)

// A binary step whose right operand is a literal or a variable (its record given by
// `variable()`, asked only then), done on `a`; kOtherShape for any other step.
template <class Variable>
[[gnu::always_inline]] inline int operand_step(std::uint8_t code, std::int32_t literal,
                                               const Variable& variable, std::int32_t& a) {
  switch (code) {
    TAV_EACH_OPERATION(TAV_OPERAND_STEP)
    default: return kOtherShape;
  }
  return kDone;
}

// A binary step whose right operand, `b`, comes off the stack, done on `a`; kOtherShape for
// any other step.
[[gnu::always_inline]] inline int stack_step(std::uint8_t code, std::int32_t& a,
                                             std::int32_t b) {
  switch (code) {
    TAV_EACH_OPERATION(TAV_STACK_STEP)
    default: return kOtherShape;
  }
  return kDone;
}

#undef TAV_EACH_OPERATION
#undef TAV_STACK_STEP
#undef TAV_OPERAND_STEP

}  // namespace integer_shapes

// Integer code of one of the commonest shapes with the records of its variables found once, for
// a loop that runs the same line over the same records pass after pass: `a OP x` and
// `a OP (b OP x)`, x a literal or a variable, each as run_integer_code runs it. Any other shape
// is run as integer code. Valid while the records stay where they were found (the frame's
// slot stamp and table as they were at binding).
struct BoundIntegerCode {
  enum : std::uint8_t { kGeneral, kOneStep, kTwoSteps };
  std::uint8_t shape = kGeneral;
  std::uint8_t step = 0;  // the step on x
  std::uint8_t join = 0;  // kTwoSteps: the step joining a and (b OP x)
  std::int32_t literal = 0;
  const VarRecord* first = nullptr;    // a
  const VarRecord* second = nullptr;   // b
  const VarRecord* operand = nullptr;  // x, when a variable
  const std::vector<IntegerStep>* code = nullptr;
};

void bind_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                       BoundIntegerCode& out);

// What run_integer_code gives for the code that was bound.
[[gnu::always_inline]] inline bool run_bound_integer_code(const VarRecord* vars,
                                                          const BoundIntegerCode& c,
                                                          std::int32_t& out) {
  using namespace integer_shapes;
  if (c.shape == BoundIntegerCode::kGeneral) return run_integer_code(vars, *c.code, out);
  if (!plain_int(*c.first)) return false;
  std::int32_t a = c.first->integer;
  auto operand = [&c]() -> const VarRecord& { return *c.operand; };
  if (c.shape == BoundIntegerCode::kOneStep) {
    if (operand_step(c.step, c.literal, operand, a) != kDone) return false;
    out = a;
    return true;
  }
  if (!plain_int(*c.second)) return false;
  std::int32_t b = c.second->integer;
  if (operand_step(c.step, c.literal, operand, b) != kDone || stack_step(c.join, a, b) != kDone)
    return false;
  out = a;
  return true;
}

}  // namespace tav
