// Number code: building it from a compiled line's steps and running it.
#include "engine/run/compiled_floats.h"

#include <cmath>

#include "engine/run/compiled_integers.h"
#include "engine/run/compiled_operations.h"
#include "engine/run/evaluator.h"

namespace tav {
namespace {

using namespace integer_step;
using namespace integer_ops;

[[gnu::always_inline]] inline double as_real(const TypedNumber& n) {
  return n.is_float ? n.real : n.integer;
}

[[gnu::always_inline]] inline void set_integer(TypedNumber& n, std::int32_t i) {
  n = TypedNumber{0.0, i, false};
}

// A float result of arithmetic as the evaluator keeps it; false where it raises an error
// (an overflow; NaN cannot come from finite operands here but is refused the same way).
[[gnu::always_inline]] inline bool set_real(TypedNumber& n, double d) {
  // The test is written as a negated `<=` so that NaN, for which every comparison is false, is
  // refused together with overflow. For example, 1e308 * 10 gives infinity, so this returns false
  // and the caller gives up.
  if (!(std::fabs(d) <= kFloatHuge)) return false;
  // A nonzero magnitude below kFloatTiny is stored as 0, while an exact 0.0 passes through
  // unchanged.
  if (d != 0.0 && std::fabs(d) < kFloatTiny) d = 0.0;
  n = TypedNumber{d, 0, true};
  return true;
}

// The operation is chosen at compile time. Division and remainder by 0.0 return false before
// anything is written. The remainder takes the sign of x: 7.5 and 2 give 7.5 - 3 * 2 = 1.5, and
// -7.5 and 2 give -7.5 + 3 * 2 = -1.5. Comparisons and logical operations store an integer 1 or 0
// even for float operands.
template <int Op>
[[gnu::always_inline]] inline bool float_operate(TypedNumber& a, double x, double y) {
  if constexpr (Op == kAdd) return set_real(a, x + y);
  else if constexpr (Op == kSubtract) return set_real(a, x - y);
  else if constexpr (Op == kMultiply) return set_real(a, x * y);
  else if constexpr (Op == kDivide) return y != 0.0 && set_real(a, x / y);
  else if constexpr (Op == kRemainder) return y != 0.0 && set_real(a, x - std::trunc(x / y) * y);
  else if constexpr (Op == kLess) set_integer(a, x < y);
  else if constexpr (Op == kLessEqual) set_integer(a, x <= y);
  else if constexpr (Op == kGreater) set_integer(a, x > y);
  else if constexpr (Op == kGreaterEqual) set_integer(a, x >= y);
  else if constexpr (Op == kLogicalAnd) set_integer(a, (x != 0.0 && y != 0.0) ? 1 : 0);
  else if constexpr (Op == kLogicalOr) set_integer(a, (x != 0.0 || y != 0.0) ? 1 : 0);
  // Float equality compares printed texts; the bit operators refuse floats.
  else return false;
  return true;
}

// Two integers are worked on a copy, so `a` is written only when the operation succeeds. With a
// float on either side, set_real writes `a` only on success, so a false return always leaves `a`
// unchanged.
template <int Op>
[[gnu::always_inline]] inline bool operate_numbers(TypedNumber& a, const TypedNumber& b) {
  if (!a.is_float && !b.is_float) {
    std::int32_t i = a.integer;
    if (!operate<Op>(i, b.integer)) return false;
    set_integer(a, i);
    return true;
  }
  return float_operate<Op>(a, as_real(a), as_real(b));
}

// A record's number as the evaluator classifies it without reading any text: FLOAT first.
[[gnu::always_inline]] inline bool number_of(const VarRecord& r, TypedNumber& n) {
  if (r.kind & kind::kFloat) {
    n = TypedNumber{r.real, 0, true};
    return true;
  }
  if (r.kind & kind::kInt) {
    set_integer(n, r.integer);
    return true;
  }
  return false;
}

}  // namespace

void NumberCodeBuilder::literal(std::int32_t value) {
  out_.push_back(NumberStep{kPushLiteral, 0, kNoSlot, TypedNumber{0.0, value, false}});
}

void NumberCodeBuilder::literal(double value) {
  out_.push_back(NumberStep{kPushLiteral, 0, kNoSlot, TypedNumber{value, 0, true}});
}

// The step records only the name index, and its slot stays kNoSlot here.
void NumberCodeBuilder::variable(std::uint8_t name) {
  out_.push_back(NumberStep{kPushVariable, name, kNoSlot, TypedNumber{}});
}

// A unary operator needs an operand already built. Unary plus adds no step, and any other operator
// refuses the whole line.
bool NumberCodeBuilder::unary(int op) {
  if (out_.empty()) return false;
  std::uint8_t code;
  switch (op) {
    case kw::kPlus: return true;  // the operand as it is
    case kw::kMinus: code = kNegate; break;
    case kw::kNot: code = kLogicalNot; break;
    case kw::kTilde: code = kComplement; break;
    default: return false;
  }
  out_.push_back(NumberStep{code, 0, kNoSlot, TypedNumber{}});
  return true;
}

// Each operation owns three consecutive codes, one per place its right operand comes from. For
// example, operation 2 taking a literal is kFirstBinary + 6 + kFromLiteral. At least two steps
// must already exist.
bool NumberCodeBuilder::binary(int op) {
  int operation = operation_of(op);
  if (operation < 0 || out_.size() < 2) return false;
  auto code = [operation](int from) {
    return static_cast<std::uint8_t>(kFirstBinary + 3 * operation + from);
  };
  // The step just before an operator ends its right operand: a push is taken into it.
  NumberStep& last = out_.back();
  // For `x + 1`, the steps push x and push 1 become push x and add-from-literal 1. The literal, or
  // the variable's name and slot, stays in the reused step.
  if (last.code == kPushLiteral) {
    last.code = code(kFromLiteral);
  } else if (last.code == kPushVariable) {
    last.code = code(kFromVariable);
  } else {
    out_.push_back(NumberStep{code(kFromStack), 0, kNoSlot, TypedNumber{}});
  }
  return true;
}

// The runtime keyword is mapped onto the template. `=` and `<>` still give up for floats inside
// float_operate, and an unknown operator (operation_of below 0) gives false.
bool operate_on_numbers(int op, TypedNumber& a, const TypedNumber& b) {
  switch (operation_of(op)) {
    case kAdd: return operate_numbers<kAdd>(a, b);
    case kSubtract: return operate_numbers<kSubtract>(a, b);
    case kMultiply: return operate_numbers<kMultiply>(a, b);
    case kDivide: return operate_numbers<kDivide>(a, b);
    case kRemainder: return operate_numbers<kRemainder>(a, b);
    case kLess: return operate_numbers<kLess>(a, b);
    case kLessEqual: return operate_numbers<kLessEqual>(a, b);
    case kGreater: return operate_numbers<kGreater>(a, b);
    case kGreaterEqual: return operate_numbers<kGreaterEqual>(a, b);
    case kEqual: return operate_numbers<kEqual>(a, b);
    case kNotEqual: return operate_numbers<kNotEqual>(a, b);
    case kLogicalAnd: return operate_numbers<kLogicalAnd>(a, b);
    case kLogicalOr: return operate_numbers<kLogicalOr>(a, b);
    default: return false;  // the bit operators keep the evaluator's way for floats
  }
}

// The from-stack form pops the right operand and works into the new top. The literal and variable
// forms leave the depth unchanged. A variable without a number gives up.
#define TAV_NUMBER_OPERATION(OP)                                              \
  case kFirstBinary + 3 * (OP) + kFromStack:                                  \
    --top;                                                                    \
    if (!operate_numbers<OP>(stack[top - 1], stack[top])) return false;       \
    continue;                                                                 \
  case kFirstBinary + 3 * (OP) + kFromLiteral:                                \
    if (!operate_numbers<OP>(stack[top - 1], s.literal)) return false;        \
    continue;                                                                 \
  case kFirstBinary + 3 * (OP) + kFromVariable: {                             \
    TypedNumber n;                                                            \
    if (!number_of(vars[s.slot], n) || !operate_numbers<OP>(stack[top - 1], n)) \
      return false;                                                           \
    continue;                                                                 \
  }

// The stack is local and `out` is written only after the last step, so giving up at any step
// changes nothing outside.
bool run_number_code(const VarRecord* vars, const std::vector<NumberStep>& code,
                     TypedNumber& out) {
  TypedNumber stack[kMaxNumberDepth];
  std::size_t top = 0;
  for (const NumberStep& s : code) {
    switch (s.code) {
      case kPushLiteral: stack[top++] = s.literal; continue;
      case kPushVariable:
        // The record is read into the next free place, and top advances only after the read
        // succeeds.
        if (!number_of(vars[s.slot], stack[top])) return false;
        ++top;
        continue;
      case kNegate: {
        TypedNumber& n = stack[top - 1];
        // The integer is negated in unsigned arithmetic, where wrapping is defined, so -2147483648
        // gives 2147483648u before wrap converts it back. Float negation only flips the sign and
        // cannot leave the range.
        if (n.is_float) n.real = -n.real;
        else n.integer = wrap(0u - static_cast<std::uint32_t>(n.integer));
        continue;
      }
      case kLogicalNot: {
        TypedNumber& n = stack[top - 1];
        // The result is an integer even for a float operand: 0.0 gives 1 and 2.5 gives 0.
        set_integer(n, (n.is_float ? n.real == 0.0 : n.integer == 0) ? 1 : 0);
        continue;
      }
      case kComplement:
        // `~` gives up on a float, as the bit operators do.
        if (stack[top - 1].is_float) return false;
        stack[top - 1].integer = ~stack[top - 1].integer;
        continue;
      TAV_NUMBER_OPERATION(kAdd)
      TAV_NUMBER_OPERATION(kSubtract)
      TAV_NUMBER_OPERATION(kMultiply)
      TAV_NUMBER_OPERATION(kDivide)
      TAV_NUMBER_OPERATION(kRemainder)
      TAV_NUMBER_OPERATION(kLess)
      TAV_NUMBER_OPERATION(kLessEqual)
      TAV_NUMBER_OPERATION(kGreater)
      TAV_NUMBER_OPERATION(kGreaterEqual)
      TAV_NUMBER_OPERATION(kEqual)
      TAV_NUMBER_OPERATION(kNotEqual)
      TAV_NUMBER_OPERATION(kBitAnd)
      TAV_NUMBER_OPERATION(kBitOr)
      TAV_NUMBER_OPERATION(kBitXor)
      TAV_NUMBER_OPERATION(kLogicalAnd)
      TAV_NUMBER_OPERATION(kLogicalOr)
      TAV_NUMBER_OPERATION(kShiftLeft)
      TAV_NUMBER_OPERATION(kShiftRight)
      default: return false;
    }
  }
  // Well-formed code leaves exactly one value, and any other count gives up.
  if (top != 1) return false;
  out = stack[0];
  return true;
}

#undef TAV_NUMBER_OPERATION

}  // namespace tav
