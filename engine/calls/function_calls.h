// Calls of functions met in expressions: built-ins by their table index, user-defined and
// extender functions by their index ranges.
#pragma once

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

// The current token is the function's name. On success `out` holds the result and the current
// token is the one after the call; on failure the error is set.
bool call_function(InterpreterState& st, int index, Value& out);

// Whether the built-in at this keyword-table index acts on Windows itself, so that a build
// without Windows answers it with "not supported" (always false in the Windows builds).
bool needs_windows(int index);

// The call's Unicode mode (a text argument that is UTF-16 only makes it so) and args[1..argc]
// converted as the built-in's type codes ask; false with the conversion's error set.
bool convert_arguments(InterpreterState& st, int index, Value* args, int argc, bool& unicode);

// What a built-in's result goes through after its handler ran: a math fault replaces the
// outcome, an error frees the result (false), a number that is also a text is the number.
bool finish_builtin_result(InterpreterState& st, Value& out);

// Reads the next token; false when that raised an error.
bool get_token_ok(InterpreterState& st);

}  // namespace tav
