// %name% substitution: variables, array elements and the four control-character names.
#include "engine/run/substitution.h"

#include <algorithm>
#include <string_view>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/run/substituted_forms.h"
#include "engine/run/substitution_plan.h"
#include "engine/values/string_heap.h"
#include "engine/run/tokenizer.h"
#include "engine/values/variable_table.h"

namespace tav {
namespace {

// The fewest characters a value's text can have, known without converting it: a UTF-16 text
// gives at least one byte for every two code units, a number only a few characters.
std::size_t least_text_length(const InterpreterState& st, const Value& v) {
  if (v.kind & kind::kArray) return 0;
  if (v.kind & kind::kString) return heap_text(st, v.text).size();
  if (v.kind & kind::kUnicode) return heap_wtext(st, v.wtext).size() / 2;
  return 0;
}

// The value's text into `text`; false, with nothing copied, when that text is certainly longer
// than `room`, so that a huge value costs nothing before the line is found too long.
bool text_within(InterpreterState& st, const Value& v, std::size_t room, std::string& text) {
  if (least_text_length(st, v) > room) return false;
  value_as_text(st, v, text);
  return true;
}

// The slot of the variable `name` names in the current frame: the one remembered as the n-th
// name's when it still holds that name, else the one the look-up finds (then remembered).
std::uint16_t variable_slot(InterpreterState& st, const std::string& name,
                            std::vector<std::uint16_t>* slots, std::size_t n) {
  char key[32];
  if (slots && n < slots->size() && normalize_var_name(name, key) &&
      slot_holds_name(st, (*slots)[n], key))
    return (*slots)[n];
  std::uint16_t slot = lookup_var(st, name);
  if (slots && slot != kNoSlot) {
    if (slots->size() <= n) slots->resize(n + 1, kNoSlot);
    (*slots)[n] = slot;
  }
  return slot;
}

// The text that %name% stands for; "" for anything that is not a variable with text.
bool variable_text(InterpreterState& st, const std::string& name, std::size_t room,
                   std::string& text, std::vector<std::uint16_t>* slots, std::size_t n) {
  if (const char* control = control_name_text(name)) {
    text = control;
  } else if (std::uint16_t slot = variable_slot(st, name, slots, n); slot != kNoSlot) {
    const VarRecord& r = st.vars[slot];
    if (r.kind & kind::kArray) {
      text = "<array>";
    } else if (is_defined_kind(r.kind)) {
      return text_within(st, read_var(st, slot), room, text);
    }
  }
  return true;
}

// The text of name[subscripts], evaluated like an expression; the tokenizer's state is saved
// around it since the line being substituted is not tokenized yet.
bool element_text(InterpreterState& st, const std::string& expression, std::size_t room,
                  std::string& text) {
  TokenState saved = st.tok;
  std::string line = expression;
  set_line(st, line.c_str());
  get_token(st);
  Value v = empty_value();
  bool fits = true;
  if (!st.error) ProcessSubExpression(st, v, false, false);
  if (!st.error) fits = text_within(st, v, room, text);
  free_value(st, v);
  st.tok = saved;
  return fits;
}

// The line being built. Once it is too long nothing more is added, but the rest of the line is
// still read: an error found there is the one reported.
class Result {
 public:
  explicit Result(std::string& out) : out_(out) { out_.clear(); }
  std::size_t room() const { return too_long_ ? 0 : kMaxLineLength - out_.size(); }
  bool too_long() const { return too_long_; }
  void add(std::string_view piece) {
    if (piece.size() > room()) {
      too_long_ = true;
      return;
    }
    out_ += piece;
  }
  void overflow() { too_long_ = true; }

 private:
  std::string& out_;
  bool too_long_ = false;
};

int fail(InterpreterState& st, int error) {
  set_error(st, error);
  return error;
}

// The line read piece by piece, as every line is substituted the first time.
[[gnu::noinline]] int substitute_read(InterpreterState& st, const std::string& line,
                                      std::string& out, bool& substituted,
                                      SubstitutedForms* remembered) {
  if (line.find('%') == std::string::npos) {
    // Most lines have nothing to substitute.
    if (line.size() > kMaxLineLength) return fail(st, kErrSubstitutionTooLong);
    out = line;
    return 0;
  }
  std::vector<std::uint16_t>* slots = remembered ? &remembered->slots : nullptr;
  // Built aside: `out` may be the current line, which stays what errors show until the new
  // one is complete.
  std::string built;
  Result result(built);
  std::size_t names = 0;  // the %name%s read so far
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      std::size_t next = std::min(line.find('%', i), line.size());
      result.add(std::string_view(line).substr(i, next - i));
      i = next - 1;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      result.add("%");
      ++i;
      substituted = true;
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && is_name_char(line[j])) ++j;
    std::string name = line.substr(i + 1, j - i - 1);
    if (name.size() > kMaxNameLength) return fail(st, kErrSubstitutionNameTooLong);
    std::string replacement;
    bool fits = true;
    if (j < line.size() && line[j] == '[' && !name.empty()) {
      std::size_t close = line.find(']', j);
      if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '%')
        return fail(st, kErrSubstitutionUnclosed);
      fits = element_text(st, line.substr(i + 1, close - i), result.room(), replacement);
      if (st.error) return st.error;
      j = close + 1;
    } else {
      if (j >= line.size() || line[j] != '%') return fail(st, kErrSubstitutionUnclosed);
      std::string lower;
      for (char ch : name) lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
      fits = variable_text(st, lower, result.room(), replacement, slots, names++);
    }
    if (fits) {
      result.add(replacement);
    } else {
      result.overflow();
    }
    substituted = true;
    i = j;  // the closing '%'
  }
  if (result.too_long()) return fail(st, kErrSubstitutionTooLong);
  out = std::move(built);
  return 0;
}

}  // namespace

int substitute_line(InterpreterState& st, const std::string& line, std::string& out,
                    bool& substituted, SubstitutedForms* remembered) {
  substituted = false;
  if (remembered && substitute_remembered(st, *remembered, line, out)) {
    substituted = true;
    return 0;
  }
  return substitute_read(st, line, out, substituted, remembered);
}

}  // namespace tav
