// A remembered line's `%` substitution read once into literal pieces and plain variable names,
// so that the next passes build the substituted text from them without reading the line again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"

namespace tav {

// A %name% of a plain variable, with the text that comes before it on the line (%% and the
// control-character names already replaced there). The slot is trusted while the table's slot
// stamp is the one it was found under.
struct PlannedName {
  std::string before;
  std::string name;  // lower-cased, as looked up
  std::uint16_t slot = kNoSlot;
  std::uint64_t stamp = 0;
};

struct SubstitutionPlan {
  // 0 not read yet, 1 read, 2 the line always takes the long way (subscripts, errors).
  std::uint8_t state = 0;
  std::string source;  // the line the plan was read from
  // The kept text of the line's memo, which never changes once kept: when it is the line
  // given and held the same text as `source` when the plan was read, the texts are not
  // compared again.
  const std::string* kept_line = nullptr;
  bool kept_line_read = false;
  std::vector<PlannedName> names;
  std::string after;  // the text after the last %name%
};

// What %@crlf%, %@tab%, %@cr% and %@lf% stand for (the name lower-cased); null for any other.
const char* control_name_text(const std::string& name);

// The substituted text of `line` into `out` from the plan, read from the line the first time.
// False, with nothing changed but `out` and remembered slots, whenever the line is not one the
// plan covers, a name is an array's or the text would be too long: the caller then substitutes
// the long way, which reads the values again and reports what it always reported.
bool substitute_planned(InterpreterState& st, SubstitutionPlan& plan, const std::string& line,
                        std::string& out);

}  // namespace tav
