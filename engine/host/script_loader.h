// Loading a script file for Call: read, decode, convert, normalise, expand, then run it
// scrambled in the current instance.
#pragma once

#include <string>
#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrScriptNotFound = 102;
inline constexpr int kErrScriptAlloc = 203;
inline constexpr int kErrScriptLock = 204;
inline constexpr int kErrScriptRead = 206;
inline constexpr int kErrUnicodeScript = 215;

// Prepares the file's text (clear text in `text`; the caller scrambles or wipes it). Failures
// are reported as fatal errors; returns false then.
bool load_script_file(InterpreterState& st, std::string_view path, std::string& text);

// Loads, scrambles and runs a script file; the run's completion value, or 0 when it could not be
// loaded.
int call_script_file(InterpreterState& st, std::string_view path);

// Prepares text the way ProcessDaBatBuffer and Call share: UTF-16 conversion (`limit` bounds the
// converted size), line ends, #include expansion naming `including_file`. Reports failures
// (as fatal errors, except a failed UTF-16 conversion, reported by the caller) and returns 0;
// else 1.
enum class PrepareResult { kOk, kUnicodeFailed, kIncludeFailed };
PrepareResult prepare_script_text(InterpreterState& st, std::string& text, std::size_t limit,
                                  std::string_view including_file);

}  // namespace tav
