// The one routine through which the engine shows message boxes: in quiet mode it appends a
// record to the quiet log instead and answers as if the user had chosen OK.
#pragma once

#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

// In quiet mode: records the box in the quiet log and keeps it back (true); the caller then
// answers for the user. Otherwise false and nothing happens.
bool engine_box_kept_back(InterpreterState& st, std::string_view text, std::string_view caption);

int engine_message_box(InterpreterState& st, std::string_view text, std::string_view caption,
                       unsigned flags);

}  // namespace tav
