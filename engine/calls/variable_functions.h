// The functions whose arguments are variable names (IsDefined, VarType, Drop, the pointer
// functions): the names are read bare, never looked up or created as a side effect.
#pragma once

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kErrDropNotVariable = 3102;
inline constexpr int kErrMakePointer = 3761;
inline constexpr int kErrOpenParenMissing = 3067;
inline constexpr int kErrIllegalDelimiter = 3068;

// The current token is the function's name (a kind-6 entry). Reads "(name)" or, for Drop,
// "(name, name, ...)"; a name may be preceded by '*' to mean the variable a pointer names.
bool call_variable_function(InterpreterState& st, int index, Value& out);

}  // namespace tav
