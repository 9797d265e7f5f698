// One fuzz input through the whole path a host drives: preparation, tokenizer, evaluator,
// executor, in quiet mode and with a bounded number of lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tav::fuzz {

// Points the settings the engine writes (error records) at a folder of this process's own, in
// memory where the system has such a folder, and removes it when the process ends.
void use_scratch_settings();

// Creates an instance, runs the bytes as a script and shuts the instance down.
void run_input(const std::uint8_t* data, std::size_t size);

// What a host can see after a run.
struct Outcome {
  bool ran = false;            // the instance could be set up at all
  std::int32_t processed = 0;  // ProcessDaBatBuffer's result
  std::int32_t final_error = 0;
  std::int32_t completion = 0;
  std::string error_location;  // DLLServices "error location": file, line, text, number
  std::string variables;       // slot by slot: slot, name, kind, type name, value as --vars shows it
  std::string boxes;           // the quiet-mode log, the time of each box left out
  std::string last_box;        // caption and text of the last box quiet mode kept back
  // In all of these texts, a variable pointer's table handle and tick are masked.
};

// Runs the bytes in a fresh instance created with or without TAV_PLAIN_LINES=1 (the
// environment is left without it afterwards). A script path, when given, is the main script's
// path: includes are found beside it.
Outcome run_observed(const std::uint8_t* data, std::size_t size, bool plain_lines,
                     const char* script_path = nullptr);

// Runs the bytes with the fast paths and then on the plain path; "" when the two outcomes
// agree, otherwise a description of both.
std::string compare_fast_and_plain(const std::uint8_t* data, std::size_t size,
                                   const char* script_path = nullptr);

}  // namespace tav::fuzz
