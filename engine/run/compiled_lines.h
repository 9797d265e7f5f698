// Compiled lines: the commonest statements (`name = expr`, compound assignments, and the
// conditions of If, ElseIf and While over variables, literals and operators) turned, from the
// tokens a line was first read into, into a short operand code run over typed temporaries.
// Whatever the code does not expect at run time (a text where it wants a number, an undefined
// variable, any error) makes it give up before it has changed anything, and the line then runs
// the long way, which does and reports exactly what it always did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"
#include "engine/run/compiled_floats.h"
#include "engine/run/compiled_integers.h"

namespace tav {

namespace compiled {
inline constexpr std::uint8_t kAssignment = 1;
inline constexpr std::uint8_t kCondition = 2;
inline constexpr std::uint8_t kReturn = 3;
// What running a compiled statement came to.
inline constexpr int kGaveUp = 0;    // nothing changed: run the line the long way
inline constexpr int kDone = 1;
inline constexpr int kReturned = 2;  // a Return: the value is st.return_value
inline constexpr int kFailed = 3;    // a call had run; the error is set as the long way sets it
inline constexpr std::uint8_t kSwitchValue = 4;  // the integer of a Switch or Case line
// Deepest operand stack a compiled line may need.
inline constexpr std::size_t kMaxDepth = 16;
}  // namespace compiled

struct CompiledStep {
  std::uint8_t code;
  std::int16_t op;     // the operator's keyword index
  std::uint16_t ref;   // the text or variable read
  std::int32_t integer;
  double real;
};

// A variable the code reads or writes: its name and the slot it had the last time, checked
// against the current frame before each use, and the slot stamp it was last checked under.
struct CompiledName {
  char name[kMaxNameLength + 2];
  std::uint16_t slot;
  std::uint64_t stamp;
};

struct CompiledLine : std::enable_shared_from_this<CompiledLine> {
  std::uint32_t generation = 0;  // the function names it was compiled with
  std::uint8_t form = 0;
  std::uint16_t after = 0;  // a condition: where its keyword ends
  std::uint16_t keyword_start = 0;
  std::uint16_t end = 0;  // where the last token ends
  bool then_follows = false;
  bool appends = false;  // `v := e` or `v = v : e`: the steps compute e
  bool builtin_calls = false;  // it calls built-ins, whose results its temporaries may own
  bool call_makes_value = false;  // its last step is a built-in call
  bool operands_call = false;  // and the steps before it push its arguments, one step each
  bool lone_operand = false;  // its one step pushes a text literal or a variable
  // Its code is integer operations alone: it is first run as integer code, until that has
  // given up too often (an operand that is not a plain INT, a division by zero).
  bool integers = false;
  std::uint8_t integer_misses = 0;
  std::vector<IntegerStep> integer_code;
  // Its code is number operations alone, over INT and FLOAT: run as number code when it has no
  // integer code or that gave up, until number code too has given up too often.
  bool numbers = false;
  std::uint8_t number_misses = 0;
  std::vector<NumberStep> number_code;
  std::uint64_t number_stamp = 0;  // the line's stamp when its slots were last copied into it
  std::uint16_t target = 0;  // an assignment: its variable
  std::vector<CompiledStep> steps;
  std::vector<CompiledName> names;
  // The slot stamp under which every name's slot was last found: while it is the current
  // table's, the slots are read without a check.
  std::uint64_t stamp = 0;
  std::vector<std::string> texts;
  // One buffer per stack level for joined texts, kept between runs (lines that join only).
  std::vector<std::string> joined;
  bool returns_value = false;  // a Return with an expression
  bool calls = false;          // it calls user-defined functions
  // A single-line If: the statement after Then, which starts where `end` is; pending until
  // the statement has run once, so that its tokens are known.
  std::shared_ptr<CompiledLine> then_part;
  bool then_pending = false;
  std::uint8_t then_tries = 0;
  std::uint16_t then_at = 0;  // the token Then
};

// A line whose tokens do not yet cover it is looked at again this many times after they last
// grew.
inline constexpr std::uint8_t kMaxCompileTries = 16;

// Compiles the memo's line when it can be decided now (see compiled_form).
CompiledLine* compile_line(InterpreterState& st, LineMemo& memo);

// The compiled form of the current line's memo (st.tok.line is its text), made the first time
// its tokens cover the whole line; null when the line has none (fast paths off included). Once
// decided under the current function names, asking costs two tests.
inline CompiledLine* compiled_form(InterpreterState& st, LineMemo& memo) {
  if (memo.compiled_generation == st.names_generation &&
      (memo.compiled || memo.compile_tries >= kMaxCompileTries))
    return memo.compiled.get();
  return compile_line(st, memo);
}

// The variable a compiled name stands for in the current frame (kNoSlot: none), checked as the
// compiled code checks it before each use.
std::uint16_t resolve_name(const InterpreterState& st, CompiledName& name);
// The compiled statement that starts at `cursor` of the current line: the line's own form at
// its start, the statement after Then of a compiled single-line If; null when there is none.
CompiledLine* pending_then_part(InterpreterState& st, LineMemo& memo);
inline CompiledLine* compiled_statement(InterpreterState& st, LineMemo& memo, std::size_t cursor) {
  if (cursor == 0) return compiled_form(st, memo);
  CompiledLine* c = memo.compiled.get();
  if (!c || cursor != c->end) return nullptr;
  return c->then_pending ? pending_then_part(st, memo) : c->then_part.get();
}

// Runs a compiled assignment. False when it gave up: nothing has changed, the line must run the
// long way.
bool run_compiled_assignment(InterpreterState& st, CompiledLine& line);
// Runs a compiled Return or an assignment that calls functions (see run_compiled_statement).
int run_compiled_call_or_return(InterpreterState& st, CompiledLine& line);
// Runs a compiled assignment or Return: one of compiled::kGaveUp and the others above.
inline int run_compiled_statement(InterpreterState& st, CompiledLine& line) {
  if (line.form == compiled::kAssignment && !line.calls)
    return run_compiled_assignment(st, line) ? compiled::kDone : compiled::kGaveUp;
  return run_compiled_call_or_return(st, line);
}
// Evaluates a compiled condition as If, ElseIf and While read it; false as above.
bool run_compiled_condition(InterpreterState& st, CompiledLine& line, bool& truth);
// Runs a single-line If from its compiled form (the condition, then the statement after Then
// when it holds), setting st.single_if as the long way does. compiled::kGaveUp with nothing
// changed when the line is to be read the long way, or with st.error set when the condition
// failed; a statement that gave up after an error is compiled::kFailed.
[[gnu::always_inline]] inline int run_compiled_single_if_parts(InterpreterState& st,
                                                               CompiledLine& line) {
  bool truth = false;
  if (!run_compiled_condition(st, line, truth)) return compiled::kGaveUp;
  const int before = st.single_if;
  st.single_if = truth ? 1 : 0;
  if (!truth) return compiled::kDone;
  int r = run_compiled_statement(st, *line.then_part);
  if (r == compiled::kGaveUp && !st.error) {
    // A condition changes nothing: the long way reads it again, with what it had before.
    st.single_if = before;
    return r;
  }
  st.single_if = 1;  // an Else line after it must still see the If
  return r == compiled::kGaveUp ? compiled::kFailed : r;
}
// Evaluates the integer of a compiled Switch or Case line; false as above (anything but an
// INT, which the long way converts or refuses, included).
bool run_compiled_switch_value(InterpreterState& st, CompiledLine& line, std::int32_t& value);

}  // namespace tav
