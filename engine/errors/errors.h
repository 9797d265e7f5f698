// Raising numbered errors and reporting the fatal failures of script preparation. The full error
// machinery (ErrorMode, handlers, dialogs) builds on these.
#pragma once

#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kMsgExecutionError = 111;
inline constexpr std::size_t kMaxErrorInfo = 1024;

// Stores `number` as the current error (the first error of a statement wins).
void set_error(InterpreterState& st, int number);
// Appends a line to the additional error information of the current error.
void add_error_info(InterpreterState& st, std::string_view text);
// Records a failed system call under "LastError" in the settings file, as "code (function)".
void record_system_failure(InterpreterState& st, unsigned long code, std::string_view function);
// A fatal failure outside a running line: sets the error and shows its message, titled `title`
// (the message "Execution Error" when empty).
void report_fatal(InterpreterState& st, int number, std::string_view title);

}  // namespace tav
