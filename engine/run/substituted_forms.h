// The remembered forms of a line that `%` substitution changes: each text the line has been
// substituted to keeps a memo of its own (its tokens, its compiled form), so that a line that
// substitutes to the same text pass after pass is read and compiled once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"
#include "engine/run/substitution_plan.h"

namespace tav {

// Texts remembered per line; a line that substitutes to ever new texts keeps the first ones
// and reads the others the long way.
inline constexpr std::size_t kMaxSubstitutedForms = 8;

// What a line's %name%s stood for, as one form's text is told from another's by them: for each
// name an integer (a mark byte and its four bytes) or a text (a byte of its length and its
// bytes), the rest zero.
struct ValuesKey {
  static constexpr std::size_t kBytes = 64;
  std::uint64_t words[kBytes / 8] = {};
  std::uint32_t size = 0;
};

struct SubstitutedForm {
  std::string text;
  LineMemo memo;
  // The texts its %name%s stood for when it was made (each after a byte of its length), when
  // none needed a conversion: the same texts give this text again.
  bool has_values = false;
  ValuesKey values;
};

// A text's length and two words of the bytes after the line's unchanging start: equal keys
// mean equal texts when those bytes are 16 or fewer (see substituted_forms.cpp).
struct FormKey {
  std::size_t size = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

struct SubstitutedForms {
  // The line's pieces and the slots its %name%s were found in (see substitute_line).
  SubstitutionPlan plan;
  std::vector<std::uint16_t> slots;
  // Held by pointer: a memo stays where it is while others are added.
  std::vector<std::unique_ptr<SubstitutedForm>> forms;
  // Beside each form, the key of its bytes after the line's unchanging start, compared first.
  std::vector<FormKey> keys;
  // How many leading bytes every text of the line has in common with the line itself: all
  // before its first '%'.
  std::size_t same_prefix = 0;
  // Between substituting the line and finding its memo: the form whose text was taken by its
  // values (-1: none), or the values a built text was made from, kept for its form.
  int taken = -1;
  bool built_plain = false;
  ValuesKey built_values;
  // Between known_form missing and substitute_remembered: the key known_form made, so that
  // the names are not read twice (`ready_plain`: they needed no conversion).
  bool key_ready = false;
  bool ready_plain = false;
};

// The line substituted into `out` from what it keeps: the text of a form made before from the
// same texts of its %name%s (the plan's pieces do not change), else the text the plan builds.
// False, as substitute_planned, when the long way must substitute it.
bool substitute_remembered(InterpreterState& st, SubstitutedForms& s, const std::string& line,
                           std::string& out);

// The form made before from the same texts of the line's %name%s, found without building or
// copying its text; null when there is none (substitute_remembered must then be called next:
// it takes up the values read here).
const SubstitutedForm* known_form(InterpreterState& st, SubstitutedForms& s, const std::string& line);

// What substitution keeps of the memo's line for its next passes; null without a memo (or with
// the fast paths off).
SubstitutedForms* line_substitutions(InterpreterState& st, LineMemo* line);

// The memo of `line` substituted to `text`, made the first time; null when the line keeps
// as many texts as it may (or the fast paths are off). `text` must be what substituting the
// memo's own line gave: texts are told apart only after the part before the line's first '%'.
LineMemo* substituted_memo(InterpreterState& st, LineMemo& line, const std::string& text);

}  // namespace tav
