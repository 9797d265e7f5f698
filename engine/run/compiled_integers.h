// Integer code: the operand code of a compiled line whose operands are integer literals and
// variables and whose operators the evaluator does itself on two plain integers, run over bare
// 32-bit integers. A binary operator takes its right operand from the stack, from a literal or
// from a variable, so that `i mod 7` or `i < n` is one step. The runner gives up, having changed
// nothing, as soon as a variable is not a plain INT or an operation would raise an error; the
// line's general code then decides what happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Runs integer code over the current frame's records; false, with nothing changed, when it
// gives up.
bool run_integer_code(const VarRecord* vars, const std::vector<IntegerStep>& code,
                      std::int32_t& out);

}  // namespace tav
