// A function's first line without a script run: what the run loop does for a kept line that
// holds a compiled statement, from the statement to the checks after the line.
#include "engine/calls/first_line.h"

#include "engine/calls/compiled_calls.h"
#include "engine/run/compiled_lines.h"
#include "engine/run/tokenizer.h"
#include "platform/system.h"

namespace tav {
namespace {

// A compiled statement that can raise nothing and run nothing of the script's: no call of a
// function or a built-in.
bool quiet(const CompiledLine& c) {
  return !c.calls && !c.builtin_calls;
}

// The line's compiled form, when the line is one this runner takes.
CompiledLine* runnable(const InterpreterState& st, const LineMemo& m) {
  const std::string& raw = m.line;
  if (!m.has_line || m.line_error || m.has_percent || raw.empty() || raw.size() > kMaxLineLength ||
      raw[0] == ';' || raw[0] == '#' || raw[0] == ':' ||
      m.compiled_generation != st.names_generation || !m.compiled)
    return nullptr;
  CompiledLine* c = m.compiled.get();
  if (c->form == compiled::kCondition) {
    const CompiledLine* then = c->then_part.get();
    bool simple = then && !c->then_pending &&
                  (then->form == compiled::kReturn || then->form == compiled::kAssignment);
    return simple && quiet(*c) && quiet(*then) ? c : nullptr;
  }
  bool simple = c->form == compiled::kReturn || c->form == compiled::kAssignment;
  return simple && quiet(*c) ? c : nullptr;
}

// At most this many comment lines before the first statement are passed here.
constexpr int kMaxLeadingComments = 4;

bool is_comment(const LineMemo& m) {
  return m.has_line && !m.line_error && (m.line.empty() || m.line[0] == ';');
}

// The kept line at `offset`, found from the line before it as the run finds it; null when the
// line is not kept.
LineMemo* kept_line(LineMemos& memos, LineMemo* previous, std::uint32_t offset) {
  LineMemo* m = nullptr;
  if (previous && previous->successor && previous->successor_at == offset) {
    m = previous->successor;
  } else if (previous && previous->other_successor && previous->other_successor_at == offset) {
    m = previous->other_successor;
  } else if (auto found = memos.lines.find(offset); found != memos.lines.end()) {
    m = &found->second;
  }
  return m && m->has_line ? m : nullptr;
}

// What the run does after each line, short of handling a cancel: false when the run would
// cancel now (the request is then pending for it).
bool line_checks(InterpreterState& st) {
  platform::pump_messages();
  if (platform::take_cancel_request()) st.cancel_requested = true;
  if (st.line_budget == 0) return false;
  if (st.line_budget > 0) --st.line_budget;
  return !st.cancel_requested;
}

}  // namespace

int run_first_line(InterpreterState& st, LineMemos& memos, LineMemo*& first) {
  // A cancel the run would notice after a line is left to the run.
  if (!fast_paths(st) || st.cancel_requested) return first_line::kNotRun;
  const std::int64_t budget = st.line_budget;
  // Comment lines (the markers of where a body's lines come from among them) come first.
  LineMemo* m = memos.lines.first_line;
  if (!m) {
    auto found = memos.lines.find(0);
    if (found != memos.lines.end()) m = memos.lines.first_line = &found->second;
  }
  if (m && !m->has_line) m = nullptr;
  for (int k = 0; m && is_comment(*m) && k < kMaxLeadingComments; ++k) {
    if (!line_checks(st)) {
      st.line_budget = budget;  // the run counts these lines again
      return first_line::kNotRun;
    }
    m = kept_line(memos, m, m->next_line);
  }
  CompiledLine* c = m ? runnable(st, *m) : nullptr;
  if (!c || st.line_budget == 0) {
    st.line_budget = budget;
    return first_line::kNotRun;
  }
  const int single_if_before = st.single_if;
  st.error = 0;
  if (!st.assignment_target.empty()) st.assignment_target.clear();
  int r;
  if (c->form == compiled::kCondition) {
    // The run hands a condition line to the tokenizer before its compiled form runs.
    set_line(st, m->line.c_str());
    st.tok.cursor = 0;
    st.tok.memo = m;
    r = run_compiled_single_if(st, *m, *c);
  } else {
    r = run_compiled_statement(st, *c);
    if (r != compiled::kGaveUp && !st.error) st.single_if = -1;
  }
  if (r == compiled::kGaveUp || r == compiled::kFailed || st.error) {
    // Nothing that calls nothing has changed anything when it gives up or fails: the run reads
    // the line again and raises what it raises.
    st.error = 0;
    st.single_if = single_if_before;
    st.line_budget = budget;
    return first_line::kNotRun;
  }
  ++st.next_run_id;  // the run the lines stand for would have drawn its number
  if (r == compiled::kReturned) return first_line::kReturned;
  --st.next_run_id;  // the run that goes on draws it
  // A cancel that comes while the line ran is the run's after its next line.
  line_checks(st);
  first = m;
  return first_line::kGoOn;
}

}  // namespace tav
