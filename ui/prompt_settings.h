// What every standard box shares: its look from the interpreter's prompt settings, the custom
// button names that last for one box, quiet mode, the user's cancel and the result text.
#pragma once

#include <string>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/interpreter_state.h"
#include "platform/prompts.h"

namespace tav {

inline constexpr int kMaxTitle = 2049;

// The look of the box about to open. It takes the custom button names (they apply to this box
// alone) and, for the list and text boxes (`positioned`), the next box position as well.
platform::PromptLook take_prompt_look(InterpreterState& st, bool positioned);

// True when the box must not be shown: quiet mode logs it instead, and a run under a line budget
// may not wait for anyone. The caller then answers as the Cancel button does.
bool prompt_kept_back(InterpreterState& st, std::u16string_view text,
                      std::u16string_view caption);

// Text argument k as UTF-16 text, whichever form the call has (ANSI text through the current
// code page).
std::u16string box_argument(InterpreterState& st, const CallContext& call, int k);

// Conversions through the current code page.
std::string to_ansi_text(const InterpreterState& st, std::u16string_view text);
std::u16string to_wide_text(const InterpreterState& st, std::string_view text);

// 9999: the user cancelled the box.
void raise_user_cancel(InterpreterState& st);

// The answer as a UNICODE string when `wide`, else as a STRING through the current code page.
bool return_answer(InterpreterState& st, CallContext& call, std::u16string_view text, bool wide);

}  // namespace tav
