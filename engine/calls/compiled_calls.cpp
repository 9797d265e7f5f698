// Calls of user-defined functions from compiled lines: what may be compiled, the call itself,
// and what a line that has called keeps until it ends.
#include "engine/calls/compiled_calls.h"

#include "engine/calls/function_calls.h"
#include "engine/calls/user_functions.h"
#include "engine/run/keyword_table.h"
#include "engine/run/tokenizer.h"
#include "engine/values/conversions.h"
#include "platform/text_codepage.h"

namespace tav {

bool calls_compilable(const InterpreterState& st, const CompiledLine& line) {
  if (line.form != compiled::kAssignment && line.form != compiled::kReturn) return false;
  for (const CompiledStep& s : line.steps) {
    if (s.code != compiled::kCallUser) continue;
    if (s.ref >= st.user_functions.size()) return false;
    const UserFunction& f = st.user_functions[s.ref];
    if (f.subroutine || !f.body || static_cast<int>(f.parameters.size()) != s.integer)
      return false;
  }
  return true;
}

CallScope::CallScope(InterpreterState& st)
    : st_(st), line_(st.tok.line), memo_(st.tok.memo), generation_(st.names_generation) {}

CallScope::~CallScope() {
  for (int i = 0; live_ != 0; ++i, live_ >>= 1)
    if (live_ & 1) free_value(st_, held_[i]);
  if (committed_) {
    // The calls read other lines; the line is back as it was before its first token.
    set_line(st_, line_);
    st_.tok.memo = memo_;
  }
}

bool CallScope::call(int number, const Value* args, int argc, Value& result) {
  committed_ = true;
  // The result is written only when the call succeeds: the caller reads it only then.
  return call_user_function(st_, number, args, argc, result, false);
}

int CallScope::hold(const Value& v) {
  int i = 0;
  while (live_ & (1u << i)) ++i;
  held_[i] = v;
  live_ |= 1u << i;
  return i;
}

Value CallScope::take(int index) {
  live_ &= ~(1u << index);
  return held_[index];
}

int run_compiled_single_if(InterpreterState& st, const LineMemo& memo, CompiledLine& line) {
  if (!line.then_follows || line.then_pending || !line.then_part || !fast_paths(st) ||
      memo.generation != st.names_generation || memo.tokens.empty())
    return compiled::kGaveUp;
  // The long way replays the If keyword and reads the condition through this same form: it
  // does so only when the keyword is where the form says it ends.
  const MemoToken& word = memo.tokens.front();
  if (word.type != token::kEntry || word.is_operator || word.index != kw::kIf ||
      word.start != st.tok.cursor || word.start != line.keyword_start || word.end != line.after)
    return compiled::kGaveUp;
  return run_compiled_single_if_parts(st, line);
}

bool name_now_calls(InterpreterState& st, const char* name) {
  auto named = [&](const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& n = names[i];
      std::size_t k = 0;
      while (k < n.size() && name[k] != '\0' && platform::ansi_to_lower(name[k]) == n[k]) ++k;
      if (k == n.size() && name[k] == '\0') return static_cast<int>(i);
    }
    return -1;
  };
  if (int f = named(st.user_function_names); f >= 0) {
    function_name_alone(st, kUserFunctionBase + f, st.user_function_names[f]);
    return true;
  }
  if (int f = named(st.extender_function_names); f >= 0) {
    function_name_alone(st, kExtenderFunctionBase + f, st.extender_function_names[f]);
    return true;
  }
  return false;
}

}  // namespace tav
