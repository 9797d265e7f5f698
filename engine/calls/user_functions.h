// User-defined functions and subroutines: registering definitions found by the run loop,
// calling them with their own variable frame (functions) or the caller's (subroutines), and
// Call, which runs another script file in the same instance.
#pragma once

#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kErrNestedDefineFunction = 3623;
inline constexpr int kErrDefineFunctionSyntax = 3624;
inline constexpr int kErrEndFunctionAlone = 3625;
inline constexpr int kErrTooManyFunctions = 3626;
inline constexpr int kErrFunctionBody = 3627;
inline constexpr int kErrNestedDefineSubroutine = 3691;
inline constexpr int kErrDefineSubroutineSyntax = 3692;
inline constexpr int kErrEndSubroutineAlone = 3693;
inline constexpr int kErrDefinitionNotClosed = 3723;
inline constexpr int kErrFrameMemory = 1672;
inline constexpr int kErrFrameLock = 3673;
inline constexpr int kErrCallFileNotFound = 1400;
inline constexpr int kErrCalledFileFailed = 9013;
inline constexpr int kErrFunctionFailed = 9015;

// A definition line's name and parameters; false (with the error set) on a syntax error.
bool parse_definition_line(InterpreterState& st, std::string_view line, bool subroutine,
                           UserFunction& f);
// Registers a complete definition whose body is `bytes` (scrambled for `key`). A name already
// defined keeps its first definition. False with the error set when it cannot be stored.
bool register_definition(InterpreterState& st, UserFunction f, const std::uint8_t* bytes,
                         std::size_t size);

// Calls function `number` with `argc` evaluated arguments (args[1] to args[argc], unchanged);
// the result goes to `out`. Without `keep_tokens` the caller's tokenizer state is not given
// back: a caller that reads no tokens after the call (compiled code) need not pay for it.
bool call_user_function(InterpreterState& st, int number, const Value* args, int argc,
                        Value& out, bool keep_tokens = true);

// Runs a script file with the parameter text (ANSI, or UTF-16 when `wide`).
bool call_script(InterpreterState& st, std::string_view file, const Value& parameters,
                 Value& out);

// Frees every definition (at shutdown).
void free_user_functions(InterpreterState& st);

}  // namespace tav
