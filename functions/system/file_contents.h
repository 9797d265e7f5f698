// A whole file's bytes for the families that read files whole, with the numbered errors of
// opening and reading.
#pragma once

#include <string>
#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

// Appends the file's bytes to `content`, read with the sharing of IntControl 39. Raises 1800
// when the file cannot be opened, 1801 when a read fails and `memory_error` when the bytes do
// not fit in memory.
bool read_file_contents(InterpreterState& st, std::u16string_view path, std::string& content,
                        int memory_error);

}  // namespace tav
