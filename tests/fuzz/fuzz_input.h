// One fuzz input through the whole path a host drives: preparation, tokenizer, evaluator,
// executor, in quiet mode and with a bounded number of lines.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav::fuzz {

// Creates an instance, runs the bytes as a script and shuts the instance down.
void run_input(const std::uint8_t* data, std::size_t size);

}  // namespace tav::fuzz
