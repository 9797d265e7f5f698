// Conversions between the representations of a Value. Each keeps the source representation and
// adds the new one to the kind, or fails (with its numbered error set where it has one) without
// changing the value.
#pragma once

#include <string>
#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kErrFloatOverflow = 1342;
inline constexpr int kErrToUnicode = 3820;
// Floats convert to integers only inside this bound.
inline constexpr double kIntFromFloatLimit = 2147483645.0;

// Parses a STRING as an integer: leading spaces, any number of '+'/'-' signs (the first one
// counts), one or more digits, nothing after; accumulated in 32 bits with wrap-around.
bool parse_integer_text(std::string_view text, std::int32_t& out);
// Parses a complete C floating-point literal (no 'd'/'D' allowed). `overflow` tells a value too
// large for a double.
bool parse_float_text(std::string_view text, double& out, bool& overflow);

// To INT. `allow_rounding` lets a FLOAT be rounded half away from zero.
bool to_integer(InterpreterState& st, Value& v, bool allow_rounding);
// To FLOAT; 1342 when a text overflows.
bool to_float(InterpreterState& st, Value& v);
// To STRING (ANSI) in the heap; 3096 when memory runs out, 1599 for a NaN.
bool to_ansi(InterpreterState& st, Value& v);
// To UNICODE (UTF-16) in the heap; the caller reports a failure as 3820.
bool to_unicode(InterpreterState& st, Value& v);

// The text of a value as a host or a dump shows it, without changing the value.
// False when the value has no text form.
bool value_as_text(InterpreterState& st, const Value& v, std::string& out);

// Drops the ANSI text of a value that also holds a number (the STRING bit goes with it).
void free_value_text(InterpreterState& st, Value& v);

// Releases the heap strings of a value and clears it to "nothing".
void free_value_payload(InterpreterState& st, Value& v);
// Most values freed are numbers, which own nothing: those are cleared without a call.
inline void free_value(InterpreterState& st, Value& v) {
  if (v.text == 0 && v.wtext == 0) {
    v = empty_value();
    return;
  }
  free_value_payload(st, v);
}

}  // namespace tav
