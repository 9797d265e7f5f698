// Calls of functions met in expressions: built-ins by their table index, user-defined and
// extender functions by their index ranges.
#pragma once

#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

// The current token is the function's name. On success `out` holds the result and the current
// token is the one after the call; on failure the error is set.
bool call_function(InterpreterState& st, int index, Value& out);

// Whether the built-in at this keyword-table index acts on Windows itself, so that a build
// without Windows answers it with "not supported" (always false in the Windows builds).
bool needs_windows(int index);

// Raises what reading function `index`'s name (`name`) raises when no argument list follows it.
void function_name_alone(InterpreterState& st, int index, std::string_view name);

// Reads the next token; false when that raised an error.
bool get_token_ok(InterpreterState& st);

}  // namespace tav
