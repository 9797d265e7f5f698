// The expression evaluator: nine precedence levels over the token stream, with assignment at
// statement level.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"
#include "keyword_index.h"

namespace tav {

inline constexpr int kErrToString = 3056;
inline constexpr int kErrToNumber = 3057;
inline constexpr int kErrMultilineEnd = 3059;
inline constexpr int kErrIllegalSyntax = 3061;
inline constexpr int kErrDivideByZero = 3062;
inline constexpr int kErrBinaryType = 3063;
inline constexpr int kErrUnaryType = 3064;
inline constexpr int kErrParenthesis = 3065;
inline constexpr int kErrAssignmentHere = 3069;
inline constexpr int kErrPastEnd = 3074;
inline constexpr int kErrMultilineChar = 3605;
inline constexpr int kErrBadAmpersand = 3818;
inline constexpr int kErrNegativeIntPower = 1351;
inline constexpr int kErrFunctionNotDefined = 3046;
inline constexpr int kMsgCheckExtraParen = 9505;
inline constexpr int kMsgUseDoubleEquals = 9506;
inline constexpr int kMsgMultilineHint = 9517;

// The range of a float result: a larger magnitude is an overflow, a smaller non-zero one is 0.
inline constexpr double kFloatHuge = 1e300;
inline constexpr double kFloatTiny = 1e-300;

// Reads the next script line for a multi-line string; false at the end of the script.
using NextLineSource = std::function<bool(std::string& line)>;

// Evaluates one expression into `result` (which must be empty). On entry the current token is
// the expression's first; on return the first token after it. `statement_level` permits an
// assignment; `indirect` says its target is named through a pointer (a leading '*').
// The error, if any, is in st.error.
void ProcessSubExpression(InterpreterState& st, Value& result, bool statement_level,
                          bool indirect, const NextLineSource* next_line = nullptr);

// The binary operators of the ladder, for the functions that compare or combine values the way
// expressions do. `op` is a keyword index; the result is a new value.
bool apply_binary(InterpreterState& st, int op, const Value& left, const Value& right,
                  Value& result);

// The ladder level of a binary operator (1 loosest to 8 tightest), 0 for anything else.
inline int operator_level(int op) {
  switch (op) {
    case kw::kAndAnd:
    case kw::kOrOr: return 1;
    case kw::kAmp:
    case kw::kCaret:
    case kw::kBar: return 2;
    case kw::kEqual:
    case kw::kNotEqual:
    case kw::kLessGreater:
    case kw::kLess:
    case kw::kLessEqual:
    case kw::kGreater:
    case kw::kGreaterEqual: return 3;
    case kw::kColon: return 4;
    case kw::kShl:
    case kw::kShr: return 5;
    case kw::kPlus:
    case kw::kMinus: return 6;
    case kw::kStar:
    case kw::kSlash:
    case kw::kMod: return 7;
    case kw::kPower: return 8;
    default: return 0;
  }
}

// The operator a compound assignment applies, or -1.
int compound_operator(int op);

// A decimal number of any length as the comparison operators read a text too long for 32 bits:
// blanks, one sign, leading zeros skipped, then the run of digits (no digits: zero, positive).
void split_long_number(std::string_view s, bool& negative, std::string_view& digits);

}  // namespace tav
