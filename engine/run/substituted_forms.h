// The remembered forms of a line that `%` substitution changes: each text the line has been
// substituted to keeps a memo of its own (its tokens, its compiled form), so that a line that
// substitutes to the same text pass after pass is read and compiled once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"

namespace tav {

// Texts remembered per line; a line that substitutes to ever new texts keeps the first ones
// and reads the others the long way.
inline constexpr std::size_t kMaxSubstitutedForms = 8;

struct SubstitutedForm {
  std::string text;
  LineMemo memo;
};

struct SubstitutedForms {
  // The slots the line's %name%s were found in (see substitute_line).
  std::vector<std::uint16_t> slots;
  // Held by pointer: a memo stays where it is while others are added.
  std::vector<std::unique_ptr<SubstitutedForm>> forms;
};

// Where the slots of the %name%s of the memo's line are kept; null without a memo (or with
// the fast paths off).
std::vector<std::uint16_t>* substitution_slots(InterpreterState& st, LineMemo* line);

// The memo of `line` substituted to `text`, made the first time; null when the line keeps
// as many texts as it may (or the fast paths are off).
LineMemo* substituted_memo(InterpreterState& st, LineMemo& line, const std::string& text);

}  // namespace tav
