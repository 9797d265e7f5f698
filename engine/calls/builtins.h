// The one signature every built-in function has, and the registration of families: each family
// is a file of handlers ending in one table of (name, handler) rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kMaxArguments = 16;

// What a built-in receives: its table index, its arguments in args[1..argc] converted as its
// type codes ask, the result (INT 0 on entry) and the call's Unicode mode.
struct CallContext {
  int index;
  int argc;
  Value* args;
  Value& result;
  bool unicode;
  // The text block of the variable the result is assigned to, offered for an ANSI text result
  // written last, when no argument uses it (0: none). A handler that takes it overwrites the
  // variable's text, so it takes it only when nothing can fail after that.
  HeapOffset spare = 0;
};

using BuiltinHandler = void (*)(InterpreterState& st, CallContext& call);

struct BuiltinRow {
  std::string_view name;  // as in the keyword table
  BuiltinHandler handler;
};

// A family's table, terminated by a row with an empty name.
struct BuiltinFamily {
  const BuiltinRow* rows;
};

// The handler of a keyword-table entry, or nullptr when no family implements it yet.
BuiltinHandler builtin_handler(int index);

// Result helpers for handlers.
void return_int(CallContext& call, std::int32_t n);
void return_float(CallContext& call, double d);
bool return_text(InterpreterState& st, CallContext& call, std::string_view text);

}  // namespace tav
