// Calls of functions met in expressions: built-ins by their table index, user-defined and
// extender functions by their index ranges.
#pragma once

#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/run/keyword_table.h"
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
// The type code of argument k (from 1) in a built-in's record.
inline std::uint32_t argument_code(const KeywordRecord& r, int k) {
  std::uint32_t field = k <= 8 ? r.types_lo : r.types_hi;
  return (field >> (4 * ((k - 1) % 8))) & 0xF;
}

// Whether a value of this kind is already what its argument's code asks in the call's mode: an
// INT where a number is asked, an ANSI text where a text is (the conversion would keep it as it
// is).
inline bool needs_no_conversion(std::uint32_t code, std::uint32_t held, bool unicode) {
  if (code == 0) return (held & kind::kInt) != 0;
  if (code == 1 || ((code == 6 || code == 8) && !unicode)) return (held & kind::kString) != 0;
  return false;
}

// The call's Unicode mode (a text argument that is UTF-16 only makes it so) and args[1..argc]
// converted as the built-in's type codes ask; false with the conversion's error set.
bool convert_arguments(InterpreterState& st, int index, Value* args, int argc, bool& unicode);

// What a built-in's result goes through after its handler ran: a math fault replaces the
// outcome, an error frees the result (false), a number that is also a text is the number.
bool finish_builtin_result(InterpreterState& st, Value& out);

// Reads the next token; false when that raised an error.
bool get_token_ok(InterpreterState& st);

}  // namespace tav
