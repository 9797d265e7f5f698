// Compiled calls of built-in functions: the read-only functions of plain values, called from a
// compiled line's operand code through the same handler, argument conversion and result
// handling as the evaluator's call, with the operands lent instead of copied.
#pragma once

#include "engine/interpreter_state.h"
#include "engine/run/compiled_temps.h"

namespace tav {

// Whether calls of the built-in at this keyword index may be compiled: its handler reads only
// its converted arguments and changes nothing but its result, so that a call made and then
// given up (the line runs the long way and calls it again) changes nothing either.
bool compilable_builtin(int index);

// The argument counts the built-in takes.
void builtin_argument_counts(int index, int& required, int& optional);

enum class CallOutcome {
  kDone,     // `result` holds the call's value (owning its texts)
  kGaveUp,   // nothing changed: the line runs the long way
  kStopped,  // the user's cancel ended the call: its error is set, as the long way sets it
};

// Calls the built-in with args[0..argc-1]; the arguments' temporaries are released in every case.
// `spare` is the text block of the variable an assignment stores the result in, which no
// argument uses (0: none): offered to the function, and then possibly the block of the result,
// which the variable keeps whatever becomes of the call.
CallOutcome run_compiled_builtin(InterpreterState& st, int index, Temp* args, int argc,
                                 Temp& result, HeapOffset spare = 0);

}  // namespace tav
