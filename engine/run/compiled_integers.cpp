// Integer code: building it from a compiled line's steps and running it.
#include "engine/run/compiled_integers.h"

#include "engine/run/compiled_operations.h"

namespace tav {
namespace {

using namespace integer_step;
using namespace integer_ops;
using integer_shapes::plain_int;

static_assert(kFirstBinary + 3 * kOperationCount <= 256);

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

using integer_shapes::kDone;
using integer_shapes::kGiveUp;
using integer_shapes::kOtherShape;
using integer_shapes::operand_step;
using integer_shapes::stack_step;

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
    int done = operand_step(s[1].code, s[1].value, [&]() -> const VarRecord& {
      return vars[s[1].slot];
    }, a);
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
  int done = operand_step(s[2].code, s[2].value, [&]() -> const VarRecord& {
    return vars[s[2].slot];
  }, b);
  if (done != kDone) return done;
  done = stack_step(s[3].code, a, b);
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

namespace tav {

void bind_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                       BoundIntegerCode& out) {
  out = BoundIntegerCode{};
  out.code = &code;
  const std::size_t size = code.size();
  const IntegerStep* s = code.data();
  // The step on the last operand takes a literal or a variable; the join, the stack's top.
  auto on_operand = [](const IntegerStep& step) {
    return step.code >= kFirstBinary && (step.code - kFirstBinary) % 3 != kFromStack;
  };
  auto on_stack = [](const IntegerStep& step) {
    return step.code >= kFirstBinary && (step.code - kFirstBinary) % 3 == kFromStack;
  };
  const IntegerStep* operand = nullptr;
  if (size == 2 && s[0].code == kPushVariable && on_operand(s[1])) {
    out.shape = BoundIntegerCode::kOneStep;
    operand = &s[1];
  } else if (size == 4 && s[0].code == kPushVariable && s[1].code == kPushVariable &&
             on_operand(s[2]) && on_stack(s[3])) {
    out.shape = BoundIntegerCode::kTwoSteps;
    out.second = &vars[s[1].slot];
    out.join = s[3].code;
    operand = &s[2];
  } else {
    return;
  }
  out.first = &vars[s[0].slot];
  out.step = operand->code;
  out.literal = operand->value;
  if ((operand->code - kFirstBinary) % 3 == kFromVariable) out.operand = &vars[operand->slot];
}

}  // namespace tav
