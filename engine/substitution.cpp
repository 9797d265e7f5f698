// %name% substitution: variables, array elements and the four control-character names.
#include "engine/substitution.h"

#include "engine/conversions.h"
#include "engine/errors.h"
#include "engine/evaluator.h"
#include "engine/tokenizer.h"
#include "engine/variable_table.h"

namespace tav {
namespace {

// The text that %name% stands for; "" for anything that is not a variable with text.
std::string variable_text(InterpreterState& st, const std::string& name) {
  if (name == "@crlf") return "\r\n";
  if (name == "@tab") return "\t";
  if (name == "@cr") return "\r";
  if (name == "@lf") return "\n";
  std::uint16_t slot = lookup_var(st, name);
  if (slot == kNoSlot) return {};
  const VarRecord& r = st.vars[slot];
  if (r.kind & kind::kArray) return "<array>";
  std::string text;
  if (is_defined_kind(r.kind)) value_as_text(st, read_var(st, slot), text);
  return text;
}

// The text of name[subscripts], evaluated like an expression; the tokenizer's state is saved
// around it since the line being substituted is not tokenized yet.
std::string element_text(InterpreterState& st, const std::string& expression) {
  TokenState saved = st.tok;
  std::string line = expression;
  set_line(st, line.c_str());
  get_token(st);
  Value v = empty_value();
  std::string text;
  if (!st.error) ProcessSubExpression(st, v, false, false);
  if (!st.error) value_as_text(st, v, text);
  free_value(st, v);
  st.tok = saved;
  return text;
}

int fail(InterpreterState& st, int error) {
  set_error(st, error);
  return error;
}

}  // namespace

int substitute_line(InterpreterState& st, const std::string& line, std::string& out,
                    bool& substituted) {
  substituted = false;
  if (line.find('%') == std::string::npos) {
    // Most lines have nothing to substitute.
    out = line;
    if (out.size() > kMaxLineLength) return fail(st, kErrSubstitutionTooLong);
    return 0;
  }
  out.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out += '%';
      ++i;
      substituted = true;
      continue;
    }
    std::size_t j = i + 1;
    while (j < line.size() && is_name_char(line[j])) ++j;
    std::string name = line.substr(i + 1, j - i - 1);
    if (name.size() > kMaxNameLength) return fail(st, kErrSubstitutionNameTooLong);
    std::string replacement;
    if (j < line.size() && line[j] == '[' && !name.empty()) {
      std::size_t close = line.find(']', j);
      if (close == std::string::npos || close + 1 >= line.size() || line[close + 1] != '%')
        return fail(st, kErrSubstitutionUnclosed);
      replacement = element_text(st, line.substr(i + 1, close - i));
      if (st.error) return st.error;
      j = close + 1;
    } else {
      if (j >= line.size() || line[j] != '%') return fail(st, kErrSubstitutionUnclosed);
      std::string lower;
      for (char ch : name) lower += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
      replacement = variable_text(st, lower);
    }
    out += replacement;
    substituted = true;
    i = j;  // the closing '%'
  }
  if (out.size() > kMaxLineLength) return fail(st, kErrSubstitutionTooLong);
  return 0;
}

}  // namespace tav
