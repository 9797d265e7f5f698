// Planned substitution: a line read once into its pieces, its %name%s written from their slots.
#include "engine/run/substitution_plan.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/run/tokenizer.h"
#include "engine/values/conversions.h"
#include "engine/values/string_heap.h"
#include "engine/values/variable_table.h"

namespace tav {

const char* control_name_text(const std::string& name) {
  if (name == "@crlf") return "\r\n";
  if (name == "@tab") return "\t";
  if (name == "@cr") return "\r";
  if (name == "@lf") return "\n";
  return nullptr;
}

namespace {

// Reads `line` into the plan the way substitution reads it. False when a '%' starts anything
// but %% or a %name% of at most 30 name characters closed by '%' (a subscript, an unclosed or
// empty name): such a line keeps the long way, which reports what it must.
bool read_plan(SubstitutionPlan& plan, const std::string& line) {
  plan.source = line;
  plan.names.clear();
  std::string text;
  bool any = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      text += line[i];
      continue;
    }
    any = true;
    if (i + 1 < line.size() && line[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && is_name_char(line[j])) ++j;
    std::size_t length = j - i - 1;
    if (length == 0 || length > static_cast<std::size_t>(kMaxNameLength) || j >= line.size() ||
        line[j] != '%')
      return false;
    std::string name = line.substr(i + 1, length);
    for (char& ch : name)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    if (const char* control = control_name_text(name)) {
      text += control;
    } else {
      plan.names.push_back(PlannedName{std::move(text), std::move(name)});
      text.clear();
    }
    i = j;
  }
  plan.after = std::move(text);
  return any;
}

// The substituted line as it is built, at most a line's length.
class LineBuffer {
 public:
  bool add(const char* text, std::size_t n) {
    if (n > kMaxLineLength - size_) return false;
    char* to = bytes_ + size_;
    // Pieces are mostly a few bytes: two overlapping fixed-size copies cover them.
    if (n >= 8 && n <= 16) {
      std::memcpy(to, text, 8);
      std::memcpy(to + n - 8, text + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, text, 4);
      std::memcpy(to + n - 4, text + n - 4, 4);
    } else if (n > 0 && n < 4) {
      to[0] = text[0];
      to[n / 2] = text[n / 2];
      to[n - 1] = text[n - 1];
    } else if (n != 0) {
      std::memcpy(to, text, n);
    }
    size_ += n;
    return true;
  }
  bool add(std::string_view text) { return add(text.data(), text.size()); }
  void copy_to(std::string& out) const { out.assign(bytes_, size_); }

 private:
  char bytes_[kMaxLineLength];
  std::size_t size_ = 0;
};

// Adds the text %name% stands for; false when the long way must write it (an array's name,
// or a text that does not fit the line).
bool add_variable(InterpreterState& st, PlannedName& p, LineBuffer& out) {
  NameText plain;
  switch (planned_name_text(st, p, plain)) {
    case kNameText: return out.add(plain.data, plain.size);
    case kNameLongWay: return false;
    default: break;
  }
  // UTF-16 texts, floats and the rest: the conversion every value's text goes through.
  std::string text;
  value_as_text(st, read_var(st, p.slot), text);
  return out.add(text);
}

}  // namespace

const VarRecord* planned_record_found(InterpreterState& st, PlannedName& p) {
  std::uint16_t slot = lookup_var(st, p.name);
  if (slot == kNoSlot) return nullptr;
  p.slot = slot;
  p.stamp = st.var_stamp;
  return &st.vars[slot];
}

int planned_name_text(InterpreterState& st, PlannedName& p, NameText& text) {
  const VarRecord* found = planned_record(st, p);
  text.size = 0;
  if (!found) return kNameText;  // no such variable: it stands for nothing
  const VarRecord& r = *found;
  if (r.kind & kind::kArray) return kNameLongWay;
  if (!is_defined_kind(r.kind)) return kNameText;
  if (r.kind & kind::kString) {
    std::string_view heap = heap_text(st, r.text);
    text.data = heap.data();
    text.size = heap.size();
    return kNameText;
  }
  if ((r.kind & (kind::kUnicode | kind::kInt)) == kind::kInt) {
    // The decimal text of an integer, as every integer's text is written.
    std::to_chars_result end = std::to_chars(text.digits, text.digits + sizeof text.digits, r.integer);
    text.data = text.digits;
    text.size = static_cast<std::size_t>(end.ptr - text.digits);
    return kNameText;
  }
  return kNameConverted;
}

bool plan_covers_line(InterpreterState& st, SubstitutionPlan& plan, const std::string& line) {
  if (plan.state == 0) {
    plan.state = read_plan(plan, line) ? 1 : 2;
    plan.kept_line_read = plan.kept_line && *plan.kept_line == plan.source;
  }
  if (plan.state != 1 || !st.vars) return false;
  return (&line == plan.kept_line && plan.kept_line_read) || line == plan.source;
}

bool substitute_planned(InterpreterState& st, SubstitutionPlan& plan, const std::string& line,
                        std::string& out) {
  if (!plan_covers(st, plan, line)) return false;
  LineBuffer built;
  for (PlannedName& p : plan.names)
    if (!built.add(p.before) || !add_variable(st, p, built)) return false;
  if (!built.add(plan.after)) return false;
  built.copy_to(out);
  return true;
}

}  // namespace tav
