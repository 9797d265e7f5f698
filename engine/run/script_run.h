// Running prepared script text line by line: fetch and unscramble, % substitution, labels, the
// statement executor and the structure stack, with the error machinery around every statement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/interpreter_state.h"
#include "platform/system.h"

namespace tav {

inline constexpr int kErrMissingStatement = 3071;
inline constexpr int kErrThenNotFound = 3072;
inline constexpr int kErrGotoNoLabel = 3073;
inline constexpr int kErrLabelNotFound = 3033;
inline constexpr int kErrNoIfForElse = 3050;
inline constexpr int kErrNestingTooDeep = 3353;
inline constexpr int kErrEndWithoutStructure = 3354;
inline constexpr int kErrBreakOutside = 3355;
inline constexpr int kErrContinueOutside = 3356;
inline constexpr int kErrEndNoMatch = 3357;
inline constexpr int kErrElseNoIf = 3358;
inline constexpr int kErrRequestNoLoop = 3359;
inline constexpr int kErrForSyntax = 3360;
inline constexpr int kErrForNotNumber = 3361;
inline constexpr int kErrMisplacedTo = 3362;
inline constexpr int kErrUnidentifiedEnd = 3363;
inline constexpr int kErrSwitchNotInteger = 3364;
inline constexpr int kErrCaseNoSwitch = 3365;
inline constexpr int kErrElseIfNoIf = 3368;
inline constexpr int kErrLineTooLong = 3722;
inline constexpr int kErrForEachSyntax = 3729;
inline constexpr int kErrGotoInForEach = 1725;
inline constexpr int kErrReturnValueFromGosub = 1760;
inline constexpr int kMsgExtraPunctuation = 9501;
inline constexpr int kMsgTerminatedByUser = 194;

// A scrambled, NUL-terminated script body.
struct ScriptBody {
  const std::uint8_t* data;
  std::size_t size;  // including the scrambled NUL
  std::uint8_t key;  // 0 for a main script
  int function = -1;  // the user-defined function whose body this is, else -1
};

// Runs the body from its first line; the completion value of the run (1 ran to its end, 0
// stopped, -1 left by Return).
// `memos` keeps the tokens of the body's unchanged lines between runs of the same body (a
// function's); without it they are kept for this run only.
int run_script(InterpreterState& st, const ScriptBody& body, LineMemos* memos = nullptr);
// Where a body's run takes over from its leading lines, which the caller has run as the run
// would have (engine/calls/first_line): `line`, at `offset`, is the last of them, and the run
// goes on after it.
struct RunTakeover {
  LineMemo* line;
  std::size_t offset;
  const std::string* shown;  // the line the run shows as current (null: none yet)
  std::uint32_t run_id;      // the number the run drew before those lines ran
  // The line's end is still to come: its statement's compiled `outcome` goes through the error
  // machinery, then the checks after the line follow.
  bool finish;
  int outcome;
};
int run_script_from(InterpreterState& st, const ScriptBody& body, LineMemos& memos,
                    const RunTakeover& from);

// The checks the run makes after every line before it handles a cancel (ScriptRun::line_done
// makes them in its own words, which keeps the run loop's code as it is): the host's messages,
// the user's cancel request, and the line budget of a host that limits the work of a run. The
// run is to cancel now when st.cancel_requested is set after them.
inline void end_of_line_checks(InterpreterState& st) {
  platform::pump_messages();
  if (platform::take_cancel_request()) st.cancel_requested = true;
  if (st.line_budget == 0) st.cancel_requested = true;
  if (st.line_budget > 0) --st.line_budget;
}

}  // namespace tav
