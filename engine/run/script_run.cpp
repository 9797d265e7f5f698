// The run of a prepared script: one line at a time from the scrambled buffer, % substitution,
// labels, the statement executor with its structure stack, and the error machinery that runs
// after every statement.
#include "engine/run/script_run.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/values/array_record.h"
#include "engine/run/block_jumps.h"
#include "engine/run/compiled_integers.h"
#include "engine/run/compiled_lines.h"
#include "engine/run/substituted_forms.h"
#include "engine/values/conversions.h"
#include "engine/errors/engine_message_box.h"
#include "engine/errors/error_reporting.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/run/for_bounds.h"
#include "engine/calls/compiled_calls.h"
#include "engine/calls/function_calls.h"
#include "engine/host/include_expansion.h"
#include "engine/run/keyword_table.h"
#include "engine/errors/message_lookup.h"
#include "engine/host/script_preparation.h"
#include "engine/run/script_text.h"
#include "engine/values/string_heap.h"
#include "engine/run/substitution.h"
#include "engine/run/tokenizer.h"
#include "engine/calls/user_functions.h"
#include "engine/values/variable_table.h"
#include "platform/message_box.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr int kResultStop = 0;
constexpr int kResultContinue = 1;
constexpr int kResultReturn = -1;
constexpr int kResultTracked = 2;

// What the run goes on with after a compiled statement that did not give up.
int run_result_of(int compiled_outcome) {
  return compiled_outcome == compiled::kDone       ? kResultContinue
         : compiled_outcome == compiled::kReturned ? kResultReturn
                                                   : kResultStop;
}
constexpr int kErrCancelHandlerNesting = 3618;
constexpr int kErrErrorHandlerNesting = 3619;
constexpr char kCtrlZ = 26;
// The most line texts a body keeps for its next runs (one for each run of it that has ended):
// enough for deep recursion, without holding a text for every level of a very deep one.
constexpr std::size_t kMaxSpareLines = 64;

class ScriptRun final : public LineLocator {
 public:
  // `from`: the body's leading lines have run already; the run starts after them.
  ScriptRun(InterpreterState& st, const ScriptBody& body, LineMemos* memos,
            const RunTakeover* from = nullptr)
      : st_(st), body_(body), tables_(scramble_tables()), text_end_(text_end(body)),
        id_(from ? from->run_id : st.next_run_id++), base_depth_(st.structs.size()),
        memos_(memos ? memos : &own_memos_.emplace()), outer_(st.running_line) {
    st.running_line = this;
    ++memos_->runs;
    // A body run again (a function's) takes the line text an earlier run left, with its room.
    if (memos && !memos->spare_lines.empty() && fast_paths(st)) {
      line_.swap(memos->spare_lines.back());
      memos->spare_lines.pop_back();
      line_.clear();
    }
    if (from) {
      // As the run leaves a kept line it has fetched: current, and the one the next follows.
      pos_ = from->line->next_line;
      fetched_memo_ = from->line;
      fetched_at_ = line_offset_ = from->offset;
      if (from->shown) text_ = from->shown;
    }
  }
  ~ScriptRun() {
    --memos_->runs;
    st_.running_line = outer_;
    if (!own_memos_ && line_.capacity() > std::string().capacity() && fast_paths(st_) &&
        memos_->spare_lines.size() < kMaxSpareLines)
      memos_->spare_lines.push_back(std::move(line_));
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  int run();
  int run_from(const RunTakeover& from);
  const std::string& text() const { return *text_; }
  // Makes `raw` the current line: the kept text itself when it is one (`kept`), else a copy.
  void take_line(const std::string& raw, bool kept) {
    if (kept) {
      text_ = &raw;
    } else {
      line_ = raw;
      text_ = &line_;
    }
  }
  void locate_current_line(ErrorLocation& where) const override {
    locate(line_offset_, where);
    where.text = text();
  }

 private:
  // ---- fetching
  bool fetch(std::string& line, std::size_t& line_offset, const std::string** kept = nullptr);
  std::uint8_t byte_at(std::size_t k) const {
    return unscramble_byte(tables_, body_.data[k], k, body_.key);
  }
  bool next_raw_line(std::string& line);
  // The line after the one fetched last when it is kept and came after it the last time too:
  // what fetch() gives then, without its look-up; null otherwise (fetch() decides).
  [[gnu::always_inline]] const std::string* next_kept_line(std::size_t& line_offset) {
    LineMemo* previous = fetched_memo_;  // set only with the fast paths on
    std::size_t k = pos_;
    if (!previous || k >= text_end_) return nullptr;
    LineMemo* known = previous->successor;
    if (previous->successor_at != k)
      known = previous->other_successor_at == k ? previous->other_successor : nullptr;
    if (!known || !known->has_line) return nullptr;
    pending_line_error_ = known->line_error;
    fetched_memo_ = known;
    fetched_at_ = k;
    line_offset = k;
    pos_ = known->next_line;
    return &known->line;
  }
  LineMemo* new_memo(std::size_t offset, bool between_lines);
  // The text runs up to the body's terminating NUL; a NUL before it is script text that ends
  // its line like LF does, so that no byte of a script can end more than its own line.
  std::size_t text_end(const ScriptBody& body) const {
    if (body.size == 0) return 0;
    return unscramble_byte(tables_, body.data[body.size - 1], body.size - 1, body.key) == 0
               ? body.size - 1
               : body.size;
  }
  static bool ends_line(char c) { return c == '\n' || c == kCtrlZ || c == '\0'; }
  bool find_label(std::string_view name, std::size_t& offset);
  std::uint32_t locate(std::size_t offset, ErrorLocation& where) const;

  // ---- one line
  // Inlined into run(), which reads every line; the tight passes of a loop reach it through
  // other_line.
  [[gnu::always_inline]] int run_line(const std::string& raw, std::size_t line_offset, bool kept,
                                      bool gave_up = false);
  [[gnu::noinline]] int other_line(const std::string& raw, std::size_t line_offset, bool gave_up) {
    return run_line(raw, line_offset, true, gave_up);
  }
  [[gnu::noinline]] void skip_after(std::size_t line_offset) { skip_block(line_offset); }
  int start_definition(const std::string& raw);
  int definition_line(const std::string& raw, std::size_t line_offset);
  int execute_statement(bool try_compiled = true, bool structure_first = false);
  enum { kNotCompiled, kCompiledRan, kCompiledGaveUp };
  [[gnu::always_inline]] int run_compiled_line(LineMemo& memo, const std::string& raw, int& result);
  [[gnu::noinline]] int run_substituted_form(LineMemo& memo, int& result);
  [[gnu::always_inline]] int compiled_outcome(CompiledLine& c, int& result);
  bool skippable_line() const;
  [[gnu::always_inline]] bool passed_over(const std::string& raw, bool kept);
  [[gnu::always_inline]] void skip_block(std::size_t line_offset);
  bool find_skip_jump(LineMemo& memo);
  [[gnu::noinline]] void pass_cases_after_break(const LineMemo& from, std::size_t from_at);
  [[gnu::noinline]] void pass_unmatched_cases(const LineMemo& from);
  bool literal_case(LineMemo& memo, std::int32_t& value) const;
  LineMemo* memo_after(const LineMemo& memo) const;
  // Where a run of jumps over a Switch's Case lines ended, by the line it started from (`at`)
  // and what else decides it (`from`): the line the run goes on at, the lines charged and the
  // most blocks one of the jumps opened. All of it follows from the body's text.
  struct CaseJump {
    std::uint32_t at = 0;
    std::uint32_t from = 0;
    std::uint32_t target = 0;
    std::uint32_t lines = 0;  // 0: no jump known here
    std::uint8_t depth = 0;
  };
  // The last few of them, made when first needed.
  class CaseJumps {
   public:
    // The jump remembered for (at, from); null when there is none.
    const CaseJump* find(std::uint32_t at, std::uint32_t from) const {
      if (jumps_)
        for (std::size_t i = 0; i < kSize; ++i)
          if (jumps_[i].at == at && jumps_[i].from == from && jumps_[i].lines != 0)
            return &jumps_[i];
      return nullptr;
    }
    // Remembers a jump in place of the oldest.
    void keep(const CaseJump& jump) {
      if (!jumps_) jumps_ = std::make_unique<CaseJump[]>(kSize);
      jumps_[next_++ % kSize] = jump;
    }

   private:
    static constexpr std::size_t kSize = 8;
    std::unique_ptr<CaseJump[]> jumps_;
    unsigned next_ = 0;
  };
  CaseJumps broken_jumps_;     // from a Break, by the Break line and where its jumps start
  CaseJumps unmatched_jumps_;  // over Cases that do not match, by their start and the value
  bool take_case_jump(const CaseJump* jump, bool close);
  bool pass_case_line(LineMemo& line, std::uint32_t& charged, std::uint8_t& deepest);
  enum { kOtherLine, kCaseLine, kSwitchEndLine };
  static int broken_switch_line(const LineMemo& memo);
  [[gnu::always_inline]] int guarded(int result);
  bool handle_error(int& result);
  bool enter_handler(bool cancel);
  bool call_handler_function(bool cancel, bool& go_on);
  void fill_error_information(int number, bool cancel, bool with_variables);

  // ---- statements
  bool executing() const {
    return st_.structs.size() <= base_depth_ || st_.structs.back().state == structure::kExecuting;
  }
  bool push(std::uint16_t code, std::uint8_t state, std::uint32_t position, std::int32_t value);
  StructEntry* innermost() {
    return st_.structs.size() > base_depth_ ? &st_.structs.back() : nullptr;
  }
  void pop();
  bool inside_call() const;
  StructEntry* closing(std::uint16_t code, std::uint16_t other = 0);
  int structure(int index);
  int command(int index);
  int if_statement();
  int else_if();
  int else_statement();
  int then_statement();
  int end_if();
  int switch_statement();
  int case_statement();
  int end_switch();
  int while_statement();
  int end_while();
  int for_statement();
  int to_part(StructEntry& entry, bool reentered);
  void remember_counted_loop(std::size_t to_cursor);
  bool counted_step(const std::string& raw, std::size_t line_offset, bool kept);
  struct CountedStep {
    std::int32_t value;
    bool wrapped;
    bool holds;
  };
  [[gnu::always_inline]] bool count_step(const LineMemo& loop, const StructEntry& e,
                                         CountedStep& out) const;
  bool bound_variable(const LineMemo& memo, std::size_t to_cursor, const ForBound& bound,
                      CompiledName& out) const;
  bool bound_value(CompiledName& name, std::int32_t& value) const;
  [[gnu::always_inline]] void store_counter(const StructEntry& e, std::int32_t value);
  [[gnu::always_inline]] bool counted_next(StructEntry& e);
  bool looping_while(StructEntry& e);
  [[gnu::always_inline]] bool loop_end_line(bool next);
  // The loop's line, stepped or tested by its end line, is the last line read: it is the one a
  // cancel that comes now shows and locates, as reading it would have made it (the stepping
  // kept its memo at hand).
  void show_loop_line() {
    text_ = &loop_memo_->line;
    line_offset_ = loop_memo_at_;
  }
  // The lines of a loop's body up to its end line, as fetching them one after the other gives
  // them, remembered for the loop line they follow under these function names.
  static constexpr std::size_t kMaxTightLines = 32;
  struct TightPlan {
    const LineMemo* loop = nullptr;
    std::uint32_t loop_at = 0;
    std::uint32_t generation = 0;
    bool usable = false;
    // Every line but the last stores integers or is blank, and the last is the loop's end
    // alone on its line: the passes may go to integer_passes.
    bool integers_only = false;
    enum : std::uint8_t { kBlank, kCompiled, kInteger, kEnd, kOther };
    struct Line {
      LineMemo* memo;
      std::uint32_t at;
      std::uint8_t kind;
      std::int16_t index;           // kEnd: the end keyword
      std::uint32_t after;          // kEnd: where it ends
      const CompiledLine* compiled; // kCompiled, kInteger: the statement's form
    };
    std::vector<Line> lines;
  };
  [[gnu::always_inline]] bool charge_line();
  bool take_cancel();
  bool line_done() { return !charge_line() || take_cancel(); }
  bool tight_passes(int& result);
  enum { kPlanGoesOn, kPlanLeft, kPlanEnded };
  [[gnu::noinline]] int integer_passes(const TightPlan& plan, std::size_t& k, bool& clean,
                                       int& result);
  [[gnu::noinline]] int integer_passes_leave(const TightPlan& plan, std::size_t at_line,
                                             std::size_t& k, bool& clean);
  [[gnu::noinline]] int integer_passes_cancel(const TightPlan& plan, std::size_t after_line,
                                              std::size_t& k, bool& clean, int& result);
  [[gnu::always_inline]] bool charge_clean_line();
  [[gnu::always_inline]] bool integer_code_value(CompiledLine& c, std::int32_t& n) const;
  [[gnu::always_inline]] bool integer_assignment(CompiledLine& c);
  [[gnu::always_inline]] int compiled_plan_line(CompiledLine& c, const std::string& raw,
                                                std::uint32_t at);
  const TightPlan* tight_plan(const StructEntry& e);
  bool plan_body(TightPlan& plan, bool next);
  [[gnu::always_inline]] bool structure_line(LineMemo& memo, const std::string& raw, int& result);
  [[gnu::always_inline]] int keyword_line(int index, const std::string& raw, std::size_t after);
  [[gnu::always_inline]] bool valued_line(LineMemo& memo, const std::string& raw, int index, std::size_t after,
                   int& result);
  CompiledLine* kept_form(LineMemo& memo, const std::string& raw, std::size_t after,
                          std::uint8_t form) const;
  bool single_if_line(CompiledLine& c, const std::string& raw, int& result);
  int open_if(bool truth);
  int open_while(bool truth);
  int open_switch(std::int32_t value);
  LineMemo* memo_at(std::uint32_t offset);
  int next_statement();
  int break_continue(bool is_break);
  int end_statement();
  int gosub();
  int goto_statement();
  int return_statement();
  int execute_command();
  int rest_of_line_as_statement();
  bool condition(bool& truth, bool then_allowed, bool& then_seen);
  bool compiled_condition(bool& truth, bool then_allowed, bool& then_seen);
  bool compiled_switch_value(std::int32_t& value);
  bool integer_value(std::int32_t& out);
  bool statement_expression(Value& v);
  bool label_word(std::string& label);
  bool jump(const std::string& label);
  bool rest_is_empty() const;
  // A statement that ends with its keyword (or label) takes nothing after it but a comment.
  // The keyword usually ends the line: that case costs one test.
  bool nothing_after() {
    if (st_.tok.line[st_.tok.cursor] == '\0' || rest_is_empty()) return true;
    past_end();
    return false;
  }
  void past_end();
  bool evaluate(Value& v) {
    ProcessSubExpression(st_, v, false, false, &line_source_);
    return st_.error == 0;
  }

  InterpreterState& st_;
  ScriptBody body_;
  const ScrambleTables& tables_;
  std::size_t text_end_;
  std::uint32_t id_;
  std::size_t base_depth_;
  std::size_t pos_ = 0;           // next line to fetch
  std::size_t line_offset_ = 0;   // the current line
  // The current line, as the tokenizer reads it and errors and boxes show it: the kept text of
  // a line restored before, which stays put until the line after it is fetched (see new_memo),
  // or else line_, which holds a line restored for the first time, substituted or rewritten.
  const std::string* text_ = &line_;
  std::string line_;
  std::int64_t resume_to_ = -1;   // a Next re-enters its For at this cursor
  bool clear_single_if_ = true;
  int pending_line_error_ = 0;
  // A definition being read: its lines are skipped until the end line, then stored.
  bool defining_ = false;
  std::unique_ptr<UserFunction> pending_;  // made when a definition starts: most runs make none
  std::size_t body_start_ = 0;
  std::map<std::string, std::size_t> labels_;
  std::optional<LineMemos> own_memos_;  // the memos of a body run once (no memos given)
  LineMemos* memos_;
  LineMemo* fetched_memo_ = nullptr;  // the memo of the line fetch() gave last (fast paths only)
  std::size_t fetched_at_ = 0;        // and that line's offset
  LineMemo* loop_memo_ = nullptr;     // the For line of the counted loop that Next met last
  std::uint32_t loop_memo_at_ = 0;    // and its offset
  // The While line whose compiled condition EndWhile last found fit to test, under these
  // function names: what makes it fit cannot change while they hold and the memo is kept.
  const LineMemo* tested_while_ = nullptr;
  std::uint32_t tested_while_generation_ = 0;
  const LineMemo* counted_for_ = nullptr;  // likewise, the For line that Next last stepped
  bool looped_ = false;  // the line that ran last was a loop's end that went back to its body
  TightPlan plans_[2];   // the last two loops looked at, for a loop within a loop
  unsigned next_plan_ = 0;
  // The loop line whose plan was last found unusable: its body keeps the usual way.
  const LineMemo* untight_loop_ = nullptr;
  const LineLocator* outer_;
  NextLineSource line_source_ = [this](std::string& line) { return next_raw_line(line); };
};

// ============================================================================================
// Fetching lines
// ============================================================================================

// With `kept`, a line restored before is not copied: *kept points at the kept text instead
// (null when `line` holds it). The kept text stays put while the run lasts.
bool ScriptRun::fetch(std::string& line, std::size_t& line_offset, const std::string** kept) {
  LineMemo* previous = fetched_memo_;
  pending_line_error_ = 0;
  fetched_memo_ = nullptr;
  if (kept) *kept = nullptr;
  std::size_t k = pos_;
  if (k >= text_end_) {
    line.clear();
    return false;
  }
  line_offset = k;
  fetched_at_ = k;
  LineMemo* memo = nullptr;
  if (fast_paths(st_)) {
    // Lines mostly follow the line that followed them before: no look-up then.
    LineMemo* known = nullptr;
    if (previous && previous->successor && previous->successor_at == k) {
      known = previous->successor;
    } else if (previous && previous->other_successor && previous->other_successor_at == k) {
      known = previous->other_successor;
    } else if (auto found = memos_->lines.find(static_cast<std::uint32_t>(k));
               found != memos_->lines.end()) {
      known = &found->second;
      if (previous) {
        // The one it replaces is kept as the other: a line that jumps has two.
        previous->other_successor = previous->successor;
        previous->other_successor_at = previous->successor_at;
        previous->successor = known;
        previous->successor_at = static_cast<std::uint32_t>(k);
      }
    }
    if (known && known->has_line) {
      if (kept) {
        *kept = &known->line;
      } else {
        line = known->line;
      }
      pos_ = known->next_line;
      pending_line_error_ = known->line_error;
      fetched_memo_ = known;
      return true;
    }
    memo = known ? known : new_memo(k, kept != nullptr);
  }
  while (k < text_end_ && is_blank(static_cast<char>(byte_at(k)))) ++k;
  // Restored into a local buffer: one copy into the line instead of one append a byte.
  char buffer[kMaxLineLength + 2];
  std::size_t n = 0;
  bool too_long = false;
  for (; k < text_end_; ++k) {
    char c = static_cast<char>(byte_at(k));
    if (ends_line(c)) {
      ++k;
      break;
    }
    if (n < sizeof buffer) {
      buffer[n++] = c;
    } else {
      too_long = true;
    }
  }
  pos_ = k;
  if (n > kMaxLineLength) {
    // The space that CR LF left at the very end is tolerated.
    bool only_trailing_space = !too_long && n == kMaxLineLength + 1 && buffer[n - 1] == ' ';
    n = kMaxLineLength;
    if (!only_trailing_space) pending_line_error_ = kErrLineTooLong;
  }
  line.assign(buffer, n);
  if (memo) {
    memo->line = line;
    memo->has_percent = line.find('%') != std::string::npos;
    memo->next_line = static_cast<std::uint32_t>(pos_);
    memo->line_error = pending_line_error_;
    memo->has_line = true;
  }
  fetched_memo_ = memo;
  return true;
}

// The memo of a line met for the first time, or null when the body keeps as many lines as it
// may and none can be forgotten now: the line is then read the plain way. Lines are forgotten
// only between two lines of a run alone on its body; within a line (a label search, the lines
// of a multi-line string) or under a nested run of the same body, remembered lines are in use.
LineMemo* ScriptRun::new_memo(std::size_t offset, bool between_lines) {
  if (memos_->lines.size() >= kMaxLineMemos) {
    if (!between_lines || memos_->runs != 1) return nullptr;
    if (text_ != &line_) {
      // The current line stays what errors show until the next one is read.
      line_ = text();
      text_ = &line_;
    }
    memos_->lines.clear();
    loop_memo_ = nullptr;
    tested_while_ = nullptr;
    counted_for_ = nullptr;
    for (TightPlan& plan : plans_) plan.loop = nullptr;
    untight_loop_ = nullptr;
  }
  return &memos_->lines[static_cast<std::uint32_t>(offset)];
}

bool ScriptRun::next_raw_line(std::string& line) {
  std::size_t ignored;
  return fetch(line, ignored);
}

// Labels are looked up once per run and remembered; the buffer never changes, so a target
// found once stays right, whatever line asked for it.
bool ScriptRun::find_label(std::string_view name, std::size_t& offset) {
  std::string key = lower_ascii(name);
  if (auto it = fast_paths(st_) ? labels_.find(key) : labels_.end(); it != labels_.end()) {
    offset = it->second;
    return true;
  }
  std::size_t saved = pos_;
  pos_ = 0;
  std::string line;
  std::size_t at = 0;
  bool in_definition = false;
  bool found = false;
  while (fetch(line, at)) {
    if (in_definition) {
      if (starts_with_nocase(line, "#endfunction") || starts_with_nocase(line, "#endsubroutine"))
        in_definition = false;
      continue;
    }
    if (body_.key == 0 && (starts_with_nocase(line, "#definefunction") ||
                           starts_with_nocase(line, "#definesubroutine"))) {
      in_definition = true;
      continue;
    }
    if (line.empty() || line[0] != ':') continue;
    std::size_t end = 1;
    while (end < line.size() && !is_blank(line[end]) && line[end] != ';') ++end;
    if (lower_ascii(std::string_view(line).substr(1, end - 1)) == key) {
      labels_[key] = at;
      offset = at;
      found = true;
      break;
    }
  }
  pos_ = saved;
  return found;
}

// The source file and line of the line at `offset`, from the line-origin markers before it.
// Returns the line's number within this buffer, from 1, markers not counted.
std::uint32_t ScriptRun::locate(std::size_t offset, ErrorLocation& where) const {
  where.file = st_.main_script_path;
  where.exact = false;
  std::uint32_t number = 0;  // lines counted since the last marker (or the start)
  std::uint32_t base = 1;
  std::uint32_t in_buffer = 1;
  std::string line;
  std::size_t k = 0;
  while (k < text_end_ && k < offset) {
    line.clear();
    bool at_nul = false;
    for (; k < text_end_; ++k) {
      char c = static_cast<char>(byte_at(k));
      if (ends_line(c)) {
        at_nul = c == '\0';
        ++k;
        break;
      }
      line += c;
    }
    // What a NUL cut off still belongs to its source line, as its numbering counts it.
    if (at_nul) continue;
    std::uint32_t marker_line;
    std::string file;
    bool ordinary;
    std::string_view view(line);
    while (!view.empty() && is_blank(view.front())) view.remove_prefix(1);
    if (parse_marker_line(std::string(view), marker_line, file, ordinary)) {
      where.file = file;
      where.exact = true;
      base = marker_line;
      number = 0;
    } else {
      ++number;
      ++in_buffer;
    }
  }
  where.line = base + number;
  return in_buffer;
}

// ============================================================================================
// The run loop
// ============================================================================================

// What every line that ran is followed by (line_done): the message pump, the cancel poll and
// the line budget; true when a cancel is to be taken now.
inline bool ScriptRun::charge_line() {
  platform::pump_messages();
  if (platform::take_cancel_request()) st_.cancel_requested = true;
  // A host that limits the work of a run (a fuzzer, a sandbox) cancels it when spent.
  if (st_.line_budget == 0) st_.cancel_requested = true;
  if (st_.line_budget > 0) --st_.line_budget;
  return st_.cancel_requested;
}

// charge_line after a line that cannot have asked for a cancel itself (st_.cancel_requested
// is clear): true when one is due now.
inline bool ScriptRun::charge_clean_line() {
  platform::pump_messages();
  bool cancel = platform::take_cancel_request();
  if (st_.line_budget >= 0) [[unlikely]] {
    if (st_.line_budget == 0) cancel = true;
    else --st_.line_budget;
  }
  return cancel;
}

// A cancel taken after a line: its handler, else the notice. False when the run stops there.
bool ScriptRun::take_cancel() {
  st_.cancel_requested = false;
  st_.error = kErrCancel;
  int r = kResultContinue;
  if (handle_error(r)) return true;
  if (!st_.cancel_notice) {
    st_.cancel_notice = true;
    engine_message_box(st_, load_message(st_, kMsgTerminatedByUser), text(),
                       platform::kMbOk | platform::kMbIconExclamation);
  }
  return false;
}

int ScriptRun::run() {
  std::string fresh;
  std::size_t at = 0;
  for (;;) {
    const std::string* kept = next_kept_line(at);
    if (!kept && !fetch(fresh, at, &kept)) break;
    const std::string& raw = kept ? *kept : fresh;
    line_offset_ = at;
    if (defining_) {
      int r = definition_line(raw, at);
      if (r != kResultContinue) return r;
      continue;
    }
    int result = run_line(raw, at, kept != nullptr);
    if (result != kResultContinue && result != kResultTracked) return result;
    if (!line_done()) return kResultStop;
    if (!executing() && fast_paths(st_)) skip_block(at);
    if (looped_) {
      looped_ = false;
      if (loop_memo_ != untight_loop_ && tight_passes(result)) return result;
    }
  }
  if (defining_) {
    defining_ = false;
    st_.error = 0;
    set_error(st_, kErrDefinitionNotClosed);
    return guarded(kResultStop);
  }
  return kResultContinue;
}

// The run after its leading lines: the end of the last of them first, when that is still to
// come, as run() ends a line.
int ScriptRun::run_from(const RunTakeover& from) {
  if (from.finish) {
    int result = guarded(from.outcome == compiled::kGaveUp ? kResultStop
                                                           : run_result_of(from.outcome));
    if (result != kResultContinue && result != kResultTracked) return result;
    if (!line_done()) return kResultStop;
    // The lines run before hold no structure: the run is still executing at this one, and
    // there is no block to pass over.
  }
  return run();
}

int ScriptRun::start_definition(const std::string& raw) {
  take_line(raw, false);
  bool subroutine = starts_with_nocase(raw, "#definesubroutine");
  UserFunction f;
  if (!parse_definition_line(st_, raw, subroutine, f)) return guarded(kResultStop);
  bool known = false;
  for (const std::string& n : st_.user_function_names) known = known || n == f.name;
  if (!known && st_.user_functions.size() >= kMaxUserFunctions) {
    set_error(st_, kErrTooManyFunctions);
    return guarded(kResultStop);
  }
  f.source_file = st_.main_script_path;
  pending_ = std::make_unique<UserFunction>(std::move(f));
  defining_ = true;
  body_start_ = pos_;
  return kResultContinue;
}

// A line inside a definition: skipped, unless it ends the definition (or wrongly opens another).
int ScriptRun::definition_line(const std::string& raw, std::size_t line_offset) {
  if (starts_with_nocase(raw, "#definefunction") || starts_with_nocase(raw, "#definesubroutine")) {
    take_line(raw, false);
    st_.error = 0;
    set_error(st_, pending_->subroutine ? kErrNestedDefineSubroutine : kErrNestedDefineFunction);
    defining_ = false;
    return guarded(kResultStop);
  }
  if (!starts_with_nocase(raw, "#endfunction") && !starts_with_nocase(raw, "#endsubroutine"))
    return kResultContinue;
  defining_ = false;
  // The body runs from the line after the definition to the end line, without its last LF.
  std::size_t end = line_offset > body_start_ ? line_offset - 1 : body_start_;
  pending_->key = static_cast<std::uint8_t>((body_.key + body_start_) & 0xFF);
  st_.error = 0;
  if (!register_definition(st_, std::move(*pending_), body_.data + body_start_, end - body_start_)) {
    take_line(raw, false);
    return guarded(kResultStop);
  }
  return kResultContinue;
}

// `kept`: raw is the kept text of the line fetch() gave last, with its memo. `gave_up`: its
// compiled statement ran and gave up with nothing changed.
inline int ScriptRun::run_line(const std::string& raw, std::size_t line_offset, bool kept,
                               bool gave_up) {
  if (raw.empty() || raw[0] == ';') return kResultContinue;
  bool live = executing();
  if (!live && passed_over(raw, kept)) return kResultContinue;
  st_.error = 0;
  if (!st_.assignment_target.empty()) st_.assignment_target.clear();
  if (raw[0] == '#') {
    if (starts_with_nocase(raw, "#definefunction") || starts_with_nocase(raw, "#definesubroutine"))
      return start_definition(raw);
    if (starts_with_nocase(raw, "#endfunction") || starts_with_nocase(raw, "#endsubroutine")) {
      take_line(raw, false);
      set_error(st_, starts_with_nocase(raw, "#endfunction") ? kErrEndFunctionAlone
                                                             : kErrEndSubroutineAlone);
      return guarded(kResultStop);
    }
  }
  if (resume_to_ >= 0 && fast_paths(st_) && counted_step(raw, line_offset, kept))
    return kResultTracked;
  bool compiled_gave_up = gave_up;
  if (!gave_up && resume_to_ < 0 && kept && !pending_line_error_ && fast_paths(st_)) {
    int result = kResultContinue;
    switch (live ? run_compiled_line(*fetched_memo_, raw, result) : kNotCompiled) {
      case kCompiledRan: return result;
      case kCompiledGaveUp: compiled_gave_up = true; break;
      default:
        if (structure_line(*fetched_memo_, raw, result)) return result;
        break;
    }
  }
  bool substituted = false;
  LineMemo* known_memo = nullptr;  // the memo of the substituted text, when found by its values
  if ((kept ? !fetched_memo_->has_percent : raw.find('%') == std::string::npos) &&
      raw.size() <= kMaxLineLength) {
    // Most lines have nothing to substitute: a kept one is read where it is kept.
    take_line(raw, kept);
  } else {
    LineMemo* memo = fetched_at_ == line_offset ? fetched_memo_ : nullptr;
    SubstitutedForms* forms = line_substitutions(st_, memo);
    // A text the line was substituted to before, from the same values: shown where its form
    // keeps it, and run from its compiled statement when it has one.
    const SubstitutedForm* known = forms ? known_form(st_, *forms, raw) : nullptr;
    if (known) {
      substituted = true;
      text_ = &known->text;
      known_memo = const_cast<LineMemo*>(&known->memo);
      if (live && !compiled_gave_up && resume_to_ < 0 && !pending_line_error_) {
        int result = kResultContinue;
        switch (run_substituted_form(*known_memo, result)) {
          case kCompiledRan: return result;
          case kCompiledGaveUp: compiled_gave_up = true; break;
          default: break;
        }
      }
    } else if (substitute_line(st_, raw, line_, substituted, forms) != 0) {
      take_line(raw, false);
      return guarded(kResultStop);
    } else {
      text_ = &line_;
    }
  }
  // A run-time #include runs the file as a called script.
  bool rewritten = false;
  if ((st_.include_flags & kIncludeAtRun) && text().size() > 9 &&
      starts_with_nocase(text(), "#include") && is_blank(text()[8])) {
    std::string name = text().substr(9);
    while (!name.empty() && is_blank(name.back())) name.pop_back();
    while (!name.empty() && is_blank(name.front())) name.erase(0, 1);
    if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'' || name[0] == '`') &&
        name.back() == name[0])
      name = name.substr(1, name.size() - 2);
    if (name.size() > kMaxIncludeName) name.resize(kMaxIncludeName);
    if (!platform::is_absolute_path(name)) {
      std::string beside = platform::join_path(platform::directory_of(st_.main_script_path), name);
      if (platform::file_exists(beside)) name = beside;
    }
    std::string quoted;
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    line_ = "Call(\"" + quoted + "\", ``)";
    text_ = &line_;
    rewritten = true;
  }
  std::size_t cursor = 0;
  const std::string& line = text();
  if (!line.empty() && line[0] == ':') {
    // A label line: anything after the label word is a statement.
    cursor = 1;
    while (cursor < line.size() && !is_blank(line[cursor])) ++cursor;
    while (cursor < line.size() && is_blank(line[cursor])) ++cursor;
    if (cursor >= line.size() || line[cursor] == ';') return kResultContinue;
  }
  set_line(st_, line.c_str());
  st_.tok.cursor = cursor;
  // The same unchanged line reads into the same tokens: remember them for the next time.
  if (!rewritten && fetched_memo_ && fetched_at_ == line_offset)
    st_.tok.memo = !substituted ? fetched_memo_
                   : known_memo ? known_memo
                                : substituted_memo(st_, *fetched_memo_, line);
  if (pending_line_error_) {
    set_error(st_, pending_line_error_);
    return guarded(kResultStop);
  }
  if (resume_to_ >= 0) {
    // Next jumped back to this For line: continue with its To part.
    StructEntry* e = innermost();
    std::size_t to = static_cast<std::size_t>(resume_to_);
    resume_to_ = -1;
    if (e && e->code == structure::kFor && to <= line.size()) {
      st_.tok.cursor = to;
      int result = to_part(*e, true);
      // A loop whose line was forgotten while it ran gets its counted steps back.
      if (result == kResultTracked && st_.error == 0 && fast_paths(st_)) remember_counted_loop(to);
      return guarded(result);
    }
  }
  clear_single_if_ = true;
  int result = execute_statement(!compiled_gave_up, kept && fetched_memo_->skip_class == 2);
  if (clear_single_if_ && !st_.error) st_.single_if = -1;
  return guarded(result);
}

// A kept line in running code whose memo holds a compiled assignment or Return, decided under
// the current function names, runs from it as execute_statement would run it, without being
// handed to the tokenizer: compiled code reads no tokens, and the tokenizer is given the next
// line that it reads anyway. Errors show the kept text. When the form gives up with nothing
// changed, the line runs the long way without trying it again.
inline int ScriptRun::run_compiled_line(LineMemo& memo, const std::string& raw, int& result) {
  CompiledLine* c = memo.compiled.get();
  if (!c || memo.compiled_generation != st_.names_generation || memo.has_percent ||
      (c->form != compiled::kAssignment && c->form != compiled::kReturn) || raw[0] == '#' ||
      raw[0] == ':' || raw.size() > kMaxLineLength)
    return kNotCompiled;
  text_ = &raw;
  return compiled_outcome(*c, result);
}

// A line's compiled assignment or Return run as execute_statement would run it: kCompiledRan
// with its `result`, or kCompiledGaveUp with nothing changed.
inline int ScriptRun::compiled_outcome(CompiledLine& c, int& result) {
  int r = run_compiled_statement(st_, c);
  if (r == compiled::kGaveUp) {
    if (!st_.error) return kCompiledGaveUp;
    result = guarded(kResultStop);  // a compiled call the user cancelled
    return kCompiledRan;
  }
  if (!st_.error) st_.single_if = -1;
  result = guarded(run_result_of(r));
  return kCompiledRan;
}

// A substituted line whose text is a form made before (text_ shows it), in running code,
// whose memo holds a compiled assignment or Return decided under the current function names:
// run from it as run_compiled_line runs a kept line. The general path reads nothing else from
// the text before it would run the same form.
int ScriptRun::run_substituted_form(LineMemo& memo, int& result) {
  CompiledLine* c = memo.compiled.get();
  const std::string& text = *text_;
  if (!c || memo.compiled_generation != st_.names_generation ||
      (c->form != compiled::kAssignment && c->form != compiled::kReturn) || text.empty() ||
      text[0] == '#' || text[0] == ':' || text[0] == ';')
    return kNotCompiled;
  return compiled_outcome(*c, result);
}

// A kept line in running or skipped code that starts with a structure keyword, run from its
// memo as execute_statement would run it, without handing it to the tokenizer: a keyword that
// takes nothing (Else, EndIf, Next...), or one whose condition or value the memo holds compiled,
// or one that is not evaluated where it stands. False, with nothing changed, for any other
// line and when the compiled form gives up: the line is then read the usual way.
inline bool ScriptRun::structure_line(LineMemo& memo, const std::string& raw, int& result) {
  if (memo.tokens.empty() || memo.generation != st_.names_generation) return false;
  const MemoToken& word = memo.tokens.front();
  int index = word.index;
  if (word.start != 0 || word.type != token::kEntry) return false;
  bool alone = memo.tokens.size() == 1 && (word.end == raw.size() || blank_from(raw, word.end));
  // The ends of loops that go on come first: they are the commonest lines of all.
  if (alone) {
    bool next = index == kw::kNext || index == kw::kEndfor;
    if ((next || index == kw::kEndwhile) && loop_end_line(next)) {
      result = kResultTracked;
      return true;
    }
  }
  if (word.is_operator) return false;
  if (index < 0 || index >= kKeywordCount || keyword_kind(index) != kwkind::kStructure ||
      memo.has_percent || raw[0] == '#' || raw[0] == ':' || raw.size() > kMaxLineLength)
    return false;
  if (!alone) return valued_line(memo, raw, index, word.end, result);
  switch (index) {
    case kw::kElse:
    case kw::kEndif:
    case kw::kEndswitch:
    case kw::kEndselect:
    case kw::kEndwhile:
    case kw::kNext:
    case kw::kEndfor:
    case kw::kBreak:
    case kw::kContinue: break;
    default: return false;  // a keyword that reads what follows it, even nothing
  }
  result = keyword_line(index, raw, word.end);
  return true;
}

// A structure keyword alone on its line. Its statement reads no token: the tokenizer is only
// shown where the line ends, for the test that nothing follows.
inline int ScriptRun::keyword_line(int index, const std::string& raw, std::size_t after) {
  take_line(raw, true);
  TokenState& t = st_.tok;
  t.line = raw.c_str();
  t.cursor = after;
  t.memo = nullptr;
  clear_single_if_ = true;
  int r = structure(index);
  if (clear_single_if_ && !st_.error) st_.single_if = -1;
  return guarded(r);
}

// The compiled condition or value of a kept line, when it is the one its keyword at the line's
// start reads and nothing but a comment follows it.
CompiledLine* ScriptRun::kept_form(LineMemo& memo, const std::string& raw, std::size_t after,
                                   std::uint8_t form) const {
  CompiledLine* c = memo.compiled.get();
  if (!c || memo.compiled_generation != st_.names_generation || c->form != form ||
      c->keyword_start != 0 || c->after != after)
    return nullptr;
  if (c->then_follows && (c->then_part || c->then_pending || !blank_from(raw, c->end)))
    return nullptr;
  return c;
}

// A Switch or Case value that is one integer literal: what its code would give, without running
// it (a literal reads no variable and cannot fail).
inline bool literal_value(const CompiledLine& c, std::int32_t& value) {
  if (!c.integers || c.integer_code.size() != 1 ||
      c.integer_code[0].code != integer_step::kPushLiteral)
    return false;
  value = c.integer_code[0].value;
  return true;
}

// If, ElseIf, While, Switch and Case lines, and the blocks skipped code opens: what their
// statements do once the condition or value is known, with that read from the compiled form.
inline bool ScriptRun::valued_line(LineMemo& memo, const std::string& raw, int index, std::size_t after,
                            int& result) {
  bool live = executing();
  bool truth = false;
  std::int32_t value = 0;
  CompiledLine* c = memo.compiled.get();
  if (index == kw::kIf && live && c && c->then_part && memo.compiled_generation == st_.names_generation &&
      c->form == compiled::kCondition && c->keyword_start == 0 && c->after == after)
    return single_if_line(*c, raw, result);
  c = nullptr;
  StructEntry* e = innermost();
  switch (index) {
    case kw::kIf:
    case kw::kWhile:
      if (live && !(c = kept_form(memo, raw, after, compiled::kCondition))) return false;
      if (c && index == kw::kWhile && c->then_follows) return false;
      break;
    case kw::kElseif:
      if (!e || e->code != structure::kIf) return false;
      if (e->state == structure::kFalse && !(c = kept_form(memo, raw, after, compiled::kCondition)))
        return false;
      break;
    case kw::kSwitch:
      if (live && !(c = kept_form(memo, raw, after, compiled::kSwitchValue))) return false;
      break;
    case kw::kCase:
      if (!e || e->code != structure::kSwitch) return false;
      if ((e->state == structure::kFalse || e->state == structure::kContinue) &&
          !(c = kept_form(memo, raw, after, compiled::kSwitchValue)))
        return false;
      break;
    case kw::kSelect:
    case kw::kFor:
    case kw::kForeach:
      if (live) return false;
      break;
    default: return false;
  }
  take_line(raw, true);
  if (c) {
    bool ok = c->form == compiled::kCondition ? run_compiled_condition(st_, *c, truth)
              : literal_value(*c, value) || run_compiled_switch_value(st_, *c, value);
    if (!ok) {
      if (!st_.error) return false;
      result = guarded(kResultStop);  // a call within it that the user cancelled
      return true;
    }
    e = innermost();
  }
  clear_single_if_ = true;
  int r = kResultTracked;
  switch (index) {
    case kw::kIf:
      clear_single_if_ = false;
      if (live) {
        r = open_if(truth);
      } else if (has_statement_after_then(std::string_view(raw).substr(after))) {
        r = kResultContinue;
      } else {
        r = push(structure::kIf, structure::kSkipped, 0, 0) ? kResultTracked : kResultStop;
      }
      break;
    case kw::kElseif:
      if (c) {
        if (truth) e->state = structure::kExecuting;
      } else if (e->state == structure::kExecuting) {
        e->state = structure::kSkipped;
      }
      break;
    case kw::kWhile:
      r = live ? open_while(truth) : push(structure::kWhile, structure::kSkipped, 0, 0)
                                         ? kResultTracked : kResultStop;
      break;
    case kw::kSwitch:
      r = live ? open_switch(value) : push(structure::kSwitch, structure::kSkipped, 0, 0)
                                          ? kResultTracked : kResultStop;
      break;
    case kw::kCase:
      if (c && value == e->value) e->state = structure::kExecuting;
      break;
    case kw::kSelect:
      r = push(structure::kSwitch, structure::kSkipped, 0, 0) ? kResultTracked : kResultStop;
      break;
    case kw::kFor:
      r = push(structure::kFor, structure::kSkipped, 0, 0) ? kResultTracked : kResultStop;
      break;
    default:  // ForEach
      r = push(structure::kForEach, structure::kSkipped, 0, 0) ? kResultTracked : kResultStop;
      break;
  }
  if (clear_single_if_ && !st_.error) st_.single_if = -1;
  result = guarded(r);
  return true;
}

// A single-line If whose condition and statement after Then are both compiled, as if_statement
// runs it: the statement only when the condition holds, and the If left pending for an Else
// line after it. A statement that gives up with nothing changed sends the whole line the long
// way, which reads the condition again.
bool ScriptRun::single_if_line(CompiledLine& c, const std::string& raw, int& result) {
  take_line(raw, true);
  int r = run_compiled_single_if_parts(st_, c);
  if (r == compiled::kGaveUp && !st_.error) return false;
  // A condition that failed: a call within it that the user cancelled.
  result = guarded(r == compiled::kGaveUp ? kResultStop : run_result_of(r));
  return true;
}

// A Next (EndFor) or EndWhile line alone, whose loop goes on by its counted step or compiled
// condition: what reading it would do, without reading its tokens again. A loop that ends is
// read the usual way.
inline bool ScriptRun::loop_end_line(bool next) {
  StructEntry* e = innermost();
  if (!e || e->code != (next ? structure::kFor : structure::kWhile) ||
      (e->state != structure::kExecuting && e->state != structure::kContinue))
    return false;
  if (!(next ? counted_next(*e) : looping_while(*e))) return false;
  show_loop_line();
  clear_single_if_ = true;
  st_.single_if = -1;
  looped_ = true;
  return true;
}

// The passes of a loop that went back to its body, run line after line as run() runs them but
// with each line taken from the loop's plan instead of being fetched, for as long as every line
// runs from its compiled form or its memo and the run goes on where the plan goes on. Any other
// line, or a change of the run's way (an error handler, a jump, an ended loop, new function
// names), leaves at that line with nothing of it done: run() then goes on from there. True when
// the run ends with `result`.
bool ScriptRun::tight_passes(int& result) {
  StructEntry* e = innermost();
  if (!e || !executing() || resume_to_ >= 0 || pos_ != loop_memo_->next_line) return false;
  const TightPlan* plan = tight_plan(*e);
  if (!plan) return false;
  const std::size_t depth = st_.structs.size();
  // Since the last full check, the lines only stored integers, were blank or took the loop
  // on by a step or a condition that calls nothing, and no cancel was taken after them: the
  // structures, the names, the error and the assignment target are as they were then, and the
  // loop's block is executing.
  bool clean = false;
  const std::size_t count = plan->lines.size();
  for (std::size_t k = 0;;) {
    {
      const TightPlan::Line& line = plan->lines[k];
      const std::uint32_t at = line.at;
      if (pos_ != at || (!clean && (st_.structs.size() != depth || resume_to_ >= 0 ||
                                    plan->generation != st_.names_generation))) {
        looped_ = false;
        return false;
      }
      // What fetching the line would leave.
      LineMemo& memo = *line.memo;
      fetched_memo_ = &memo;
      fetched_at_ = at;
      line_offset_ = at;
      pos_ = memo.next_line;
      pending_line_error_ = 0;
      const std::string& raw = memo.line;
      bool quiet = false;  // the line changed nothing the checks look at
      if (line.kind != TightPlan::kBlank) {
        int r = kResultContinue;
        if (!clean) {
          st_.error = 0;
          if (!st_.assignment_target.empty()) st_.assignment_target.clear();
        }
        if (line.kind == TightPlan::kCompiled && memo.compiled.get() == line.compiled &&
            memo.compiled_generation == st_.names_generation) {
          text_ = &raw;
          r = compiled_plan_line(*memo.compiled, raw, at);
        } else if (line.kind == TightPlan::kInteger && memo.compiled.get() == line.compiled &&
                   memo.compiled_generation == st_.names_generation) {
          text_ = &raw;
          if (integer_assignment(*memo.compiled)) {
            st_.single_if = -1;
            quiet = true;
          } else {
            r = compiled_plan_line(*memo.compiled, raw, at);
          }
        } else if (line.kind == TightPlan::kEnd && memo.generation == st_.names_generation) {
          bool step = line.index == kw::kNext || line.index == kw::kEndfor;
          if (loop_end_line(step)) {
            r = kResultTracked;
            // A While's condition was tested there from its compiled form.
            quiet = step || (!loop_memo_->compiled->calls && !loop_memo_->compiled->builtin_calls);
          } else {
            r = keyword_line(line.index, raw, line.after);
          }
        } else {
          r = other_line(raw, at, false);
        }
        if (r != kResultContinue && r != kResultTracked) {
          result = r;
          return true;
        }
        clean = quiet;
      }
      if (charge_line()) {
        if (!take_cancel()) {
          result = kResultStop;
          return true;
        }
        clean = false;  // its handler may have changed anything
      }
      if (!clean && !executing()) {
        skip_after(at);
        looped_ = false;
        return false;
      }
    }
    if (++k < count) continue;
    k = 0;
    looped_ = false;  // a loop end that went on has set it again
    if (clean && plan->integers_only) {
      switch (integer_passes(*plan, k, clean, result)) {
        case kPlanEnded: return true;
        case kPlanLeft: return false;
        default: break;
      }
    }
  }
}

// The passes of a loop whose plan holds only integer assignments and blank lines before its end
// line, from the start of a pass that follows a clean end line: each line does what the plan's
// run does with it (integer_assignment, the step of counted_next or the integer test of
// looping_while, then charge_line), with what those look up found once here. While the lines
// only store integers in place, nothing they look up can change, and the records they store to
// keep every field but the integer. Returns kPlanGoesOn with `k` at the first line that would
// do anything else, nothing of it done, for the plan's run to take it from there; a cancel
// after a line is taken here as that run takes it.
int ScriptRun::integer_passes(const TightPlan& plan, std::size_t& k, bool& clean,
                              int& result) {
  struct Step {
    BoundIntegerCode code;
    VarRecord* target;  // null: a blank line
    const std::string* shown;  // what the line leaves shown
    std::uint32_t at;
  };
  const std::size_t body = plan.lines.size() - 1;
  const TightPlan::Line& end_line = plan.lines[body];
  const bool counted = end_line.index == kw::kNext || end_line.index == kw::kEndfor;
  StructEntry* e = innermost();
  LineMemo* const loop = loop_memo_;
  VarRecord* const vars = st_.vars;
  const std::uint32_t generation = st_.names_generation;
  if (!e || !vars || loop != plan.loop || e->state != structure::kExecuting ||
      end_line.memo->generation != generation)
    return kPlanGoesOn;
  BoundIntegerCode test;
  VarRecord* counter = nullptr;
  // A counted loop whose To and By parts are literals steps toward `end` without the names.
  bool literal_bounds = false;
  std::int32_t end = 0, by = 0;
  if (counted) {
    if (e->code != structure::kFor || e->line != loop_memo_at_ || !loop->has_line ||
        !loop->counted || loop->line_error || e->position > loop->line.size())
      return kPlanGoesOn;
    counter = &vars[static_cast<std::uint16_t>(e->value)];
    if (!holds_stored_integer(*counter)) return kPlanGoesOn;
    literal_bounds = !loop->counted_names;
    end = loop->counted_end;
    by = loop->counted_step;
  } else {
    const CompiledLine* c = loop->compiled.get();
    if (e->code != structure::kWhile || e->position != loop_memo_at_ || loop != tested_while_ ||
        tested_while_generation_ != generation || !c || !c->integers ||
        c->generation != generation || c->stamp != st_.var_stamp)
      return kPlanGoesOn;
    bind_integer_code(vars, c->integer_code, test);
  }
  Step steps[kMaxTightLines];
  const std::string* shown = &loop->line;
  for (std::size_t i = 0; i < body; ++i) {
    const TightPlan::Line& line = plan.lines[i];
    Step& step = steps[i];
    step.target = nullptr;
    step.at = line.at;
    if (line.kind == TightPlan::kInteger) {
      const CompiledLine* c = line.memo->compiled.get();
      if (c != line.compiled || line.memo->compiled_generation != generation || !c->integers ||
          c->generation != generation || c->stamp != st_.var_stamp)
        return kPlanGoesOn;
      bind_integer_code(vars, c->integer_code, step.code);
      step.target = &vars[c->names[c->target].slot];
      if (!holds_stored_integer(*step.target)) return kPlanGoesOn;
      shown = &line.memo->line;
    }
    step.shown = shown;
  }
  for (;;) {
    for (std::size_t i = 0; i < body; ++i) {
      const Step& step = steps[i];
      if (step.target) {
        std::int32_t n;
        if (!run_bound_integer_code(vars, step.code, n))
          return integer_passes_leave(plan, i, k, clean);
        step.target->integer = n;
      }
      line_offset_ = step.at;
      text_ = step.shown;
      if (charge_clean_line()) return integer_passes_cancel(plan, i, k, clean, result);
    }
    // The loop's end goes on, its line budget charged for the loop's line, as counted_next and
    // looping_while do it; else the plan's run ends the loop.
    if (st_.line_budget >= 0 && st_.line_budget < 2) [[unlikely]]
      return integer_passes_leave(plan, body, k, clean);
    if (literal_bounds) {
      // A sum past the integers' end is a counter that wrapped (counter_wrapped).
      std::int32_t next;
      if (__builtin_add_overflow(counter->integer, by, &next) || (by < 0 ? next < end : next > end))
        return integer_passes_leave(plan, body, k, clean);
      counter->integer = next;
    } else if (counted) {
      CountedStep next;
      if (!count_step(*loop, *e, next) || !next.holds)
        return integer_passes_leave(plan, body, k, clean);
      counter->integer = next.value;
    } else {
      std::int32_t n;
      if (!run_bound_integer_code(vars, test, n) || n == 0)
        return integer_passes_leave(plan, body, k, clean);
      st_.loop_context = true;
    }
    if (st_.line_budget > 0) [[unlikely]]
      --st_.line_budget;
    text_ = &loop->line;
    line_offset_ = loop_memo_at_;
    if (charge_clean_line()) return integer_passes_cancel(plan, body, k, clean, result);
  }
}

// Where the plan's run takes over from integer_passes at line `at_line`, nothing of it done:
// the state the plan's run leaves before it.
int ScriptRun::integer_passes_leave(const TightPlan& plan, std::size_t at_line, std::size_t& k,
                                    bool& clean) {
  const TightPlan::Line& before = plan.lines[at_line ? at_line - 1 : plan.lines.size() - 1];
  fetched_memo_ = before.memo;
  fetched_at_ = before.at;
  pos_ = plan.lines[at_line].at;
  k = at_line;
  clean = true;
  return kPlanGoesOn;
}

// A cancel due after the line `after_line` of integer_passes, taken as the plan's run takes it.
int ScriptRun::integer_passes_cancel(const TightPlan& plan, std::size_t after_line,
                                     std::size_t& k, bool& clean, int& result) {
  const std::size_t end = plan.lines.size() - 1;
  const TightPlan::Line& line = plan.lines[after_line];
  st_.cancel_requested = true;
  fetched_memo_ = line.memo;
  fetched_at_ = line.at;
  pos_ = line.memo->next_line;
  if (after_line == end) {
    pos_ = loop_memo_->next_line;
    looped_ = true;
  }
  if (!take_cancel()) {
    result = kResultStop;
    return kPlanEnded;
  }
  clean = false;  // its handler may have changed anything
  if (!executing()) {
    skip_after(line.at);
    looped_ = false;
    return kPlanLeft;
  }
  k = after_line + 1;
  if (k > end) {
    k = 0;
    looped_ = false;
  }
  return kPlanGoesOn;
}

// A planned line's compiled statement run, as run_compiled_line runs it.
inline int ScriptRun::compiled_plan_line(CompiledLine& c, const std::string& raw,
                                         std::uint32_t at) {
  int outcome = run_compiled_statement(st_, c);
  if (outcome == compiled::kGaveUp)
    return st_.error ? guarded(kResultStop) : other_line(raw, at, true);
  if (!st_.error) st_.single_if = -1;
  return guarded(run_result_of(outcome));
}

// The value of a compiled line of integer operations alone, by its integer code, when its
// names' slots hold as they were found; false, with nothing changed, when the line's own way
// is to run instead (it then finds the same, and counts the integer code's miss).
inline bool ScriptRun::integer_code_value(CompiledLine& c, std::int32_t& n) const {
  return c.integers && c.generation == st_.names_generation && c.stamp == st_.var_stamp &&
         st_.vars && run_integer_code(st_.vars, c.integer_code, n);
}

// An assignment of integer operations alone, stored in place, as its compiled statement would
// run and store it; false, with nothing changed, when that statement is to run instead.
inline bool ScriptRun::integer_assignment(CompiledLine& c) {
  std::int32_t n;
  return integer_code_value(c, n) && store_integer_in_place(st_.vars[c.names[c.target].slot], n);
}

// The plan of the loop whose end line just went back to the line after `loop_memo_`; null when
// its body has a line that cannot be taken from a memo.
const ScriptRun::TightPlan* ScriptRun::tight_plan(const StructEntry& e) {
  for (TightPlan& plan : plans_)
    if (plan.loop == loop_memo_ && plan.loop_at == loop_memo_at_ &&
        plan.generation == st_.names_generation)
      return plan.usable ? &plan : nullptr;
  TightPlan& plan = plans_[next_plan_++ & 1];
  plan.loop = loop_memo_;
  plan.loop_at = loop_memo_at_;
  plan.generation = st_.names_generation;
  plan.usable = plan_body(plan, e.code == structure::kFor);
  if (!plan.usable) untight_loop_ = loop_memo_;
  return plan.usable ? &plan : nullptr;
}

// The body's lines are all remembered, each a plain kept line (no '%', no label, no '#', no
// error of its own), and the first line that starts with the loop's end keyword closes it.
bool ScriptRun::plan_body(TightPlan& plan, bool next) {
  plan.lines.clear();
  plan.integers_only = false;
  std::uint32_t at = plan.loop->next_line;
  while (plan.lines.size() < kMaxTightLines && at < text_end_) {
    auto found = memos_->lines.find(at);
    if (found == memos_->lines.end()) return false;
    LineMemo& memo = found->second;
    const std::string& raw = memo.line;
    if (!memo.has_line || memo.line_error || memo.has_percent || raw.size() > kMaxLineLength ||
        (!raw.empty() && (raw[0] == '#' || raw[0] == ':')))
      return false;
    TightPlan::Line line{&memo, at, TightPlan::kOther, 0, 0, nullptr};
    const CompiledLine* c = memo.compiled.get();
    if (raw.empty() || raw[0] == ';') {
      line.kind = TightPlan::kBlank;
    } else if (c && memo.compiled_generation == st_.names_generation &&
               (c->form == compiled::kAssignment || c->form == compiled::kReturn)) {
      bool integer = c->form == compiled::kAssignment && c->integers && !c->calls && !c->appends;
      line.kind = integer ? TightPlan::kInteger : TightPlan::kCompiled;
      line.compiled = c;
    }
    plan.lines.push_back(line);
    if (!memo.tokens.empty() && memo.generation == st_.names_generation) {
      const MemoToken& word = memo.tokens.front();
      if (word.start == 0 && word.type == token::kEntry && !word.is_operator &&
          (next ? word.index == kw::kNext || word.index == kw::kEndfor
                : word.index == kw::kEndwhile)) {
        // Alone on its line, as structure_line takes it: stepped here, or read by its statement.
        if (memo.tokens.size() == 1 && (word.end == raw.size() || blank_from(raw, word.end))) {
          plan.lines.back().kind = TightPlan::kEnd;
          plan.lines.back().index = word.index;
          plan.lines.back().after = word.end;
          plan.integers_only = std::all_of(
              plan.lines.begin(), plan.lines.end() - 1, [](const TightPlan::Line& l) {
                return l.kind == TightPlan::kBlank || l.kind == TightPlan::kInteger;
              });
        }
        return true;
      }
    }
    at = memo.next_line;
  }
  return false;
}

// The error machinery around a statement: handlers, reporting, and whether the run goes on.
inline int ScriptRun::guarded(int result) {
  if (st_.error == 0) return result;
  int r = result;
  if (handle_error(r)) return r;
  return kResultStop;
}

bool ScriptRun::handle_error(int& result) {
  int e = st_.error;
  if (e == kErrorExit) return false;
  if (e == kErrHandlerValue) {
    st_.error = 0;
    result = kResultContinue;
    return true;
  }
  if (e == kErrCancel) {
    if (st_.cancel_handler_mode == 1 || st_.cancel_handler_mode == 2) {
      result = kResultContinue;
      return enter_handler(true);
    }
    bool go_on = false;
    if (st_.cancel_handler_mode == 3 && call_handler_function(true, go_on)) {
      result = go_on ? kResultContinue : kResultStop;
      return go_on;
    }
    return false;
  }
  if (e >= kErrorExit) return false;
  st_.last_error = e;
  locate(line_offset_, st_.last_error_location);
  st_.last_error_location.text = text();
  if (st_.error_handler_mode == 1 || st_.error_handler_mode == 2) {
    result = kResultContinue;
    if (enter_handler(false)) return true;
    e = st_.error;
  }
  if (st_.error_handler_mode == 3) {
    bool go_on = false;
    if (call_handler_function(false, go_on)) {
      result = go_on ? kResultContinue : kResultStop;
      return go_on;
    }
  }
  if (st_.error_mode == kErrorModeOff && error_class(e) == 1) fill_error_information(e, false, true);
  bool go_on = report_error(st_, e);
  st_.additional_error_info.clear();
  if (go_on) {
    result = kResultContinue;
    return true;
  }
  return false;
}

// Mode 3: the named user-defined function of one parameter gets qlerrorarray. False when there is
// no such function (the error is then reported as usual). Its result's bit 0 keeps it installed,
// bit 1 stops the run; otherwise the run goes on after the failing line. An error inside it has
// been reported there and stops the run.
bool ScriptRun::call_handler_function(bool cancel, bool& go_on) {
  int& mode = cancel ? st_.cancel_handler_mode : st_.error_handler_mode;
  std::string name = lower_ascii(cancel ? st_.cancel_handler_function
                                        : st_.error_handler_function);
  int number = -1;
  for (std::size_t i = 0; i < st_.user_function_names.size(); ++i)
    if (st_.user_function_names[i] == name) number = static_cast<int>(i);
  bool usable = number >= 0 && !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                st_.user_functions[number].parameters.size() == 1;
  if (!usable) return false;
  int error = st_.error;
  fill_error_information(error, cancel, false);
  Value args[2] = {empty_value(), empty_value()};
  std::uint16_t slot = lookup_var(st_, "qlerrorarray");
  if (slot == kNoSlot || !duplicate_value(st_, read_var(st_, slot), args[1])) return false;
  st_.error = 0;
  Value out = empty_value();
  bool ok = call_user_function(st_, number, args, 1, out);
  free_value(st_, args[1]);
  if (!ok) {
    free_value(st_, out);
    go_on = false;
    return true;
  }
  std::int32_t bits = to_integer(st_, out, true) ? out.integer : 0;
  st_.error = 0;
  free_value(st_, out);
  if (!(bits & 1)) mode = 0;
  if (bits & 2) {
    st_.error = kErrorExit;
    go_on = false;
  } else {
    go_on = true;
  }
  return true;
}

// Mode 1 jumps to the handler label, mode 2 calls it like GoSub so that Return resumes after
// the failing line. Either way the mode is used up.
bool ScriptRun::enter_handler(bool cancel) {
  int number = st_.error;
  int& mode = cancel ? st_.cancel_handler_mode : st_.error_handler_mode;
  const char* label = cancel ? "CANCEL" : "QLERRORHANDLER";
  if (mode == 2) {
    if (st_.structs.size() >= structure::kMaxDepth) {
      st_.error = cancel ? kErrCancelHandlerNesting : kErrErrorHandlerNesting;
      return false;
    }
  }
  fill_error_information(number, cancel, !cancel || true);
  if (!cancel) {
    // A pending If or Switch must not keep the handler's lines skipped.
    if (StructEntry* top = innermost();
        top && (top->code == structure::kIf || top->code == structure::kIfElse ||
                top->code == structure::kSwitch))
      top->state = structure::kExecuting;
  }
  std::size_t target;
  if (!find_label(label, target)) {
    st_.error = kErrLabelNotFound;
    return false;
  }
  if (mode == 2) {
    std::uint16_t code = st_.single_if == 0   ? structure::kGosubFalse
                         : st_.single_if == 1 ? structure::kGosubTrue
                                              : structure::kGosubNone;
    push(code, structure::kExecuting, static_cast<std::uint32_t>(pos_), 0);
    st_.loop_context = false;
  }
  mode = 0;
  st_.error = 0;
  pos_ = target;
  return true;
}

void ScriptRun::fill_error_information(int number, bool cancel, bool with_variables) {
  ErrorLocation where;
  std::uint32_t in_buffer = locate(line_offset_, where);
  // A function's body starts after its definition line, so its lines count from there.
  bool in_function = body_.function >= 0 &&
                     body_.function < static_cast<int>(st_.user_functions.size());
  std::string segment = in_function ? st_.user_functions[body_.function].name : std::string();
  std::int32_t relative = in_function ? static_cast<std::int32_t>(in_buffer) : 0;
  std::string message = cancel ? "Cancel" : std::string(load_message(st_, number));
  std::string info = cancel ? "User pressed Cancel" : st_.additional_error_info;
  bool user_error = st_.user_error_code != 0;
  if (user_error && !cancel) message = st_.user_error_text;
  std::int32_t code = cancel ? kErrCancel : (user_error ? st_.user_error_code : number);

  std::uint32_t size = 12;
  Value array = empty_value();
  if (CreateMyArray(st_, array, &size, 1, 0) > 0) {
    auto put_int = [&](long k, std::int32_t n) {
      Value v = empty_value();
      v.kind = kind::kInt;
      v.integer = n;
      write_element(st_, array.text, k, v);
    };
    auto put_text = [&](long k, std::string_view s) {
      Value v = empty_value();
      v.text = heap_store_text(st_, s);
      if (!v.text) return;
      v.kind = kind::kString;
      write_element(st_, array.text, k, v);
    };
    put_int(0, code);
    put_text(1, text());
    put_int(2, static_cast<std::int32_t>(line_offset_));
    put_text(3, st_.assignment_target);
    put_text(4, where.file);
    put_text(5, message);
    put_text(6, info);
    put_text(7, segment);
    put_int(8, static_cast<std::int32_t>(where.line));
    put_int(9, relative);
    put_int(10, where.exact ? 1 : -1);
    put_int(11, 0);
    std::uint16_t slot = create_var(st_, "qlerrorarray", false);
    if (slot != kNoSlot) {
      assign_var_value(st_, slot, array);
    } else {
      free_value(st_, array);
    }
  }
  if (!with_variables) return;
  auto set_text = [&](const char* name, std::string_view s) {
    std::uint16_t slot = create_var(st_, name, false);
    if (slot != kNoSlot) assign_var_text(st_, slot, s);
  };
  auto set_number = [&](const char* name, std::int32_t n) {
    std::uint16_t slot = create_var(st_, name, false);
    if (slot != kNoSlot) assign_var_int(st_, slot, n);
  };
  set_text("qlerrorhandlerline", text());
  set_number("qlerrorhandleroffset", static_cast<std::int32_t>(line_offset_));
  set_text("qlerrorhandlerassignment", st_.assignment_target);
  set_text("qlerrorhandlerfile", where.file);
  set_text("qlerrortextstring", message);
  set_text("qlerroradditionalinfo", info);
  set_text("qlerrorinsegment", segment);
  set_number("qlerrorhandlerlinenumber", static_cast<std::int32_t>(where.line));
}

// ============================================================================================
// The statement executor
// ============================================================================================

// In skipped code only structure keywords matter; reading other lines' first word as a token
// would create variables for names that never run.
bool ScriptRun::skippable_line() const {
  std::size_t i = st_.tok.cursor;
  const std::string& line = text();
  while (i < line.size() && is_blank(line[i])) ++i;
  std::size_t j = i;
  while (j < line.size() && is_name_char(line[j])) ++j;
  if (j == i || j - i > kMaxNameLength) return true;
  int index = find_keyword(lower_ascii(std::string_view(line).substr(i, j - i)));
  return index < 0 || keyword_kind(index) != kwkind::kStructure;
}

// A line in skipped code that the long way would read only to find it skippable: what that way
// leaves behind (the current line, no error, no single-line If pending) without substituting,
// tokenizing or looking up its first word again. Called right after fetch() gave `raw`.
inline bool ScriptRun::passed_over(const std::string& raw, bool kept) {
  LineMemo* memo = fetched_memo_;
  if (!memo || !fast_paths(st_) || resume_to_ >= 0 || pending_line_error_) return false;
  if (memo->skip_class == 0) {
    bool plain = raw[0] != '#' && raw[0] != ':' && raw.size() <= kMaxLineLength &&
                 raw.find('%') == std::string::npos;
    if (plain) {
      take_line(raw, kept);
      set_line(st_, text().c_str());
    }
    memo->skip_class = !plain ? 3 : skippable_line() ? 1 : 2;
  }
  if (memo->skip_class != 1) return false;
  st_.error = 0;
  if (!st_.assignment_target.empty()) st_.assignment_target.clear();
  take_line(raw, kept);
  set_line(st_, text().c_str());
  st_.single_if = -1;
  return true;
}

// The line at `line_offset` has run and left its innermost structure not executing: when the
// lines from here to where reading them one by one would stop are known to change nothing but
// what the stop line sets again, the run goes there at once, charged for the lines it passed.
inline void ScriptRun::skip_block(std::size_t line_offset) {
  LineMemo* memo = fetched_at_ == line_offset ? fetched_memo_ : nullptr;
  // A line passed over in skipped code already had its chance, from the line before it.
  if (!memo || memo->skip_class == 1 || defining_ || resume_to_ >= 0 || st_.error ||
      pos_ != memo->next_line)
    return;
  if (memo->skip_jump == 0) memo->skip_jump = find_skip_jump(*memo) ? 2 : 1;
  if (memo->skip_jump != 2) {
    if (st_.structs.back().state == structure::kBreak) {
      pass_cases_after_break(*memo, line_offset);
    } else if (st_.structs.back().code == structure::kSwitch) {
      pass_unmatched_cases(*memo);
    }
    return;
  }
  std::int64_t lines = memo->skip_lines;
  // Nested blocks still need their entries; a line budget that runs out in between cancels
  // the run at the line where it runs out.
  if (st_.structs.size() + memo->skip_depth > structure::kMaxDepth) return;
  if (st_.line_budget >= 0 && st_.line_budget < lines) return;
  if (st_.line_budget > 0) st_.line_budget -= lines;
  if (memo->skip_clears_single_if) st_.single_if = -1;
  pos_ = memo->skip_target;
  // Skipped code is inside a structure of this run: its entry is the innermost.
  if (st_.structs.back().state == structure::kBreak) {
    pass_cases_after_break(*memo, line_offset);
  } else if (st_.structs.back().code == structure::kSwitch) {
    pass_unmatched_cases(*memo);
  }
}

// The memo of the line at pos_, which comes after `memo`'s line; null when it is not kept.
LineMemo* ScriptRun::memo_after(const LineMemo& memo) const {
  if (memo.successor_at == pos_ && memo.successor) return memo.successor;
  if (memo.other_successor_at == pos_ && memo.other_successor) return memo.other_successor;
  // Not yet fetched after that line: a line jumped to is remembered all the same.
  auto found = memos_->lines.find(static_cast<std::uint32_t>(pos_));
  return found == memos_->lines.end() ? nullptr : &found->second;
}

// A kept Case line whose value is one integer literal, read from its compiled form as the line
// itself would read it (see structure_line and valued_line).
bool ScriptRun::literal_case(LineMemo& memo, std::int32_t& value) const {
  if (memo.tokens.empty() || memo.generation != st_.names_generation) return false;
  const MemoToken& word = memo.tokens.front();
  if (word.start != 0 || word.type != token::kEntry || word.is_operator ||
      word.index != kw::kCase || memo.tokens.size() < 2)
    return false;
  const CompiledLine* c = kept_form(memo, memo.line, word.end, compiled::kSwitchValue);
  return c && literal_value(*c, value);
}

// While a Switch has matched none of its Cases, a Case line whose value is an integer literal
// other than the Switch's reads nothing, changes nothing but a pending single-line If and leaves
// the Switch skipping: a jump that stops at one goes on with that line's own jump, charged for
// the Case line too, up to the first Case line that may match (or any other line), which then
// runs as usual.
void ScriptRun::pass_unmatched_cases(const LineMemo& from) {
  const StructEntry* e = innermost();
  if (!e || e->code != structure::kSwitch ||
      (e->state != structure::kFalse && e->state != structure::kContinue))
    return;
  const std::uint32_t start = static_cast<std::uint32_t>(pos_);
  if (take_case_jump(unmatched_jumps_.find(start, static_cast<std::uint32_t>(e->value)), false))
    return;
  std::uint32_t charged = 0;
  std::uint8_t deepest = 0;
  const LineMemo* memo = &from;
  for (;;) {
    LineMemo* next = memo_after(*memo);
    if (!next) return;
    std::int32_t value;
    const bool case_line = broken_switch_line(*next) == kCaseLine;
    const bool literal = case_line && literal_case(*next, value);
    if (!case_line || (literal && value == e->value)) {
      // Where the Case lines that cannot match end, whatever reads the lines: remembered.
      if (charged != 0)
        unmatched_jumps_.keep(CaseJump{start, static_cast<std::uint32_t>(e->value),
                                       static_cast<std::uint32_t>(pos_), charged, deepest});
      return;
    }
    if (!literal || !pass_case_line(*next, charged, deepest)) return;
    memo = next;
  }
}

// Takes a remembered run of jumps whole (`close`: it ends by closing the Switch, as its
// EndSwitch would), when the depth and the budget let every one of them go; false, with nothing
// changed, otherwise.
bool ScriptRun::take_case_jump(const CaseJump* jump, bool close) {
  if (!jump) return false;
  std::int64_t all = jump->lines;
  if (st_.structs.size() + jump->depth > structure::kMaxDepth ||
      (st_.line_budget >= 0 && st_.line_budget < all))
    return false;
  if (st_.line_budget > 0) st_.line_budget -= all;
  st_.single_if = -1;
  if (close) pop();
  pos_ = jump->target;
  return true;
}

// A Case line at pos_ that reads nothing passed over with the lines its own jump passes over,
// charged for them all, as running it and then jumping would go; false, with nothing changed,
// when it is to be read.
bool ScriptRun::pass_case_line(LineMemo& line, std::uint32_t& charged, std::uint8_t& deepest) {
  if (line.skip_class == 1) return false;
  if (line.skip_jump == 0) line.skip_jump = find_skip_jump(line) ? 2 : 1;
  if (line.skip_jump != 2) return false;
  std::int64_t lines = std::int64_t{line.skip_lines} + 1;
  if (st_.structs.size() + line.skip_depth > structure::kMaxDepth) return false;
  if (st_.line_budget >= 0 && st_.line_budget < lines) return false;
  if (st_.line_budget > 0) st_.line_budget -= lines;
  st_.single_if = -1;
  pos_ = line.skip_target;
  charged += static_cast<std::uint32_t>(lines);
  deepest = std::max(deepest, line.skip_depth);
  return true;
}

// Once Break has left its Switch, every Case line up to the Switch's end reads nothing and
// changes nothing but a pending single-line If: a jump that stops at one goes on with that
// line's own jump (known once the line has been read there), charged for the Case line too;
// and a jump that stops at the EndSwitch closes the Switch as that line would.
void ScriptRun::pass_cases_after_break(const LineMemo& from, std::size_t from_at) {
  const StructEntry* e = innermost();
  if (!e || e->code != structure::kSwitch || e->state != structure::kBreak) return;
  const std::uint32_t start = static_cast<std::uint32_t>(pos_);
  if (take_case_jump(broken_jumps_.find(static_cast<std::uint32_t>(from_at), start), true)) return;
  std::uint32_t charged = 0;
  std::uint8_t deepest = 0;
  const LineMemo* memo = &from;
  for (;;) {
    LineMemo* next = memo_after(*memo);
    if (!next) return;
    int kind = broken_switch_line(*next);
    if (kind == kSwitchEndLine) {
      // Its EndSwitch closes the Switch: the run goes on after it.
      if (st_.line_budget == 0) return;
      if (st_.line_budget > 0) --st_.line_budget;
      st_.single_if = -1;
      pop();
      pos_ = next->next_line;
      broken_jumps_.keep(
          CaseJump{static_cast<std::uint32_t>(from_at), start, next->next_line, charged + 1, deepest});
      return;
    }
    if (kind != kCaseLine || !pass_case_line(*next, charged, deepest)) return;
    memo = next;
  }
}

// The first bytes of `text` as one word, ASCII letters in lower case (setting the bit that tells
// the cases apart turns nothing else into a lower-case letter).
template <class Word>
Word lower_word(const char* text) {
  Word w;
  std::memcpy(&w, text, sizeof w);
  return w | static_cast<Word>(0x2020202020202020ULL);
}

// What a kept line is to a Switch that Break has left: the word Case and whatever follows it
// after a blank, EndSwitch or EndSelect with nothing after it but a comment, or neither; also
// neither when reading it could raise or substitute anything.
int ScriptRun::broken_switch_line(const LineMemo& memo) {
  const std::string& raw = memo.line;
  if (!memo.has_line || memo.line_error || memo.has_percent || raw.size() < 4 ||
      raw.size() > kMaxLineLength)
    return kOtherLine;
  if (lower_word<std::uint32_t>(raw.data()) == lower_word<std::uint32_t>("case"))
    return raw.size() == 4 || is_blank(raw[4]) || raw[4] == ';' ? kCaseLine : kOtherLine;
  if (raw.size() < 9) return kOtherLine;
  std::uint64_t w = lower_word<std::uint64_t>(raw.data());
  char last = static_cast<char>(raw[8] | 0x20);
  bool end = (w == lower_word<std::uint64_t>("endswitc") && last == 'h') ||
             (w == lower_word<std::uint64_t>("endselec") && last == 't');
  return end && blank_from(raw, 9) ? kSwitchEndLine : kOtherLine;
}

// Walks the skipped lines after `memo`'s line once, as fetching them would give them.
bool ScriptRun::find_skip_jump(LineMemo& memo) {
  constexpr std::uint32_t kMaxWalk = kMaxLineMemos;
  std::size_t saved_pos = pos_;
  int saved_error = pending_line_error_;
  LineMemo* saved_memo = fetched_memo_;
  std::size_t saved_at = fetched_at_;
  SkipWalk walk;
  std::string line;
  std::size_t at = 0;
  SkipWalk::Step step = SkipWalk::kGiveUp;
  pos_ = memo.next_line;
  while (walk.lines() < kMaxWalk && fetch(line, at)) {
    step = walk.feed(line, pending_line_error_ != 0);
    if (step != SkipWalk::kGoOn) break;
  }
  pos_ = saved_pos;
  pending_line_error_ = saved_error;
  fetched_memo_ = saved_memo;
  fetched_at_ = saved_at;
  if (step != SkipWalk::kStop || walk.lines() == 0) return false;
  memo.skip_target = static_cast<std::uint32_t>(at);
  memo.skip_lines = walk.lines();
  memo.skip_depth = static_cast<std::uint8_t>(std::min<std::size_t>(walk.depth(), 255));
  memo.skip_clears_single_if = walk.clears_single_if();
  return true;
}

// `structure_first`: the line's first word is known to be a structure keyword (its memo's
// skip class), so that skipped code need not look it up again.
int ScriptRun::execute_statement(bool try_compiled, bool structure_first) {
  if (try_compiled && st_.tok.memo && executing()) {
    if (CompiledLine* c = compiled_statement(st_, *st_.tok.memo, st_.tok.cursor)) {
      bool single_if = c->form == compiled::kCondition && c->then_part;
      int r = single_if ? run_compiled_single_if(st_, *st_.tok.memo, *c)
                        : run_compiled_statement(st_, *c);
      if (single_if && r != compiled::kGaveUp) clear_single_if_ = false;
      if (r != compiled::kGaveUp) return run_result_of(r);
      if (st_.error) return kResultStop;  // a compiled call the user cancelled
    }
  }
  if (!structure_first && !executing() && skippable_line()) return kResultContinue;
  bool indirect = false;
  int type = token::kEntry;
  if (replay_leading_entry(st_) < 0) {
    indirect = skip_char(st_, '*');
    type = get_token(st_);
  }
  if (st_.error) return kResultStop;
  if (type == token::kEnd) {
    set_error(st_, kErrMissingStatement);
    return kResultStop;
  }
  if (type == token::kEntry && st_.tok.index >= 0 && st_.tok.index < kKeywordCount) {
    std::uint32_t k = keyword_kind(st_.tok.index);
    if (k == kwkind::kStructure) return structure(st_.tok.index);
    if (k == kwkind::kCommand) return executing() ? command(st_.tok.index) : kResultContinue;
  }
  if (!executing()) return kResultContinue;
  Value v = empty_value();
  ProcessSubExpression(st_, v, true, indirect, &line_source_);
  free_value(st_, v);
  return st_.error ? kResultStop : kResultContinue;
}

bool ScriptRun::push(std::uint16_t code, std::uint8_t state, std::uint32_t position,
                     std::int32_t value) {
  if (st_.structs.size() >= structure::kMaxDepth) {
    set_error(st_, kErrNestingTooDeep);
    return false;
  }
  StructEntry e{};
  e.code = code;
  e.position = position;
  e.line = static_cast<std::uint32_t>(line_offset_);
  e.buffer = id_;
  e.function = -1;
  e.segment = 0;
  e.state = state;
  e.loop_flag = st_.loop_context ? 1 : 0;
  e.value = value;
  e.enumerator = kNoSlot;
  st_.structs.push_back(e);
  return true;
}

// True when this run is a function body or a called file: the call's entry lies directly below
// the run's own entries, so a closing keyword with nothing of the run's own open meets it.
bool ScriptRun::inside_call() const {
  if (base_depth_ == 0 || st_.structs.size() < base_depth_) return false;
  std::uint16_t code = st_.structs[base_depth_ - 1].code;
  return code == structure::kFunctionCall || code == structure::kCall;
}

// The entry a closing keyword closes: the innermost one, of its code (or `other`). 3354 when
// the stack is empty, 3357 when the innermost entry is of another kind (a call's included).
StructEntry* ScriptRun::closing(std::uint16_t code, std::uint16_t other) {
  StructEntry* e = innermost();
  if (!e) {
    set_error(st_, inside_call() ? kErrEndNoMatch : kErrEndWithoutStructure);
    return nullptr;
  }
  if (e->code != code && (other == 0 || e->code != other)) {
    set_error(st_, kErrEndNoMatch);
    return nullptr;
  }
  return e;
}

void ScriptRun::pop() {
  st_.loop_context = st_.structs.back().loop_flag != 0;
  st_.structs.pop_back();
}

bool ScriptRun::rest_is_empty() const {
  char c = peek_char(st_);
  return c == '\0' || c == ';';
}

// 3074: a token follows a statement whose form is complete.
void ScriptRun::past_end() {
  set_error(st_, kErrPastEnd);
  add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
}

int ScriptRun::rest_of_line_as_statement() {
  clear_single_if_ = true;
  return execute_statement();
}

// The expression that follows a statement keyword; an empty one is 3061.
bool ScriptRun::statement_expression(Value& v) {
  if (get_token(st_) == token::kEnd && !st_.error) {
    set_error(st_, kErrIllegalSyntax);
    return false;
  }
  if (evaluate(v)) return true;
  free_value(st_, v);
  return false;
}

// The condition of the current If, ElseIf or While line through the compiled form of its memo;
// false when that is not a condition or it gave up, with nothing changed. The tokens are left as reading the condition
// would leave them.
bool ScriptRun::compiled_condition(bool& truth, bool then_allowed, bool& then_seen) {
  CompiledLine* c = st_.tok.memo->compiled.get();
  TokenState& t = st_.tok;
  if (c->form != compiled::kCondition || t.start != c->keyword_start ||
      t.cursor != c->after || (c->then_follows && !then_allowed) ||
      !run_compiled_condition(st_, *c, truth))
    return false;
  then_seen = c->then_follows;
  t.cursor = c->end;
  t.type = then_seen ? token::kEntry : token::kEnd;
  t.index = then_seen ? static_cast<std::int16_t>(kw::kThen) : static_cast<std::int16_t>(-1);
  return true;
}

// The integer of the current Switch or Case line through the compiled form of its memo, as
// compiled_condition does for conditions.
bool ScriptRun::compiled_switch_value(std::int32_t& value) {
  CompiledLine* c = st_.tok.memo->compiled.get();
  TokenState& t = st_.tok;
  if (c->form != compiled::kSwitchValue || t.start != c->keyword_start || t.cursor != c->after ||
      !run_compiled_switch_value(st_, *c, value))
    return false;
  t.cursor = c->end;
  t.type = token::kEnd;
  t.index = -1;
  return true;
}

// A condition of If, ElseIf and While: any number, a float rounded (one outside the integer
// range is true).
bool ScriptRun::condition(bool& truth, bool then_allowed, bool& then_seen) {
  then_seen = false;
  if (LineMemo* m = st_.tok.memo; m && compiled_form(st_, *m) &&
      compiled_condition(truth, then_allowed, then_seen))
    return true;
  if (st_.error) return false;  // a compiled call the user cancelled
  Value v = empty_value();
  if (!statement_expression(v)) return false;
  bool ok = true;
  if (v.kind & kind::kFloat) {
    truth = std::fabs(v.real) >= 2147483645.0 || std::round(v.real) != 0.0;
  } else if (to_integer(st_, v, true)) {
    truth = v.integer != 0;
  } else {
    st_.error = 0;
    set_error(st_, kErrToNumber);
    ok = false;
  }
  free_value(st_, v);
  if (!ok) return false;
  const TokenState& t = st_.tok;
  if (t.type == token::kEntry && t.index == kw::kThen && then_allowed) {
    then_seen = true;
    return true;
  }
  if (t.type != token::kEnd) {
    set_error(st_, kErrThenNotFound);
    add_error_info(st_, load_message(st_, kMsgExtraPunctuation));
    return false;
  }
  return true;
}

int ScriptRun::structure(int index) {
  switch (index) {
    case kw::kIf: return if_statement();
    case kw::kElseif: return else_if();
    case kw::kElse: return else_statement();
    case kw::kThen: return then_statement();
    case kw::kEndif: return end_if();
    case kw::kSwitch:
    case kw::kSelect: return switch_statement();
    case kw::kCase: return case_statement();
    case kw::kEndswitch:
    case kw::kEndselect: return end_switch();
    case kw::kWhile: return while_statement();
    case kw::kEndwhile: return end_while();
    case kw::kFor: return for_statement();
    case kw::kNext:
    case kw::kEndfor: return next_statement();
    case kw::kForeach:
      if (!executing()) return push(structure::kForEach, structure::kSkipped, 0, 0)
                                   ? kResultTracked : kResultStop;
      set_error(st_, kErrFunctionNotDefined);
      add_error_info(st_, "ForEach needs COM objects, which are not available in this build yet");
      return kResultStop;
    case kw::kBreak: return break_continue(true);
    case kw::kContinue: return break_continue(false);
    case kw::kEnd: return end_statement();
    case kw::kGosub: return executing() ? gosub() : kResultContinue;
    case kw::kReturn: return executing() ? return_statement() : kResultContinue;
    case kw::kTo:
      if (!executing()) return kResultContinue;
      if (StructEntry* e = innermost(); e && e->code == structure::kFor) return to_part(*e, true);
      set_error(st_, kErrMisplacedTo);
      return kResultStop;
    default:
      set_error(st_, kErrIllegalSyntax);
      return kResultStop;
  }
}

int ScriptRun::if_statement() {
  clear_single_if_ = false;
  if (!executing()) {
    if (has_statement_after_then(std::string_view(text()).substr(st_.tok.cursor)))
      return kResultContinue;
    return push(structure::kIf, structure::kSkipped, 0, 0) ? kResultTracked : kResultStop;
  }
  bool truth = false, then_seen = false;
  if (!condition(truth, true, then_seen)) return kResultStop;
  if (then_seen && !rest_is_empty()) {
    st_.single_if = truth ? 1 : 0;
    if (!truth) return kResultContinue;
    int r = execute_statement();
    st_.single_if = 1;  // an Else line after it must still see the If
    return r;
  }
  return open_if(truth);
}

int ScriptRun::open_if(bool truth) {
  return push(structure::kIf, truth ? structure::kExecuting : structure::kFalse, 0, 0)
             ? kResultTracked
             : kResultStop;
}

int ScriptRun::else_if() {
  StructEntry* e = innermost();
  if (!e || e->code != structure::kIf) {
    set_error(st_, kErrElseIfNoIf);
    return kResultStop;
  }
  if (e->state == structure::kFalse) {
    bool truth = false, then_seen = false;
    if (!condition(truth, true, then_seen)) return kResultStop;
    if (then_seen && !rest_is_empty()) {
      set_error(st_, kErrPastEnd);
      add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
      return kResultStop;
    }
    if (truth) innermost()->state = structure::kExecuting;
  } else if (e->state == structure::kExecuting) {
    e->state = structure::kSkipped;
  }
  return kResultTracked;
}

int ScriptRun::else_statement() {
  if (!rest_is_empty()) {
    clear_single_if_ = false;
    if (!executing()) return kResultContinue;
    if (st_.single_if < 0) {
      set_error(st_, kErrNoIfForElse);
      return kResultStop;
    }
    if (st_.single_if != 0) return kResultContinue;
    return rest_of_line_as_statement();
  }
  StructEntry* e = innermost();
  if (!e) {
    set_error(st_, inside_call() ? kErrElseNoIf : kErrEndWithoutStructure);
    return kResultStop;
  }
  if (e->code != structure::kIf) {
    set_error(st_, kErrElseNoIf);
    return kResultStop;
  }
  if (e->state == structure::kExecuting) {
    e->state = structure::kFalse;
  } else if (e->state == structure::kFalse) {
    e->state = structure::kExecuting;
  }
  e->code = structure::kIfElse;
  return kResultTracked;
}

int ScriptRun::then_statement() {
  clear_single_if_ = false;
  if (!executing()) return kResultContinue;
  if (st_.single_if < 0) {
    set_error(st_, kErrNoIfForElse);
    return kResultStop;
  }
  if (st_.single_if != 1) return kResultContinue;
  return rest_of_line_as_statement();
}

int ScriptRun::end_if() {
  if (!nothing_after()) return kResultStop;
  StructEntry* e = closing(structure::kIf, structure::kIfElse);
  if (!e) return kResultStop;
  std::uint8_t request = e->state & (structure::kBreak | structure::kContinue);
  pop();
  if (request) {
    StructEntry* outer = innermost();
    if (!outer) {
      set_error(st_, kErrRequestNoLoop);
      return kResultStop;
    }
    outer->state = request;
  }
  return kResultTracked;
}

// The integer value of an expression for Switch and Case: an INT or a text that reads as one.
bool ScriptRun::integer_value(std::int32_t& out) {
  if (LineMemo* m = st_.tok.memo; m && compiled_form(st_, *m) && compiled_switch_value(out))
    return true;
  if (st_.error) return false;  // a compiled call the user cancelled
  Value v = empty_value();
  if (!statement_expression(v)) return false;
  bool ok = !(v.kind & kind::kFloat) && to_integer(st_, v, false);
  out = v.integer;
  free_value(st_, v);
  if (!ok) {
    st_.error = 0;
    set_error(st_, kErrSwitchNotInteger);
    return false;
  }
  if (st_.tok.type != token::kEnd) {
    set_error(st_, kErrPastEnd);
    add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
    return false;
  }
  return true;
}

int ScriptRun::switch_statement() {
  if (!executing()) return push(structure::kSwitch, structure::kSkipped, 0, 0) ? kResultTracked
                                                                                : kResultStop;
  std::int32_t value = 0;
  if (!integer_value(value)) return kResultStop;
  return open_switch(value);
}

int ScriptRun::open_switch(std::int32_t value) {
  if (!push(structure::kSwitch, structure::kFalse, 0, value)) return kResultStop;
  st_.loop_context = true;
  return kResultTracked;
}

int ScriptRun::case_statement() {
  StructEntry* e = innermost();
  if (!e || e->code != structure::kSwitch) {
    set_error(st_, kErrCaseNoSwitch);
    return kResultStop;
  }
  if (e->state == structure::kFalse || e->state == structure::kContinue) {
    std::int32_t value = 0;
    if (!integer_value(value)) return kResultStop;
    e = innermost();
    if (value == e->value) e->state = structure::kExecuting;
  }
  return kResultTracked;
}

int ScriptRun::end_switch() {
  if (!nothing_after()) return kResultStop;
  if (!closing(structure::kSwitch)) return kResultStop;
  pop();
  return kResultTracked;
}

int ScriptRun::while_statement() {
  if (!executing()) return push(structure::kWhile, structure::kSkipped, 0, 0) ? kResultTracked
                                                                               : kResultStop;
  bool truth = false, then_seen = false;
  if (!condition(truth, false, then_seen)) return kResultStop;
  return open_while(truth);
}

int ScriptRun::open_while(bool truth) {
  if (!push(structure::kWhile, truth ? structure::kExecuting : structure::kFalse,
            static_cast<std::uint32_t>(line_offset_), 0))
    return kResultStop;
  st_.loop_context = true;
  return kResultTracked;
}

int ScriptRun::end_while() {
  if (!nothing_after()) return kResultStop;
  StructEntry* e = closing(structure::kWhile);
  if (!e) return kResultStop;
  if (e->state == structure::kExecuting || e->state == structure::kContinue) {
    if (fast_paths(st_) && looping_while(*e)) {
      show_loop_line();
      return kResultTracked;
    }
    pos_ = e->position;
  }
  pop();
  return kResultTracked;
}

// EndWhile of a loop whose While line has a compiled condition: the condition is tested here,
// and while it holds, the loop's entry stays as the While line would push it again and the run
// goes on after that line. A condition that fails or gives up, or a line budget that would end
// the run at the While line, goes back to the line.
bool ScriptRun::looping_while(StructEntry& e) {
  if (st_.line_budget >= 0 && st_.line_budget < 2) return false;
  LineMemo* loop = memo_at(e.position);
  if (!loop) return false;
  if (loop != tested_while_ || tested_while_generation_ != st_.names_generation) {
    if (!loop->has_line || loop->line_error || loop->has_percent || !loop->compiled ||
        loop->compiled_generation != st_.names_generation || loop->tokens.empty() ||
        loop->generation != st_.names_generation)
      return false;
    const MemoToken& first = loop->tokens.front();
    const CompiledLine& c = *loop->compiled;
    if (first.start != 0 || first.type != token::kEntry || first.index != kw::kWhile ||
        c.form != compiled::kCondition || c.keyword_start != 0 || c.after != first.end ||
        c.then_follows)
      return false;
    tested_while_ = loop;
    tested_while_generation_ = st_.names_generation;
  }
  bool truth = false;
  if (std::int32_t n; integer_code_value(*loop->compiled, n)) truth = n != 0;
  else if (!run_compiled_condition(st_, *loop->compiled, truth)) return false;
  if (!truth) return false;
  e.state = structure::kExecuting;
  st_.loop_context = true;
  if (st_.line_budget > 0) --st_.line_budget;  // the While line's, charged here
  pos_ = loop->next_line;
  return true;
}

// The memo of the line at `offset` that a loop goes back to, remembered for the next pass.
LineMemo* ScriptRun::memo_at(std::uint32_t offset) {
  if (!loop_memo_ || loop_memo_at_ != offset) {
    auto found = memos_->lines.find(offset);
    if (found == memos_->lines.end()) return nullptr;
    loop_memo_ = &found->second;
    loop_memo_at_ = offset;
  }
  return loop_memo_;
}

bool numeric(InterpreterState& st, Value& v) {
  if (v.kind & (kind::kInt | kind::kFloat)) return true;
  if (!(v.kind & (kind::kString | kind::kUnicode))) return false;
  int saved = st.error;
  if (to_integer(st, v, false)) return true;
  st.error = saved;
  if (to_float(st, v)) return true;
  st.error = saved;
  return false;
}

// Keeps only the numeric representation of a value, the way a For counter holds it.
void keep_number(InterpreterState& st, Value& v) {
  if (v.kind & kind::kInt && !(v.kind & kind::kFloat)) {
    std::int32_t i = v.integer;
    free_value(st, v);
    v.kind = kind::kInt;
    v.integer = i;
  } else {
    double d = v.real;
    free_value(st, v);
    v.kind = kind::kFloat;
    v.real = d;
  }
}

int ScriptRun::for_statement() {
  if (!executing()) return push(structure::kFor, structure::kSkipped, 0, 0) ? kResultTracked
                                                                             : kResultStop;
  if (get_token(st_) != token::kVariable) {
    if (!st_.error) set_error(st_, kErrForSyntax);
    return kResultStop;
  }
  std::uint16_t slot = st_.tok.var_slot;
  if (get_token(st_) != token::kEntry || st_.tok.index != kw::kAssign) {
    if (!st_.error) set_error(st_, kErrForSyntax);
    return kResultStop;
  }
  get_token(st_);
  Value start = empty_value();
  if (!evaluate(start)) {
    free_value(st_, start);
    return kResultStop;
  }
  if (!numeric(st_, start)) {
    free_value(st_, start);
    set_error(st_, kErrForNotNumber);
    return kResultStop;
  }
  keep_number(st_, start);
  if (st_.tok.type != token::kEntry || st_.tok.index != kw::kTo) {
    set_error(st_, kErrForSyntax);
    return kResultStop;
  }
  assign_var_value(st_, slot, start);
  std::uint32_t to_cursor = static_cast<std::uint32_t>(st_.tok.start);
  if (!push(structure::kFor, structure::kExecuting, to_cursor, slot)) return kResultStop;
  st_.loop_context = true;
  st_.tok.cursor = to_cursor;
  int result = to_part(st_.structs.back(), false);
  if (result == kResultStop) {
    pop();  // a For whose To part failed was never entered
    return result;
  }
  if (result == kResultTracked && st_.error == 0 && fast_paths(st_)) remember_counted_loop(to_cursor);
  return result;
}

// Decided once per remembered line: its text, and so the answer, cannot change.
void ScriptRun::remember_counted_loop(std::size_t to_cursor) {
  LineMemo* memo = fetched_at_ == line_offset_ ? fetched_memo_ : nullptr;
  if (!memo || memo->counted_checked) return;
  memo->counted_checked = true;
  ForBound end, step;
  // A line that substitution or a run-time #include changed is not the line the memo holds.
  const std::string& line = text();
  if (memo->line != line || to_cursor > line.size() ||
      !simple_for_bounds(std::string_view(line).substr(to_cursor), end, step))
    return;
  if (end.is_name || step.is_name) {
    auto names = std::make_shared<ForBoundNames>();
    names->generation = st_.names_generation;
    names->end_is_name = end.is_name;
    names->step_is_name = step.is_name;
    if ((end.is_name && !bound_variable(*memo, to_cursor, end, names->end)) ||
        (step.is_name && !bound_variable(*memo, to_cursor, step, names->step)))
      return;
    memo->counted_names = std::move(names);
  }
  memo->counted = true;
  memo->counted_end = end.value;
  memo->counted_step = step.value;
}

// The name of a To or By part as the line's tokens read it: a variable, or nothing.
bool ScriptRun::bound_variable(const LineMemo& memo, std::size_t to_cursor, const ForBound& bound,
                               CompiledName& out) const {
  if (memo.generation != st_.names_generation) return false;
  std::size_t start = to_cursor + bound.name_at;
  for (const MemoToken& m : memo.tokens) {
    if (m.start != start) continue;
    if (m.type != token::kVariable || m.end != start + bound.name_length ||
        m.text.size() > static_cast<std::size_t>(kMaxNameLength))
      return false;
    std::memcpy(out.name, m.text.data(), m.text.size());
    out.slot = m.slot;
    return true;
  }
  return false;
}

// The INT a variable part of a counted loop holds now; false when it holds anything else.
bool ScriptRun::bound_value(CompiledName& name, std::int32_t& value) const {
  std::uint16_t slot = resolve_name(st_, name);
  if (slot == kNoSlot || st_.vars[slot].kind != kind::kInt) return false;
  value = st_.vars[slot].integer;
  return true;
}

// Next came back to a For line of literal bounds: the counter is stepped and tested here as the
// To part would do it, without substituting and reading the line again. A counter that is no
// longer a plain INT takes the long way, which raises what it raises.
bool ScriptRun::counted_step(const std::string& raw, std::size_t line_offset, bool kept) {
  StructEntry* e = innermost();
  const LineMemo* loop = fetched_at_ == line_offset ? fetched_memo_ : nullptr;
  if (!loop || !loop->counted || !e || e->code != structure::kFor || e->line != line_offset ||
      pending_line_error_ || static_cast<std::size_t>(resume_to_) > raw.size())
    return false;
  CountedStep next;
  if (!count_step(*loop, *e, next)) return false;
  if (!next.wrapped) store_counter(*e, next.value);
  e->state = next.holds ? structure::kExecuting : structure::kFalse;
  resume_to_ = -1;
  take_line(raw, kept);
  set_line(st_, text().c_str());
  return true;
}

// One step of a counted loop's counter and its test, as the To part computes them; false, with
// nothing changed, when the counter is not a plain INT.
inline bool ScriptRun::count_step(const LineMemo& loop, const StructEntry& e,
                                  CountedStep& out) const {
  std::int32_t end = loop.counted_end, step = loop.counted_step;
  // The To part reads its end, then its step, then the counter.
  if (ForBoundNames* names = loop.counted_names.get()) {
    if (names->generation != st_.names_generation ||
        (names->end_is_name && !bound_value(names->end, end)) ||
        (names->step_is_name && !bound_value(names->step, step)))
      return false;
  }
  const VarRecord& counter = st_.vars[static_cast<std::uint16_t>(e.value)];
  if (counter.kind != kind::kInt) return false;
  out.value = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter.integer) +
                                        static_cast<std::uint32_t>(step));
  out.wrapped = counter_wrapped(out.value, step);
  out.holds = !out.wrapped && (step < 0 ? end <= out.value : end >= out.value);
  return true;
}

inline void ScriptRun::store_counter(const StructEntry& e, std::int32_t value) {
  // An INT owning no text takes the fields that storing an INT value would give it.
  if (store_integer_in_place(st_.vars[static_cast<std::uint16_t>(e.value)], value)) return;
  Value stepped = empty_value();
  stepped.kind = kind::kInt;
  stepped.integer = value;
  assign_var_value(st_, static_cast<std::uint16_t>(e.value), stepped);
}

// Next of a counted loop that goes on: the For line's own step and test, done here, and the
// run goes on at the line after it, as if that line had been fetched and read. A loop that
// ends, or a line budget that would end the run at the For line, goes back to the line.
inline bool ScriptRun::counted_next(StructEntry& e) {
  if (st_.line_budget >= 0 && st_.line_budget < 2) return false;
  const LineMemo* found = memo_at(e.line);
  if (!found) return false;
  const LineMemo& loop = *found;
  if (found != counted_for_) {
    if (!loop.has_line || !loop.counted || loop.line_error) return false;
    counted_for_ = found;
  }
  if (e.position > loop.line.size()) return false;
  CountedStep next;
  if (!count_step(loop, e, next) || !next.holds) return false;
  store_counter(e, next.value);
  e.state = structure::kExecuting;
  if (st_.line_budget > 0) --st_.line_budget;  // the For line's, charged here
  pos_ = loop.next_line;
  return true;
}

// "To end [By step]": step the counter when a Next came back, then test it.
int ScriptRun::to_part(StructEntry& entry, bool reentered) {
  std::size_t index = static_cast<std::size_t>(&entry - st_.structs.data());
  if (get_token(st_) != token::kEntry || st_.tok.index != kw::kTo) {
    if (!st_.error) set_error(st_, kErrForSyntax);
    return kResultStop;
  }
  get_token(st_);
  Value end = empty_value(), step = empty_value();
  bool ok = evaluate(end) && numeric(st_, end);
  if (ok && st_.tok.type == token::kEntry && st_.tok.index == kw::kBy) {
    get_token(st_);
    ok = evaluate(step) && numeric(st_, step);
    if (ok && st_.tok.type != token::kEnd) {
      free_value(st_, end);
      free_value(st_, step);
      set_error(st_, kErrPastEnd);
      add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
      return kResultStop;
    }
  } else if (ok) {
    if (st_.tok.type != token::kEnd) {
      free_value(st_, end);
      past_end();
      return kResultStop;
    }
    step.kind = kind::kInt;
    step.integer = 1;
  }
  if (!ok) {
    free_value(st_, end);
    free_value(st_, step);
    if (!st_.error) set_error(st_, kErrForNotNumber);
    return kResultStop;
  }
  std::uint16_t slot = static_cast<std::uint16_t>(st_.structs[index].value);
  Value counter = empty_value();
  bool have = duplicate_value(st_, read_var(st_, slot), counter);
  bool wrapped = false;
  if (have && reentered) {
    Value next = empty_value();
    have = apply_binary(st_, kw::kPlus, counter, step, next);
    free_value(st_, counter);
    counter = next;
    // A counter stepped past the end of the integers keeps its last value and ends the loop.
    wrapped = have && !(counter.kind & kind::kFloat) && !(step.kind & kind::kFloat) &&
              counter_wrapped(counter.integer, step.integer);
    if (have && !wrapped) {
      Value stored = empty_value();
      have = duplicate_value(st_, counter, stored);
      if (have) assign_var_value(st_, slot, stored);
    }
  }
  bool negative = (step.kind & kind::kFloat) ? step.real < 0 : step.integer < 0;
  Value test = empty_value();
  if (have && !wrapped)
    have = apply_binary(st_, negative ? kw::kLessEqual : kw::kGreaterEqual, end, counter, test);
  bool holds = have && !wrapped && test.integer != 0;
  free_value(st_, test);
  free_value(st_, counter);
  free_value(st_, end);
  free_value(st_, step);
  if (!have) return kResultStop;
  st_.structs[index].state = holds ? structure::kExecuting : structure::kFalse;
  return kResultTracked;
}

int ScriptRun::next_statement() {
  if (!nothing_after()) return kResultStop;
  StructEntry* e = closing(structure::kFor, structure::kForEach);
  if (!e) return kResultStop;
  if (e->state == structure::kExecuting || e->state == structure::kContinue) {
    e->state = structure::kExecuting;
    if (fast_paths(st_) && counted_next(*e)) {
      show_loop_line();
      return kResultTracked;
    }
    pos_ = e->line;
    resume_to_ = e->position;
    return kResultTracked;
  }
  pop();
  return kResultTracked;
}

int ScriptRun::break_continue(bool is_break) {
  if (!executing()) return kResultContinue;
  if (!nothing_after()) return kResultStop;
  if (!st_.loop_context) {
    set_error(st_, is_break ? kErrBreakOutside : kErrContinueOutside);
    return kResultStop;
  }
  StructEntry* e = innermost();
  if (!e) {
    set_error(st_, is_break ? kErrBreakOutside : kErrContinueOutside);
    return kResultStop;
  }
  e->state = is_break ? structure::kBreak : structure::kContinue;
  return kResultTracked;
}

int ScriptRun::end_statement() {
  if (get_token(st_) == token::kEntry) {
    switch (st_.tok.index) {
      case kw::kIf: return end_if();
      case kw::kWhile: return end_while();
      case kw::kSwitch:
      case kw::kSelect: return end_switch();
      case kw::kFor: return next_statement();
      default: break;
    }
  }
  if (!st_.error) set_error(st_, kErrUnidentifiedEnd);
  return kResultStop;
}

bool ScriptRun::label_word(std::string& label) {
  int type = get_string_token(st_);
  if (st_.error) {
    st_.error = 0;
    set_error(st_, kErrGotoNoLabel);
    return false;
  }
  if (type == token::kEnd) {
    set_error(st_, kErrMissingStatement);
    return false;
  }
  label.assign(st_.tok.text, st_.tok.text_length);
  return true;
}

bool ScriptRun::jump(const std::string& label) {
  std::size_t target;
  if (!find_label(label, target)) {
    set_error(st_, kErrLabelNotFound);
    return false;
  }
  pos_ = target;
  return true;
}

int ScriptRun::gosub() {
  clear_single_if_ = false;
  std::string label;
  if (!label_word(label)) return kResultStop;
  if (get_token(st_) != token::kEnd) {
    if (!st_.error) {
      set_error(st_, kErrPastEnd);
      add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
    }
    return kResultStop;
  }
  std::uint16_t code = st_.single_if == 0   ? structure::kGosubFalse
                       : st_.single_if == 1 ? structure::kGosubTrue
                                            : structure::kGosubNone;
  if (!push(code, structure::kExecuting, static_cast<std::uint32_t>(pos_), 0)) return kResultStop;
  st_.loop_context = false;
  if (!jump(label)) {
    pop();
    return kResultStop;
  }
  return kResultContinue;
}

int ScriptRun::goto_statement() {
  std::string label;
  if (!label_word(label) || !nothing_after()) return kResultStop;
  for (std::size_t i = base_depth_; i < st_.structs.size(); ++i) {
    if (st_.structs[i].code == structure::kForEach) {
      set_error(st_, kErrGotoInForEach);
      return kResultStop;
    }
  }
  return jump(label) ? kResultContinue : kResultStop;
}

int ScriptRun::return_statement() {
  Value v = empty_value();
  bool has_value = get_token(st_) != token::kEnd;
  if (st_.error) return kResultStop;
  if (has_value && !evaluate(v)) {
    free_value(st_, v);
    return kResultStop;
  }
  if (st_.tok.type != token::kEnd) {
    free_value(st_, v);
    past_end();
    return kResultStop;
  }
  for (std::size_t i = st_.structs.size(); i-- > 0;) {
    StructEntry e = st_.structs[i];
    if (e.code == structure::kGosubFalse || e.code == structure::kGosubTrue ||
        e.code == structure::kGosubNone) {
      if (has_value) {
        free_value(st_, v);
        set_error(st_, kErrReturnValueFromGosub);
        return kResultStop;
      }
      st_.structs.resize(i);
      pos_ = e.position;
      st_.loop_context = e.loop_flag != 0;
      st_.single_if = e.code == structure::kGosubFalse ? 0
                      : e.code == structure::kGosubTrue ? 1
                                                        : -1;
      clear_single_if_ = false;
      return kResultContinue;
    }
    if (e.code == structure::kFunctionCall || e.code == structure::kCall) break;
  }
  // A function, a called file or the script itself ends here, handing back the value.
  free_value(st_, st_.return_value);
  st_.return_value = v;
  st_.return_with_value = has_value;
  return kResultReturn;
}

int ScriptRun::execute_command() {
  int result = rest_of_line_as_statement();
  int e = st_.error;
  // A stop that comes from a nested Execute, a function or a called file was reported where it
  // happened: the location and number of that innermost error stay what hosts and boxes name.
  bool reported_inside =
      e == kErrExecuteCancelled || e == kErrFunctionFailed || e == kErrUserErrorShown;
  bool handled = e != 0 && (e < kErrorExit || reported_inside);
  if (!handled) return result;
  if (reported_inside && st_.last_reported_error != 0) {
    e = st_.last_reported_error;
  } else {
    st_.last_reported_error = e;
    locate(line_offset_, st_.last_error_location);
    st_.last_error_location.text = text();
  }
  if (st_.execute_error_setting != 2) {
    std::string message = "EXECUTE::" + std::string(load_message(st_, e));
    unsigned flags = platform::kMbIconExclamation |
                     (st_.execute_error_setting == 1 ? platform::kMbOk : platform::kMbOkCancel);
    int answer = engine_message_box(st_, message, text(), flags);
    if (answer == platform::kIdCancel) {
      st_.last_error = e;
      st_.error = kErrExecuteCancelled;
      return kResultStop;
    }
  }
  st_.last_error = e;
  st_.error = 0;
  return kResultContinue;
}

int ScriptRun::command(int index) {
  bool takes_nothing = index == kw::kBeep || index == kw::kExit || index == kw::kYield;
  if (takes_nothing && !nothing_after()) return kResultStop;
  switch (index) {
    case kw::kBeep:
      platform::beep();
      return kResultContinue;
    case kw::kExit:
      st_.error = kErrorExit;
      return kResultStop;
    case kw::kGoto: return goto_statement();
    case kw::kYield:
      platform::pump_messages();
      return kResultContinue;
    case kw::kExecute: return execute_command();
    default:
      set_error(st_, kErrIllegalSyntax);
      return kResultStop;
  }
}

// What a run's result tells its caller.
int completion_of(int result) {
  if (result == kResultReturn) return kCompletionReturn;
  if (result == kResultStop) return kCompletionStopped;
  return kCompletionEnd;
}

}  // namespace

int run_script(InterpreterState& st, const ScriptBody& body, LineMemos* memos) {
  platform::watch_for_cancel();
  ScriptRun run(st, body, memos);
  return completion_of(run.run());
}

int run_script_from(InterpreterState& st, const ScriptBody& body, LineMemos& memos,
                    const RunTakeover& from) {
  ScriptRun run(st, body, &memos, &from);
  return completion_of(run.run_from(from));
}

}  // namespace tav
