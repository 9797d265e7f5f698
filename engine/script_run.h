// Running prepared script text. The statement executor runs the lines; until it is in place a
// run only walks the text, so every preparation step can be exercised end to end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/interpreter_state.h"

namespace tav {

// A scrambled, NUL-terminated script body.
struct ScriptBody {
  const std::uint8_t* data;
  std::size_t size;  // including the scrambled NUL
  std::uint8_t key;  // 0 for a main script
};

// Runs the body from its first line; the completion value of the run.
int run_script(InterpreterState& st, const ScriptBody& body);

}  // namespace tav
