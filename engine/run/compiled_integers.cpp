// Integer code: building it from a compiled line's steps and running it.
#include "engine/run/compiled_integers.h"

#include "engine/run/compiled_operations.h"

namespace tav {
namespace {

using namespace integer_step;
using namespace integer_ops;

static_assert(kFirstBinary + 3 * kOperationCount <= 256);

// A record the evaluator reads as an integer without looking at any text.
[[gnu::always_inline]] inline bool plain_int(const VarRecord& r) {
  return (r.kind & (kind::kInt | kind::kFloat)) == kind::kInt;
}

}  // namespace

void IntegerCodeBuilder::literal(std::int32_t value) {
  out_.push_back(IntegerStep{kPushLiteral, 0, kNoSlot, value});
}

void IntegerCodeBuilder::variable(std::uint8_t name) {
  out_.push_back(IntegerStep{kPushVariable, name, kNoSlot, 0});
}

bool IntegerCodeBuilder::unary(int op) {
  if (out_.empty()) return false;
  switch (op) {
    case kw::kPlus: return true;  // the operand's integer as it is
    case kw::kMinus: out_.push_back(IntegerStep{kNegate, 0, kNoSlot, 0}); return true;
    case kw::kNot: out_.push_back(IntegerStep{kLogicalNot, 0, kNoSlot, 0}); return true;
    case kw::kTilde: out_.push_back(IntegerStep{kComplement, 0, kNoSlot, 0}); return true;
    default: return false;
  }
}

bool IntegerCodeBuilder::binary(int op) {
  int operation = operation_of(op);
  if (operation < 0 || out_.size() < 2) return false;
  auto code = [operation](int from) {
    return static_cast<std::uint8_t>(kFirstBinary + 3 * operation + from);
  };
  // The step just before an operator ends its right operand: a push is taken into it.
  IntegerStep& last = out_.back();
  if (last.code == kPushLiteral) {
    last.code = code(kFromLiteral);
  } else if (last.code == kPushVariable) {
    last.code = code(kFromVariable);
  } else {
    out_.push_back(IntegerStep{code(kFromStack), 0, kNoSlot, 0});
  }
  return true;
}

// One case per step code: the dispatch is a single jump, and each operation is compiled for
// each place its right operand comes from.
#define TAV_INTEGER_OPERATION(OP)                                             \
  case kFirstBinary + 3 * (OP) + kFromStack:                                  \
    --top;                                                                    \
    if (!operate<OP>(stack[top - 1], stack[top])) return false;               \
    continue;                                                                 \
  case kFirstBinary + 3 * (OP) + kFromLiteral:                                \
    if (!operate<OP>(stack[top - 1], s.value)) return false;                  \
    continue;                                                                 \
  case kFirstBinary + 3 * (OP) + kFromVariable: {                             \
    const VarRecord& r = vars[s.slot];                                        \
    if (!plain_int(r) || !operate<OP>(stack[top - 1], r.integer)) return false; \
    continue;                                                                 \
  }

namespace {

enum { kGiveUp, kDone, kOtherShape };

#define TAV_OPERAND_STEP(OP)                                                   \
  case kFirstBinary + 3 * (OP) + kFromLiteral:                                 \
    if (!operate<OP>(a, s.value)) return kGiveUp;                              \
    break;                                                                     \
  case kFirstBinary + 3 * (OP) + kFromVariable: {                              \
    const VarRecord& r = vars[s.slot];                                         \
    if (!plain_int(r) || !operate<OP>(a, r.integer)) return kGiveUp;           \
    break;                                                                     \
  }

// A binary step whose right operand is a literal or a variable, done on `a`; kOtherShape for
// any other step.
[[gnu::always_inline]] inline int operand_step(const VarRecord* vars, const IntegerStep& s,
                                               std::int32_t& a) {
  switch (s.code) {
    TAV_OPERAND_STEP(kAdd)
    TAV_OPERAND_STEP(kSubtract)
    TAV_OPERAND_STEP(kMultiply)
    TAV_OPERAND_STEP(kDivide)
    TAV_OPERAND_STEP(kRemainder)
    TAV_OPERAND_STEP(kLess)
    TAV_OPERAND_STEP(kLessEqual)
    TAV_OPERAND_STEP(kGreater)
    TAV_OPERAND_STEP(kGreaterEqual)
    TAV_OPERAND_STEP(kEqual)
    TAV_OPERAND_STEP(kNotEqual)
    TAV_OPERAND_STEP(kBitAnd)
    TAV_OPERAND_STEP(kBitOr)
    TAV_OPERAND_STEP(kBitXor)
    TAV_OPERAND_STEP(kLogicalAnd)
    TAV_OPERAND_STEP(kLogicalOr)
    TAV_OPERAND_STEP(kShiftLeft)
    TAV_OPERAND_STEP(kShiftRight)
    default: return kOtherShape;
  }
  return kDone;
}

#undef TAV_OPERAND_STEP

#define TAV_STACK_STEP(OP)                   \
  case kFirstBinary + 3 * (OP) + kFromStack: \
    if (!operate<OP>(a, b)) return kGiveUp;  \
    break;

// A binary step whose right operand, `b`, comes off the stack, done on `a`; kOtherShape for
// any other step.
[[gnu::always_inline]] inline int stack_step(const IntegerStep& s, std::int32_t& a,
                                             std::int32_t b) {
  switch (s.code) {
    TAV_STACK_STEP(kAdd)
    TAV_STACK_STEP(kSubtract)
    TAV_STACK_STEP(kMultiply)
    TAV_STACK_STEP(kDivide)
    TAV_STACK_STEP(kRemainder)
    TAV_STACK_STEP(kLess)
    TAV_STACK_STEP(kLessEqual)
    TAV_STACK_STEP(kGreater)
    TAV_STACK_STEP(kGreaterEqual)
    TAV_STACK_STEP(kEqual)
    TAV_STACK_STEP(kNotEqual)
    TAV_STACK_STEP(kBitAnd)
    TAV_STACK_STEP(kBitOr)
    TAV_STACK_STEP(kBitXor)
    TAV_STACK_STEP(kLogicalAnd)
    TAV_STACK_STEP(kLogicalOr)
    TAV_STACK_STEP(kShiftLeft)
    TAV_STACK_STEP(kShiftRight)
    default: return kOtherShape;
  }
  return kDone;
}

#undef TAV_STACK_STEP

// The commonest shapes, run without the stack: a counter, test or step (`i + 1`, `i < n`),
// and an accumulation (`total + i mod 7`: a variable, a variable with one operation, and the
// operation joining them). Any give-up is the general loop's (it would give up too, the
// order of the tests aside, which changes nothing); another shape is left to it.
[[gnu::always_inline]] inline int usual_shape(const VarRecord* vars,
                                              const std::vector<IntegerStep>& code,
                                              std::int32_t& out) {
  const std::size_t size = code.size();
  const IntegerStep* s = code.data();
  if (size == 2 && s[0].code == kPushVariable) {
    const VarRecord& first = vars[s[0].slot];
    if (!plain_int(first)) return kGiveUp;
    std::int32_t a = first.integer;
    int done = operand_step(vars, s[1], a);
    if (done == kDone) out = a;
    return done;
  }
  if (size != 4 || s[0].code != kPushVariable || s[1].code != kPushVariable) return kOtherShape;
  const VarRecord& first = vars[s[0].slot];
  if (!plain_int(first)) return kGiveUp;
  std::int32_t a = first.integer;
  const VarRecord& second = vars[s[1].slot];
  if (!plain_int(second)) return kGiveUp;
  std::int32_t b = second.integer;
  int done = operand_step(vars, s[2], b);
  if (done != kDone) return done;
  done = stack_step(s[3], a, b);
  if (done == kDone) out = a;
  return done;
}

}  // namespace

bool run_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                      std::int32_t& out) {
  int shape = usual_shape(vars, code, out);
  if (shape != kOtherShape) return shape == kDone;
  std::int32_t stack[kMaxIntegerDepth];
  std::size_t top = 0;
  for (const IntegerStep& s : code) {
    switch (s.code) {
      case kPushLiteral: stack[top++] = s.value; continue;
      case kPushVariable: {
        const VarRecord& r = vars[s.slot];
        if (!plain_int(r)) return false;
        stack[top++] = r.integer;
        continue;
      }
      case kNegate: stack[top - 1] = wrap(0u - static_cast<std::uint32_t>(stack[top - 1])); continue;
      case kLogicalNot: stack[top - 1] = stack[top - 1] == 0 ? 1 : 0; continue;
      case kComplement: stack[top - 1] = ~stack[top - 1]; continue;
      TAV_INTEGER_OPERATION(kAdd)
      TAV_INTEGER_OPERATION(kSubtract)
      TAV_INTEGER_OPERATION(kMultiply)
      TAV_INTEGER_OPERATION(kDivide)
      TAV_INTEGER_OPERATION(kRemainder)
      TAV_INTEGER_OPERATION(kLess)
      TAV_INTEGER_OPERATION(kLessEqual)
      TAV_INTEGER_OPERATION(kGreater)
      TAV_INTEGER_OPERATION(kGreaterEqual)
      TAV_INTEGER_OPERATION(kEqual)
      TAV_INTEGER_OPERATION(kNotEqual)
      TAV_INTEGER_OPERATION(kBitAnd)
      TAV_INTEGER_OPERATION(kBitOr)
      TAV_INTEGER_OPERATION(kBitXor)
      TAV_INTEGER_OPERATION(kLogicalAnd)
      TAV_INTEGER_OPERATION(kLogicalOr)
      TAV_INTEGER_OPERATION(kShiftLeft)
      TAV_INTEGER_OPERATION(kShiftRight)
      default: return false;
    }
  }
  if (top != 1) return false;
  out = stack[0];
  return true;
}

#undef TAV_INTEGER_OPERATION

}  // namespace tav
