// %name% substitution, applied to each script line before it is tokenized.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrSubstitutionNameTooLong = 3047;
inline constexpr int kErrSubstitutionUnclosed = 3048;
inline constexpr int kErrSubstitutionTooLong = 3101;

struct SubstitutedForms;

// Replaces %%, %name% and %name[subscripts]% in `line`. Returns 0, or the error number (also
// set as the current error). `substituted` tells whether anything was replaced. `remembered`,
// when given, is what the line keeps from its earlier passes: the plan of its pieces, tried
// first, and the slot each %name% was found in (checked to hold that name in the current
// frame, so that a stale one only costs the look-up). `out` is written only on success.
int substitute_line(InterpreterState& st, const std::string& line, std::string& out,
                    bool& substituted, SubstitutedForms* remembered = nullptr);

}  // namespace tav
