// The leading lines of a function's body, run without a script run of their own while they need
// none: comment lines, and compiled Returns, assignments and single-line Ifs. Short functions
// mostly end on them; at the first line that is anything else a script run takes over, as if it
// had read the lines before itself.
#pragma once

#include "engine/interpreter_state.h"
#include "engine/run/script_run.h"

namespace tav {

namespace first_line {
inline constexpr int kNotRun = 0;    // nothing has changed: the body runs from its start
inline constexpr int kReturned = 1;  // a line ended the call with a Return
inline constexpr int kTakeOver = 2;  // lines ran: a script run goes on from `from`
}  // namespace first_line

// Runs the leading lines of a body run from `memos` as the run loop would, each with the
// checks that follow a line. One of first_line::k*.
int run_leading_lines(InterpreterState& st, LineMemos& memos, RunTakeover& from);

}  // namespace tav
