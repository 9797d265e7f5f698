// The integer and number helpers: Abs, Int, the aggregates Average, Max and Min, Random, the
// number tests, Decimals and DataCast; and their registration table.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/calls/function_calls.h"
#include "engine/run/keyword_table.h"
#include "engine/values/number_format.h"

namespace tav {
namespace {

constexpr int kErrAggregateSyntax = 2060;
constexpr int kErrInvalidMode = 1812;
constexpr int kErrToFloat = 3340;
constexpr int kDecimalsMax = 8;
constexpr int kDecimalsMin = -3;
constexpr int kDecimalsAuto = -1;
// The aggregates start from these bounds, which are therefore also bounds of their results.
constexpr double kAggregateBound = 1e305;

bool has(const Value& v, std::uint32_t bits) { return (v.kind & bits) != 0; }

// ---------------------------------------------------------------------------------------------
// Abs, Int

void abs_builtin(InterpreterState& st, CallContext& call) {
  // Negated in unsigned arithmetic: the smallest integer has no positive partner and stays.
  const std::int32_t n = call.args[1].integer;
  const std::uint32_t u = static_cast<std::uint32_t>(n);
  return_int(call, static_cast<std::int32_t>(n < 0 ? 0u - u : u));
}

void int_builtin(InterpreterState& st, CallContext& call) { return_int(call, call.args[1].integer); }

// ---------------------------------------------------------------------------------------------
// The number tests

// The ANSI text of a value that has a text, without changing the value. False for a value
// with no text (a number, or a value with no text form at all).
bool text_form(InterpreterState& st, const Value& v, std::string& out) {
  if (!has(v, kind::kString | kind::kUnicode)) return false;
  return value_as_text(st, v, out);
}

bool reads_as_float(InterpreterState& st, const Value& v) {
  if (has(v, kind::kString | kind::kUnicode)) {
    std::string text;
    if (!text_form(st, v, text)) return false;
    double d = 0.0;
    bool overflow = false;
    return parse_float_text(text, d, overflow);
  }
  return has(v, kind::kInt | kind::kFloat) && !has(v, kind::kArray);
}

// The integer test without rounding: a FLOAT, even 3.0, is no integer.
bool reads_as_integer(InterpreterState& st, const Value& v) {
  if (has(v, kind::kString | kind::kUnicode)) {
    std::string text;
    if (!text_form(st, v, text)) return false;
    std::int32_t n = 0;
    return parse_integer_text(text, n);
  }
  return has(v, kind::kInt) && !has(v, kind::kArray);
}

void is_float(InterpreterState& st, CallContext& call) {
  bool yes = reads_as_float(st, call.args[1]);
  st.error = 0;  // a failed reading is the answer, not an error
  return_int(call, yes ? 1 : 0);
}

void is_int(InterpreterState& st, CallContext& call) {
  bool yes = reads_as_integer(st, call.args[1]);
  st.error = 0;
  return_int(call, yes ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Average, Max, Min

enum class Aggregate { kAverage, kMax, kMin };

struct Running {
  Aggregate which;
  double value;
  int count = 0;
  bool all_integers;

  explicit Running(Aggregate a)
      : which(a),
        value(a == Aggregate::kMax ? -kAggregateBound : a == Aggregate::kMin ? kAggregateBound : 0.0),
        all_integers(a != Aggregate::kAverage) {}

  void take(double d) {
    switch (which) {
      case Aggregate::kAverage: value += d; ++count; break;
      case Aggregate::kMax: if (d > value) value = d; break;
      case Aggregate::kMin: if (d <= value) value = d; break;
    }
  }
  double result() const { return which == Aggregate::kAverage ? value / count : value; }
};

bool at_entry(const InterpreterState& st, int index) {
  return st.tok.type == token::kEntry && st.tok.index == index;
}

// One argument: evaluated, tested, converted and taken; freed on every way out.
bool take_argument(InterpreterState& st, Running& running) {
  if (!get_token_ok(st)) return false;
  Value v = empty_value();
  ProcessSubExpression(st, v, false, false);
  bool ok = st.error == 0;
  if (ok && !at_entry(st, kw::kComma) && !at_entry(st, kw::kRParen)) {
    set_error(st, kErrAggregateSyntax);
    ok = false;
  }
  if (ok && running.all_integers && !reads_as_integer(st, v)) running.all_integers = false;
  if (ok && !to_float(st, v)) {
    st.error = 0;
    set_error(st, kErrToNumber);
    ok = false;
  }
  if (ok) running.take(v.real);
  free_value(st, v);
  return ok;
}

template <Aggregate which>
void aggregate(InterpreterState& st, CallContext& call) {
  Running running(which);
  do {
    if (!take_argument(st, running)) return;
  } while (at_entry(st, kw::kComma));
  double r = running.result();
  if (!std::isfinite(r)) return set_error(st, std::isnan(r) ? kErrFloatNan : kErrFloatOverflow);
  Value out = empty_value();
  out.kind = kind::kFloat;
  out.real = r;
  if (running.all_integers && to_integer(st, out, true)) return return_int(call, out.integer);
  st.error = 0;
  return_float(call, r);
}

// ---------------------------------------------------------------------------------------------
// Random

// Three draws of the 15-bit generator make a 32-bit word; a word with its top bit set is read
// as a large positive 64-bit number, so the remainder is never negative.
std::int32_t random_up_to(RandomGenerator& g, std::int32_t max) {
  const std::uint32_t r1 = static_cast<std::uint32_t>(g.next());
  const std::uint32_t r2 = static_cast<std::uint32_t>(g.next());
  const std::uint32_t r3 = static_cast<std::uint32_t>(g.next());
  const std::uint32_t x = (r3 << 30) | (r2 << 15) | r1;
  std::int64_t dividend = static_cast<std::int64_t>(x);
  if (x & 0x80000000u) dividend = (static_cast<std::int64_t>(0x7FFFFFFF) << 32) + x;
  // max + 1 in 32 bits: 2147483647 wraps to the smallest integer, whose magnitude still divides.
  const std::int64_t divisor =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(max) + 1u);
  return static_cast<std::int32_t>(dividend % divisor);
}

void random_builtin(InterpreterState& st, CallContext& call) {
  const std::int32_t max = call.args[1].integer;
  if (max <= 0) return return_int(call, 0);
  return_int(call, random_up_to(st.random, max));
}

// ---------------------------------------------------------------------------------------------
// Decimals, DataCast

void decimals_builtin(InterpreterState& st, CallContext& call) {
  const int previous = st.decimals;
  const std::int32_t n = call.args[1].integer;
  st.decimals = n > kDecimalsMax ? kDecimalsMax : n < kDecimalsMin ? kDecimalsAuto : n;
  return_int(call, previous);
}

void data_cast(InterpreterState& st, CallContext& call) {
  Value& v = call.args[1];
  switch (call.args[2].integer) {
    case 0: {
      if (!to_integer(st, v, true)) {
        if (!st.error) set_error(st, kErrToNumber);
        return;
      }
      // A NaN pattern never reaches a variable; an infinity is refused like any float beyond
      // the range the evaluator keeps.
      const float f = std::bit_cast<float>(v.integer);
      if (!std::isfinite(f)) return set_error(st, std::isnan(f) ? kErrFloatNan : kErrFloatOverflow);
      return return_float(call, static_cast<double>(f));
    }
    case 1: {
      if (!to_float(st, v)) {
        if (!st.error) set_error(st, kErrToFloat);
        return;
      }
      return return_int(call, std::bit_cast<std::int32_t>(static_cast<float>(v.real)));
    }
    default:
      return set_error(st, kErrInvalidMode);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kNumberBuiltins[] = {
    {"abs", abs_builtin},
    {"average", aggregate<Aggregate::kAverage>},
    {"datacast", data_cast},
    {"decimals", decimals_builtin},
    {"int", int_builtin},
    {"isfloat", is_float},
    {"isint", is_int},
    {"isnumber", is_float},
    {"max", aggregate<Aggregate::kMax>},
    {"min", aggregate<Aggregate::kMin>},
    {"random", random_builtin},
    {"", nullptr},
};

}  // namespace tav
