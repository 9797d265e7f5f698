// Reporting errors: severity classes, the texts, the error dialogs (or the quiet log), and the
// built-ins ErrorMode, LastError and ErrorEvent.
#pragma once

#include <string>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrPreviouslyReported = 9002;
inline constexpr int kErrExecuteCancelled = 9013;
inline constexpr int kErrUserErrorShown = 9016;
inline constexpr int kErrHandlerValue = 9998;
inline constexpr int kErrCancel = 9999;

// Class of an error number: 1 minor, 0 moderate, 13 severe.
int error_class(int number);

// Shows (or logs) the error according to its class and ErrorMode. True: the run goes on (the
// error is cleared); false: it stops.
bool report_error(InterpreterState& st, int number);

// The text a dialog shows for an error: the number, ":  " and the message (the user's text for
// user-defined errors).
std::string error_text(InterpreterState& st, int number);

}  // namespace tav
