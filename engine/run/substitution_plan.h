// A remembered line's `%` substitution read once into literal pieces and plain variable names,
// so that the next passes build the substituted text from them without reading the line again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interpreter_state.h"
#include "engine/values/variable_table.h"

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

// Whether the plan covers `line`, read from it the first time: the line it was read from, with
// nothing in it that only the long way writes, and a variable table to read.
bool plan_covers_line(InterpreterState& st, SubstitutionPlan& plan, const std::string& line);
inline bool plan_covers(InterpreterState& st, SubstitutionPlan& plan, const std::string& line) {
  if (plan.state == 1 && st.vars && &line == plan.kept_line && plan.kept_line_read) return true;
  return plan_covers_line(st, plan, line);
}

// The record of a planned %name%'s variable in the current frame (null: no such variable),
// its slot trusted while the table's slot stamp is the one it was found under.
const VarRecord* planned_record_found(InterpreterState& st, PlannedName& p);
inline const VarRecord* planned_record(InterpreterState& st, PlannedName& p) {
  if (slot_stamp_holds(st, p.stamp, p.slot)) return &st.vars[p.slot];
  return planned_record_found(st, p);
}

// The text a planned %name% stands for now when it needs no conversion: a heap text, an
// integer's digits (held in `digits`), or nothing.
struct NameText {
  const char* data = nullptr;
  std::size_t size = 0;
  char digits[12];
};
enum : int { kNameText, kNameConverted, kNameLongWay };
// kNameText with `text` filled (also for no such variable, or one without a value);
// kNameConverted for a value whose text needs the general conversion (UTF-16, floats and the
// rest); kNameLongWay for an array's name. The slot is found and remembered as for substitution.
int planned_name_text(InterpreterState& st, PlannedName& p, NameText& text);

// The substituted text of `line` into `out` from the plan, read from the line the first time.
// False, with nothing changed but `out` and remembered slots, whenever the line is not one the
// plan covers, a name is an array's or the text would be too long: the caller then substitutes
// the long way, which reads the values again and reports what it always reported.
bool substitute_planned(InterpreterState& st, SubstitutionPlan& plan, const std::string& line,
                        std::string& out);

}  // namespace tav
