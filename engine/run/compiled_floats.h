// Number code: the operand code of a compiled line over INT and FLOAT operands, run over bare
// numbers that carry their kind. Two integers go through integer arithmetic; a FLOAT on either
// side makes the operation a float one, whose result obeys the evaluator's range rules (a
// magnitude below the smallest kept becomes 0, one beyond the largest is an error). As in
// integer code, a binary operator takes its right operand from the stack, a literal or a
// variable. The runner gives up, having changed nothing, when a variable holds no number, when
// an operation would raise an error, and for the float comparisons `=` and `<>`, which compare
// the texts the numbers print as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/values/value.h"

namespace tav {

// A number as the operations read it: its integer, or its float when `is_float`.
struct TypedNumber {
  double real;
  std::int32_t integer;
  bool is_float;
};

struct NumberStep {
  std::uint8_t code;
  std::uint8_t name;   // a variable read: the line's name index
  std::uint16_t slot;  // ... and its slot, refreshed whenever the line's names are found again
  TypedNumber literal;
};

// Builds number code step by step in the order of the general code; a step it cannot take
// returns false, and the line then has no number code.
class NumberCodeBuilder {
 public:
  explicit NumberCodeBuilder(std::vector<NumberStep>& out) : out_(out) {}
  void literal(std::int32_t value);
  void literal(double value);
  void variable(std::uint8_t name);
  bool unary(int op);
  bool binary(int op);

 private:
  std::vector<NumberStep>& out_;
};

inline constexpr std::size_t kMaxNumberDepth = 16;

// One binary operation of number code, by the operator's keyword index, on `a` and `b`; false,
// with `a` unchanged, where number code gives up.
bool operate_on_numbers(int op, TypedNumber& a, const TypedNumber& b);

// Runs number code over the current frame's records; false, with nothing changed, when it
// gives up.
bool run_number_code(const VarRecord* vars, const std::vector<NumberStep>& code,
                     TypedNumber& out);

}  // namespace tav
