// ParseData: splits a parameter text into param1..paramN and their count param0, as Call and
// hosts hand parameters to a script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreter_state.h"

namespace tav {

// Words at blanks; a word that begins with a quote (", ' or `) runs to the matching quote.
std::vector<std::string> split_parameter_words(std::string_view text);
std::vector<std::u16string> split_parameter_words(std::u16string_view text);

// Replaces the old param1..paramN of the current frame; returns the count (-1 when a variable
// could not be made; the error is set).
int parse_data(InterpreterState& st, std::string_view text);
int parse_data(InterpreterState& st, std::u16string_view text);

}  // namespace tav
