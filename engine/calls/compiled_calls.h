// Calls of user-defined functions from compiled lines. The compiled code evaluates the
// arguments itself and enters the function through the lean call, which keeps no tokenizer
// state for the caller. Once a call has run, the line can no longer give up and run the long
// way (the call's effects would happen twice): from there on it finishes exactly as the long
// way would, errors included, and this scope holds what that needs.
#pragma once

#include <cstdint>

#include "engine/interpreter_state.h"
#include "engine/run/compiled_lines.h"
#include "engine/run/tokenizer.h"
#include "engine/values/value.h"

namespace tav {

namespace compiled {
// The operand code's step that calls user-defined function `ref` with the `integer` values on
// top of the stack.
inline constexpr std::uint8_t kCallUser = 40;
}  // namespace compiled

struct CompiledLine;

// The number of the user-defined function an entry index names, or -1.
inline int user_function_of(int index) {
  return index >= kUserFunctionBase && index < kUserFunctionBase + kMaxUserFunctions
             ? index - kUserFunctionBase
             : -1;
}

// Whether a compiled line's calls can be made from compiled code: the line is an assignment or
// a Return, and each call names a function (not a subroutine) with exactly its parameters. Decided once, at compiling: definitions
// are never replaced, and the names generation drops compiled forms when a name is added.
bool calls_compilable(const InterpreterState& st, const CompiledLine& line);

// One run of a compiled line that calls functions.
class CallScope {
 public:
  explicit CallScope(InterpreterState& st);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // A call has run: the line must be finished, never given up.
  bool committed() const { return committed_; }
  // A definition made by a call: names read after it may now name functions.
  bool names_changed() const { return st_.names_generation != generation_; }

  // Calls function `number` with args[1..argc] (unchanged). False with the error set when the
  // call failed; the scope is committed either way.
  bool call(int number, const Value* args, int argc, Value& result);

  // Keeps a value that is not a plain number (the scope frees it unless taken); its index. A
  // line holds at most one value for each place of its stack.
  int hold(const Value& v);
  // Hands a kept value over to the caller.
  Value take(int index);

 private:
  InterpreterState& st_;
  const char* line_;
  LineMemo* memo_;
  std::uint32_t generation_;
  bool committed_ = false;
  std::uint32_t live_ = 0;  // the places of held_ in use
  Value held_[compiled::kMaxDepth];
};

// Runs the current line when it is a single-line If whose condition and statement after Then
// are both compiled, as reading it would: its condition, st.single_if, then the statement.
// compiled::kGaveUp, with nothing changed, when the line is anything else or a part of it gave
// up (the line then runs the long way); otherwise what run_compiled_statement gives, kDone for
// a false condition and kFailed for a statement that gave up with an error set.
int run_compiled_single_if(InterpreterState& st, const LineMemo& memo, CompiledLine& line);

// Raises what reading `name` would raise once it names a function: the long way reads the
// function's name, and what follows it is not its argument list. False when `name` names no
// function (nothing is raised).
bool name_now_calls(InterpreterState& st, const char* name);

}  // namespace tav
