// The operations that integer code and number code do themselves, and the evaluator's integer
// arithmetic on two plain integers, shared by both runners.
#pragma once

#include <cstdint>

#include "engine/run/keyword_table.h"

namespace tav::integer_ops {

// The operations, in the order of their step codes.
enum Operation : int {
  kAdd, kSubtract, kMultiply, kDivide, kRemainder,
  kLess, kLessEqual, kGreater, kGreaterEqual, kEqual, kNotEqual,
  kBitAnd, kBitOr, kBitXor, kLogicalAnd, kLogicalOr, kShiftLeft, kShiftRight,
  kOperationCount
};

inline int operation_of(int op) {
  switch (op) {
    case kw::kPlus: return kAdd;
    case kw::kMinus: return kSubtract;
    case kw::kStar: return kMultiply;
    case kw::kSlash: return kDivide;
    case kw::kMod: return kRemainder;
    case kw::kLess: return kLess;
    case kw::kLessEqual: return kLessEqual;
    case kw::kGreater: return kGreater;
    case kw::kGreaterEqual: return kGreaterEqual;
    case kw::kEqual: return kEqual;
    case kw::kNotEqual:
    case kw::kLessGreater: return kNotEqual;
    case kw::kAmp: return kBitAnd;
    case kw::kBar: return kBitOr;
    case kw::kCaret: return kBitXor;
    case kw::kAndAnd: return kLogicalAnd;
    case kw::kOrOr: return kLogicalOr;
    case kw::kShl: return kShiftLeft;
    case kw::kShr: return kShiftRight;
    default: return -1;  // power and the join need the general code
  }
}

inline std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The evaluator's integer operations on two plain integers: wrapping arithmetic, INT_MIN / -1
// kept as INT_MIN with remainder 0; false on a division by zero, which raises an error.
template <int Op>
[[gnu::always_inline]] inline bool operate(std::int32_t& a, std::int32_t b) {
  std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  if constexpr (Op == kAdd) a = wrap(ua + ub);
  else if constexpr (Op == kSubtract) a = wrap(ua - ub);
  else if constexpr (Op == kMultiply) a = wrap(ua * ub);
  else if constexpr (Op == kLess) a = a < b;
  else if constexpr (Op == kLessEqual) a = a <= b;
  else if constexpr (Op == kGreater) a = a > b;
  else if constexpr (Op == kGreaterEqual) a = a >= b;
  else if constexpr (Op == kEqual) a = a == b;
  else if constexpr (Op == kNotEqual) a = a != b;
  else if constexpr (Op == kBitAnd) a = a & b;
  else if constexpr (Op == kBitOr) a = a | b;
  else if constexpr (Op == kBitXor) a = a ^ b;
  else if constexpr (Op == kLogicalAnd) a = (a && b) ? 1 : 0;
  else if constexpr (Op == kLogicalOr) a = (a || b) ? 1 : 0;
  else if constexpr (Op == kShiftLeft) a = wrap(ua << (ub & 31));
  else if constexpr (Op == kShiftRight) a = a >> (ub & 31);
  else {
    static_assert(Op == kDivide || Op == kRemainder);
    if (b == 0) return false;
    if (a == INT32_MIN && b == -1) {
      a = Op == kDivide ? INT32_MIN : 0;
      return true;
    }
    a = Op == kDivide ? a / b : a % b;
  }
  return true;
}

}  // namespace tav::integer_ops
