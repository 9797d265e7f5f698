// The first line of a function's body, run without a script run of its own when it needs none:
// a compiled Return, assignment or single-line If that calls nothing. Short functions mostly
// end on it; the others go on from their second line in a script run, as if that run had read
// the first one itself.
#pragma once

#include "engine/interpreter_state.h"

namespace tav {

namespace first_line {
inline constexpr int kNotRun = 0;    // nothing has changed: the body runs from its start
inline constexpr int kReturned = 1;  // the line ended the call with a Return
inline constexpr int kGoOn = 2;      // the line ran: the body goes on after it
}  // namespace first_line

// Runs the first line of a body run from `memos` when it is one of those above, as the run
// loop would; `first` is then its memo. One of first_line::k*.
int run_first_line(InterpreterState& st, LineMemos& memos, LineMemo*& first);

}  // namespace tav
