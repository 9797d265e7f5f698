// Compiled calls of built-in functions: the read-only functions of plain values, called from a
// compiled line's operand code through the same handler, argument conversion and result
// handling as the evaluator's call, with the operands lent instead of copied.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/interpreter_state.h"
#include "engine/run/compiled_temps.h"

namespace tav {

// Whether calls of the built-in at this keyword index may be compiled: its handler reads only
// its converted arguments and changes nothing but its result, so that a call made and then
// given up (the line runs the long way and calls it again) changes nothing either.
bool compilable_builtin(int index);

// The argument counts the built-in takes.
void builtin_argument_counts(int index, int& required, int& optional);

// An argument of a lean call: the text (ANSI) or the number the handler would read from the
// argument converted, taken from where it lies. Both fields are always set: a text argument's
// number is 0 and a number argument's text empty, as an absent optional argument's are.
// (Plain fields, left unset until written: the array of them is not cleared for each call.)
struct LeanArg {
  const char* data;
  std::uint32_t size;
  std::int32_t integer;
  std::string_view text() const { return std::string_view(data, size); }
};

// A built-in's lean form, for a compiled call whose arguments need no conversion in ANSI mode
// (texts held as ANSI texts, numbers as INTs): the same work as its handler's ANSI form, reading
// args[1..call.argc] instead of call.args (which is null), with the same result, errors and
// offer of the spare block through `call`.
using LeanHandler = void (*)(InterpreterState& st, CallContext& call, const LeanArg* args);

struct LeanRow {
  std::string_view name;  // as in the keyword table
  LeanHandler handler;
};

enum class CallOutcome {
  kDone,     // `result` holds the call's value (owning its texts)
  kGaveUp,   // nothing changed: the line runs the long way
  kStopped,  // the user's cancel ended the call: its error is set, as the long way sets it
};

// Calls the built-in with args[0..argc-1]; the arguments' temporaries are released in every case,
// and `result` is written last (it may be one of their places).
// `spare` is the text block of the variable an assignment stores the result in (0: none): when
// no argument uses it, offered to the function, and then possibly the block of the result,
// which the variable keeps whatever becomes of the call.
CallOutcome run_compiled_builtin(InterpreterState& st, int index, Temp* args, int argc,
                                 Temp& result, HeapOffset spare = 0);

}  // namespace tav
