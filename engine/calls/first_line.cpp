// A function's leading lines without a script run: what the run loop does for kept lines that
// hold a compiled statement, from the statement to the checks after the line.
#include "engine/calls/first_line.h"

#include "engine/calls/compiled_calls.h"
#include "engine/run/compiled_lines.h"
#include "engine/run/keyword_table.h"
#include "engine/run/script_text.h"

namespace tav {
namespace {

// A compiled statement that runs nothing of the script's: no call of a function or a built-in.
bool quiet(const CompiledLine& c) {
  return !c.calls && !c.builtin_calls;
}

[[gnu::always_inline]] inline bool is_comment(const LineMemo& m) {
  return !m.line_error && (m.line.c_str()[0] == ';' || m.line.empty());
}

// A kept line that is no comment and that the run hands to its compiled form when it has one:
// no definition, label or over-long line, nothing to substitute, compiled under the current
// function names.
[[gnu::always_inline]] inline bool compiled_line(const InterpreterState& st, const LineMemo& m) {
  const char first = m.line.c_str()[0];
  return m.compiled && m.compiled_generation == st.names_generation && !m.line_error &&
         !m.has_percent && first != '#' && first != ':' && m.line.size() <= kMaxLineLength;
}

// The line's Return or assignment, as the run runs it compiled. It may call user-defined
// functions (they run in runs of their own), but no built-in: some look at the current run.
CompiledLine* statement_of(const LineMemo& m) {
  CompiledLine* c = m.compiled.get();
  bool statement = c->form == compiled::kReturn || c->form == compiled::kAssignment;
  return statement && !c->builtin_calls ? c : nullptr;
}

// The line's single-line If, when the run takes it from its memo as one (the word If first, and
// its condition compiled up to Then) and neither part calls anything.
CompiledLine* single_if_of(const InterpreterState& st, const LineMemo& m) {
  if (m.tokens.empty() || m.generation != st.names_generation) return nullptr;
  const MemoToken& word = m.tokens.front();
  if (word.start != 0 || word.type != token::kEntry || word.is_operator || word.index != kw::kIf ||
      (m.tokens.size() == 1 && blank_from(m.line, word.end)))
    return nullptr;
  CompiledLine* c = m.compiled.get();
  if (c->form != compiled::kCondition || !c->then_part || c->keyword_start != 0 ||
      c->after != word.end)
    return nullptr;
  return quiet(*c) && quiet(*c->then_part) ? c : nullptr;
}

// The kept line at `offset`, found from the line before it as the run finds it; null when the
// line is not kept.
[[gnu::always_inline]] inline LineMemo* kept_line(LineMemos& memos, LineMemo* previous, std::uint32_t offset) {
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

// The body's line at offset 0, kept with the lines once found.
LineMemo* first_kept_line(LineMemos& memos) {
  LineMemo* m = memos.lines.first_line;
  if (!m) {
    auto found = memos.lines.find(0);
    if (found != memos.lines.end()) m = memos.lines.first_line = &found->second;
  }
  return m && m->has_line ? m : nullptr;
}

// Calls within the lines may run the body again: while these lines are read, its remembered
// lines are not the only reader's to forget.
class Reading {
 public:
  explicit Reading(LineMemos& memos) : memos_(memos) { ++memos_.runs; }
  ~Reading() { --memos_.runs; }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

 private:
  LineMemos& memos_;
};

}  // namespace

int run_leading_lines(InterpreterState& st, LineMemos& memos, RunTakeover& from) {
  // A cancel the run would notice after a line is left to the run.
  if (!fast_paths(st) || st.cancel_requested) return first_line::kNotRun;
  const std::int64_t budget = st.line_budget;
  // Comment lines (the markers of where a body's lines come from among them) come first.
  std::uint32_t at = 0;
  LineMemo* m = first_kept_line(memos);
  for (; m && is_comment(*m); m = kept_line(memos, m, at)) {
    end_of_line_checks(st);
    if (st.cancel_requested) {
      st.line_budget = budget;  // the run counts these lines again
      return first_line::kNotRun;
    }
    at = m->next_line;
  }
  if (!m || st.line_budget == 0 || !compiled_line(st, *m)) {
    st.line_budget = budget;
    return first_line::kNotRun;
  }
  from.run_id = st.next_run_id++;  // the run the lines stand for draws its number first
  Reading reading(memos);
  LineMemo* last = nullptr;  // the last line that ran with the checks after it
  std::uint32_t last_at = 0;
  const std::string* shown = nullptr;  // the last statement that ran
  for (;;) {
    CompiledLine* c = statement_of(*m);
    CompiledLine* condition = c ? nullptr : single_if_of(st, *m);
    if (!c && !condition) break;
    st.error = 0;
    if (!st.assignment_target.empty()) st.assignment_target.clear();
    int r = condition ? run_compiled_single_if_parts(st, *condition) : run_compiled_statement(st, *c);
    if (r == compiled::kGaveUp && !st.error) break;  // the run reads the line its own way
    if (c && !st.error) st.single_if = -1;
    shown = &m->line;
    if (st.error || (r != compiled::kDone && r != compiled::kReturned)) {
      // The error machinery of the run ends the line (it has run: it is not run again).
      from = RunTakeover{m, at, shown, from.run_id, true, r};
      return first_line::kTakeOver;
    }
    if (r == compiled::kReturned) return first_line::kReturned;
    for (;;) {
      const std::int64_t before = st.line_budget;
      end_of_line_checks(st);
      if (st.cancel_requested) {
        // The run makes the checks after this line again and cancels at it, as it would have:
        // the request stays pending for it, and the line is charged once.
        st.line_budget = before;
        from = RunTakeover{m, at, shown, from.run_id, true, compiled::kDone};
        return first_line::kTakeOver;
      }
      last = m;
      last_at = at;
      at = m->next_line;
      m = kept_line(memos, m, at);
      if (!m || !is_comment(*m)) break;
    }
    if (!m || !compiled_line(st, *m)) break;
  }
  if (!shown) {
    // Nothing but comment lines ran: the run starts again from the first line.
    --st.next_run_id;
    st.line_budget = budget;
    return first_line::kNotRun;
  }
  from = RunTakeover{last, last_at, shown, from.run_id, false, 0};
  return first_line::kTakeOver;
}

}  // namespace tav
