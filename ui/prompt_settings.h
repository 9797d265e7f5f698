// What every standard box shares: its look from the interpreter's prompt settings, the custom
// button names that last for one box, quiet mode, the user's cancel and the result text.
#pragma once

#include <string>
#include <string_view>

#include "engine/builtins.h"
#include "engine/interpreter_state.h"
#include "platform/prompts.h"

namespace tav {

inline constexpr int kMaxTitle = 2049;

// The look of the box about to open. It takes the custom button names (they apply to this box
// alone) and, for the list and text boxes (`positioned`), the next box position as well.
platform::PromptLook take_prompt_look(InterpreterState& st, bool positioned);

// True when the box must not be shown: quiet mode logs it instead, and a run under a line budget
// may not wait for anyone. The caller then answers as the Cancel button does.
bool prompt_kept_back(InterpreterState& st, std::string_view text, std::string_view caption);

// Text argument k as ANSI text, whichever form the call has (through the current code page).
std::string box_argument(InterpreterState& st, const CallContext& call, int k);

// 9999: the user cancelled the box.
void raise_user_cancel(InterpreterState& st);

// The answer as a STRING, or as a UNICODE string (through the current code page) when `wide`.
bool return_answer(InterpreterState& st, CallContext& call, std::string_view text, bool wide);

}  // namespace tav
