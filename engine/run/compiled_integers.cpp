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

#define TAV_OPERATION_ON_VARIABLE(OP)                                        \
  case kFirstBinary + 3 * (OP) + kFromLiteral:                                 \
    if (!operate<OP>(a, second.value)) return kGiveUp;                         \
    break;                                                                     \
  case kFirstBinary + 3 * (OP) + kFromVariable: {                              \
    const VarRecord& b = vars[second.slot];                                    \
    if (!plain_int(b) || !operate<OP>(a, b.integer)) return kGiveUp;           \
    break;                                                                     \
  }

enum { kGiveUp, kDone, kOtherShape };

// The usual counter, test and step lines (`i + 1`, `i < n`): one variable and one operation,
// with no stack. Gives up where the general loop would, having changed nothing; a unary
// operator after the variable is left to the general loop.
[[gnu::always_inline]] inline int variable_operation(const VarRecord* vars,
                                                      const IntegerStep* steps,
                                                      std::int32_t& out) {
  const VarRecord& first = vars[steps[0].slot];
  if (!plain_int(first)) return kGiveUp;
  std::int32_t a = first.integer;
  const IntegerStep& second = steps[1];
  switch (second.code) {
    TAV_OPERATION_ON_VARIABLE(kAdd)
    TAV_OPERATION_ON_VARIABLE(kSubtract)
    TAV_OPERATION_ON_VARIABLE(kMultiply)
    TAV_OPERATION_ON_VARIABLE(kDivide)
    TAV_OPERATION_ON_VARIABLE(kRemainder)
    TAV_OPERATION_ON_VARIABLE(kLess)
    TAV_OPERATION_ON_VARIABLE(kLessEqual)
    TAV_OPERATION_ON_VARIABLE(kGreater)
    TAV_OPERATION_ON_VARIABLE(kGreaterEqual)
    TAV_OPERATION_ON_VARIABLE(kEqual)
    TAV_OPERATION_ON_VARIABLE(kNotEqual)
    TAV_OPERATION_ON_VARIABLE(kBitAnd)
    TAV_OPERATION_ON_VARIABLE(kBitOr)
    TAV_OPERATION_ON_VARIABLE(kBitXor)
    TAV_OPERATION_ON_VARIABLE(kLogicalAnd)
    TAV_OPERATION_ON_VARIABLE(kLogicalOr)
    TAV_OPERATION_ON_VARIABLE(kShiftLeft)
    TAV_OPERATION_ON_VARIABLE(kShiftRight)
    default: return kOtherShape;
  }
  out = a;
  return kDone;
}

#undef TAV_OPERATION_ON_VARIABLE

bool run_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                      std::int32_t& out) {
  if (code.size() == 2 && code[0].code == kPushVariable) {
    int shape = variable_operation(vars, code.data(), out);
    if (shape != kOtherShape) return shape == kDone;
  }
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
