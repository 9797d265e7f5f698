// Compiled lines: the compiler over a line's remembered tokens, and the runner of its operand
// code. The compiler follows the evaluator's ladder (precedence climbing, unary signs binding
// to one operand) so that the code computes what the ladder would; the runner handles numbers
// itself and gives up on anything that the ladder would read through a conversion.
#include "engine/run/compiled_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/calls/compiled_calls.h"
#include "engine/run/compiled_builtin_calls.h"
#include "engine/run/compiled_temps.h"
#include "engine/values/array_record.h"
#include "engine/values/conversions.h"
#include "engine/run/evaluator.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"
#include "engine/values/variable_table.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

// Steps of the operand code.
constexpr std::uint8_t kPushInt = 1;
constexpr std::uint8_t kPushFloat = 2;
constexpr std::uint8_t kPushText = 3;
constexpr std::uint8_t kPushVariable = 4;
constexpr std::uint8_t kUnary = 5;
constexpr std::uint8_t kBinary = 6;
constexpr std::uint8_t kCallBuiltin = 7;  // op: the keyword index; integer: the argument count

constexpr std::size_t kMaxTokens = 64;
static_assert(kMaxIntegerDepth >= compiled::kMaxDepth);

// ============================================================================================
// Compiling
// ============================================================================================

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// The tokens, in the order of the text, leave nothing but blanks between them and nothing but
// blanks or a comment after the last: reading them is reading the whole line. With `prefix`,
// tokens that leave text after the last are enough (`prefix` then tells whether they did).
bool tokens_cover(const std::vector<MemoToken>& tokens, const char* line, bool* prefix = nullptr) {
  if (tokens.empty() || tokens.size() > kMaxTokens) return false;
  std::size_t at = 0;
  for (const MemoToken& t : tokens) {
    if (t.start < at) return false;
    for (; at < t.start; ++at)
      if (!is_blank_char(line[at])) return false;
    at = t.end;
  }
  while (is_blank_char(line[at])) ++at;
  bool whole = line[at] == '\0' || line[at] == ';';
  if (prefix) *prefix = !whole;
  return whole || prefix;
}

// Variable names are one name whatever their letters' case.
bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

bool is_entry(const MemoToken& t, int index) {
  return t.type == token::kEntry && t.index == index;
}

class Compiler {
 public:
  Compiler(const std::vector<MemoToken>& tokens, CompiledLine& out) : tokens_(tokens), out_(out) {}

  bool assignment();
  bool condition();
  bool return_statement();
  bool calls() const { return calls_; }

 private:
  const MemoToken* peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
  bool at_entry(int index) const {
    const MemoToken* t = peek();
    return t && t->type == token::kEntry && t->index == index;
  }
  bool expression(int n) { return operand() && climb(n); }
  bool climb(int n);
  bool operand();
  bool constant(int index);
  bool call(int index);
  bool push(std::uint8_t code, std::uint16_t ref, std::int32_t integer, double real);
  void emit(std::uint8_t code, int op) {
    out_.steps.push_back(CompiledStep{code, static_cast<std::int16_t>(op), 0, 0, 0.0});
  }
  std::uint16_t name_ref(const std::string& name);
  bool append(int level);
  bool user_call(int number);

  const std::vector<MemoToken>& tokens_;
  CompiledLine& out_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool joins_ = false;
  bool calls_ = false;
};

std::uint16_t Compiler::name_ref(const std::string& name) {
  for (std::size_t i = 0; i < out_.names.size(); ++i)
    if (name == out_.names[i].name) return static_cast<std::uint16_t>(i);
  CompiledName n{};
  std::memcpy(n.name, name.data(), std::min(name.size(), sizeof n.name - 1));
  n.slot = kNoSlot;
  out_.names.push_back(n);
  return static_cast<std::uint16_t>(out_.names.size() - 1);
}

bool Compiler::push(std::uint8_t code, std::uint16_t ref, std::int32_t integer, double real) {
  if (++depth_ > compiled::kMaxDepth) return false;
  out_.steps.push_back(CompiledStep{code, -1, ref, integer, real});
  return true;
}

bool Compiler::climb(int n) {
  for (;;) {
    const MemoToken* t = peek();
    if (!t || t->type != token::kEntry) return true;
    int op = t->index;
    if (n <= 3 && op == kw::kAssign) return false;  // the ladder's error
    int lv = operator_level(op);
    if (lv == 0 || lv < n) return true;
    ++pos_;
    if (!expression(lv + 1)) return false;
    emit(kBinary, op);
    --depth_;
    if (op == kw::kColon) joins_ = true;
  }
}

bool Compiler::operand() {
  const MemoToken* t = peek();
  if (!t) return false;
  ++pos_;
  switch (t->type) {
    case token::kInteger: return push(kPushInt, 0, t->int_value, 0.0);
    case token::kFloat: return push(kPushFloat, 0, 0, t->float_value);
    case token::kString:
      out_.texts.push_back(t->text);
      return push(kPushText, static_cast<std::uint16_t>(out_.texts.size() - 1), 0, 0.0);
    case token::kVariable: return push(kPushVariable, name_ref(t->text), 0, 0.0);
    case token::kEntry: break;
    default: return false;
  }
  int index = t->index;
  if (int number = user_function_of(index); number >= 0) return user_call(number);
  if (compilable_builtin(index)) return call(index);
  // Other functions (built-in, extenders) and object members keep the long way.
  if (index < 0 || index >= kKeywordCount || index == kw::kQOleobject) return false;
  if (index == kw::kLParen) {
    if (!expression(1) || !at_entry(kw::kRParen)) return false;
    ++pos_;
    return true;
  }
  std::uint32_t k = keyword_kind(index);
  if (k == kwkind::kConstant) return constant(index);
  // '&' and '*' in front of an operand name variables through pointers: the long way.
  if (k != kwkind::kUnaryOperator || index == kw::kAmp || index == kw::kStar) return false;
  if (!operand()) return false;
  emit(kUnary, index);
  return true;
}

// "(a1, ..., an)" after a user-defined function's name: the arguments, then the call.
bool Compiler::user_call(int number) {
  if (!at_entry(kw::kLParen)) return false;
  ++pos_;
  int argc = 0;
  while (!at_entry(kw::kRParen) || argc > 0) {
    if (!expression(1)) return false;
    ++argc;
    if (!at_entry(kw::kComma)) break;
    ++pos_;
  }
  if (!at_entry(kw::kRParen)) return false;
  ++pos_;
  depth_ -= static_cast<std::size_t>(argc);
  calls_ = true;
  return push(compiled::kCallUser, static_cast<std::uint16_t>(number), argc, 0.0);
}

// "(a1, ..., an)" as the call reads its arguments: a count the function does not take keeps
// the long way, which reports it.
bool Compiler::call(int index) {
  int required = 0, optional = 0;
  builtin_argument_counts(index, required, optional);
  if (!at_entry(kw::kLParen)) return false;
  ++pos_;
  int argc = 0;
  if (!(required == 0 && at_entry(kw::kRParen))) {
    for (;;) {
      if (!expression(1)) return false;
      ++argc;
      if (!at_entry(kw::kComma)) break;
      ++pos_;
    }
  }
  if (!at_entry(kw::kRParen) || argc < required || argc > required + optional) return false;
  ++pos_;
  out_.steps.push_back(CompiledStep{kCallBuiltin, static_cast<std::int16_t>(index), 0, argc, 0.0});
  out_.builtin_calls = true;
  depth_ -= static_cast<std::size_t>(argc);
  return ++depth_ <= compiled::kMaxDepth;
}

bool Compiler::constant(int index) {
  std::uint32_t v = keyword(index).record.count_or_value;
  if (v >= kStringConstantBase && v < kStringConstantBase + kConstantCodeLimit) {
    static constexpr std::string_view kTexts[] = {"\r\n", "\t", "\r", "\n"};
    std::uint32_t c = v - kStringConstantBase;
    out_.texts.emplace_back(c < 4 ? kTexts[c] : std::string_view());
    return push(kPushText, static_cast<std::uint16_t>(out_.texts.size() - 1), 0, 0.0);
  }
  if (v >= kFloatConstantBase && v < kFloatConstantBase + kConstantCodeLimit) {
    double d = float_constant(v - kFloatConstantBase);
    // A constant the range rules would change or refuse keeps the long way.
    if (!(std::fabs(d) <= kFloatHuge) || (d != 0.0 && std::fabs(d) < kFloatTiny)) return false;
    return push(kPushFloat, 0, 0, d);
  }
  return push(kPushInt, 0, static_cast<std::int32_t>(v), 0.0);
}

bool Compiler::assignment() {
  if (tokens_.size() < 3 || tokens_[0].type != token::kVariable ||
      tokens_[1].type != token::kEntry)
    return false;
  int op = tokens_[1].index;
  int base = compound_operator(op);
  if (op != kw::kAssign && base < 0) return false;
  out_.form = compiled::kAssignment;
  out_.target = name_ref(tokens_[0].text);
  pos_ = 2;
  // `v := e` and `v = v : e` with e the rest of the line append e to v's block in place.
  if (base == kw::kColon) return append(1);
  if (op == kw::kAssign && tokens_.size() > 3 && tokens_[2].type == token::kVariable &&
      tokens_[2].text == tokens_[0].text && tokens_[3].type == token::kEntry &&
      tokens_[3].index == kw::kColon) {
    pos_ = 4;
    return append(operator_level(kw::kColon) + 1);
  }
  if (base >= 0 && !push(kPushVariable, out_.target, 0, 0.0)) return false;
  if (!expression(1)) return false;
  if (base >= 0) {
    emit(kBinary, base);
    --depth_;
  }
  return pos_ == tokens_.size();
}

// The piece an append adds, read from `level` on to the end of the line. A piece that reads the
// target itself, or calls a user-defined function (which could change it), keeps the long way,
// which joins a copy.
bool Compiler::append(int level) {
  if (!expression(level) || pos_ != tokens_.size() || calls_) return false;
  for (const CompiledStep& s : out_.steps)
    if (s.code == kPushVariable && same_name(out_.names[s.ref].name, out_.names[out_.target].name))
      return false;
  out_.appends = true;
  return true;
}

bool Compiler::condition() {
  const MemoToken& first = tokens_[0];
  if (first.type != token::kEntry ||
      (first.index != kw::kIf && first.index != kw::kElseif && first.index != kw::kWhile &&
       first.index != kw::kSwitch && first.index != kw::kCase))
    return false;
  bool integer = first.index == kw::kSwitch || first.index == kw::kCase;
  out_.form = integer ? compiled::kSwitchValue : compiled::kCondition;
  out_.keyword_start = first.start;
  out_.after = first.end;
  pos_ = 1;
  if (!expression(1) || calls_) return false;
  if (!integer && first.index != kw::kWhile && at_entry(kw::kThen)) {
    out_.then_follows = true;
    ++pos_;
  }
  return pos_ == tokens_.size() || (first.index == kw::kIf && out_.then_follows);
}

bool Compiler::return_statement() {
  const MemoToken& first = tokens_[0];
  if (first.type != token::kEntry || first.index != kw::kReturn) return false;
  out_.form = compiled::kReturn;
  pos_ = 1;
  if (pos_ == tokens_.size()) return true;
  out_.returns_value = true;
  return expression(1) && pos_ == tokens_.size();
}

// Compiles a statement (an assignment or a Return) from `tokens`; null when it has no compiled
// form.
std::shared_ptr<CompiledLine> compile_statement(const std::vector<MemoToken>& tokens) {
  auto line = std::make_shared<CompiledLine>();
  Compiler assignment(tokens, *line);
  if (assignment.assignment()) {
    line->calls = assignment.calls();
    return line;
  }
  line = std::make_shared<CompiledLine>();
  Compiler ret(tokens, *line);
  if (!ret.return_statement()) return nullptr;
  line->calls = ret.calls();
  return line;
}

// A line with calls runs its code only when every step is one that can finish exactly once a
// call has run: numbers, variables, operators other than the join, and calls.
bool steps_finish_after_calls(const CompiledLine& line) {
  for (const CompiledStep& s : line.steps) {
    bool known = s.code == kPushInt || s.code == kPushFloat || s.code == kPushVariable ||
                 (s.code == kBinary && s.op != kw::kColon) || s.code == compiled::kCallUser;
    if (!known) return false;
  }
  return true;
}

// Typed code for a line of numbers (integer code, or number code with float literals too);
// false when it has none. A variable alone is read for its number only by a condition, a Switch
// or a Case: an assignment or a Return copies it whole, texts and all, so it keeps the general
// code. A Switch or a Case wants an INT, which integer code alone gives.
template <class Builder, class Step>
bool typed_code(const CompiledLine& line, std::vector<Step>& out) {
  constexpr bool kFloats = std::is_same_v<Step, NumberStep>;
  out.clear();
  if (line.calls || line.appends || line.builtin_calls || line.steps.empty() ||
      line.names.size() > 255 || (kFloats && line.form == compiled::kSwitchValue))
    return false;
  bool reads_number = line.form == compiled::kCondition || line.form == compiled::kSwitchValue;
  if (line.steps.size() == 1 && line.steps[0].code == kPushVariable && !reads_number)
    return false;
  Builder code(out);
  for (const CompiledStep& s : line.steps) {
    bool ok = true;
    switch (s.code) {
      case kPushInt: code.literal(s.integer); break;
      case kPushFloat:
        if constexpr (kFloats) code.literal(s.real);
        else ok = false;
        break;
      case kPushVariable: code.variable(static_cast<std::uint8_t>(s.ref)); break;
      case kUnary: ok = code.unary(s.op); break;
      case kBinary: ok = code.binary(s.op); break;
      default: ok = false;
    }
    if (!ok) {
      out.clear();
      return false;
    }
  }
  return true;
}

// Finishes a compiled line: its generation and end, the join buffers it needs; false when its
// calls cannot be made from compiled code.
bool finish_line(const InterpreterState& st, CompiledLine& line, std::uint16_t end) {
  line.generation = st.names_generation;
  line.end = end;
  if (line.calls && (!steps_finish_after_calls(line) || !calls_compilable(st, line)))
    return false;
  for (const CompiledStep& s : line.steps) {
    if (s.code == kBinary && s.op == kw::kColon) {
      line.joined.resize(compiled::kMaxDepth);
      break;
    }
  }
  line.integers = typed_code<IntegerCodeBuilder>(line, line.integer_code);
  line.numbers = typed_code<NumberCodeBuilder>(line, line.number_code);
  line.call_makes_value = !line.steps.empty() && line.steps.back().code == kCallBuiltin;
  line.operands_call =
      line.call_makes_value &&
      line.steps.size() == static_cast<std::size_t>(line.steps.back().integer) + 1 &&
      std::all_of(line.steps.begin(), line.steps.end() - 1, [](const CompiledStep& s) {
        return s.code == kPushInt || s.code == kPushFloat || s.code == kPushText ||
               s.code == kPushVariable;
      });
  line.lone_operand = line.steps.size() == 1 && (line.steps[0].code == kPushText ||
                                                 line.steps[0].code == kPushVariable);
  return true;
}

// The statement after Then of a single-line If, once the tokens cover the whole line.
void compile_then_part(const InterpreterState& st, const std::vector<MemoToken>& tokens,
                       std::size_t then_at, CompiledLine& line) {
  line.then_pending = false;
  std::vector<MemoToken> rest(tokens.begin() + static_cast<std::ptrdiff_t>(then_at) + 1,
                              tokens.end());
  line.then_part = compile_statement(rest);
  if (line.then_part && (line.then_part->calls ||
                         !finish_line(st, *line.then_part, rest.back().end)))
    line.then_part.reset();
}

}  // namespace

CompiledLine* compile_line(InterpreterState& st, LineMemo& memo) {
  if (memo.compiled_generation != st.names_generation) {
    // New function names may have made a variable of a name a function, or the reverse.
    memo.compiled.reset();
    memo.compile_tries = 0;
    memo.compiled_generation = st.names_generation;
  }
  if (memo.compiled) return memo.compiled.get();
  if (memo.compile_tries >= kMaxCompileTries || !fast_paths(st)) return nullptr;
  ++memo.compile_tries;
  // Tokens read under other function names are forgotten before the next replay. A single-line
  // If whose statement has not run yet has tokens up to its Then.
  bool prefix = false;
  if (memo.generation != st.names_generation || !tokens_cover(memo.tokens, st.tok.line, &prefix))
    return nullptr;
  const std::vector<MemoToken>& tokens = memo.tokens;
  if (prefix && !(is_entry(tokens.front(), kw::kIf) && is_entry(tokens.back(), kw::kThen)))
    return nullptr;
  memo.compile_tries = kMaxCompileTries;  // complete tokens: decided now, either way
  std::shared_ptr<CompiledLine> line = prefix ? nullptr : compile_statement(tokens);
  if (line && !finish_line(st, *line, tokens.back().end)) return nullptr;
  if (!line) {
    line = std::make_shared<CompiledLine>();
    Compiler condition(tokens, *line);
    if (!condition.condition()) return nullptr;
    // A single-line If ends its condition at Then; the statement after it is compiled apart.
    std::size_t then_at = 0;
    while (then_at < tokens.size() && !is_entry(tokens[then_at], kw::kThen)) ++then_at;
    bool single = prefix || then_at + 1 < tokens.size();
    if (!finish_line(st, *line, single ? tokens[then_at].end : tokens.back().end))
      return nullptr;
    line->then_at = static_cast<std::uint16_t>(then_at);
    if (single && !prefix) compile_then_part(st, tokens, then_at, *line);
    line->then_pending = prefix;
  }
  memo.compiled = std::move(line);
  return memo.compiled.get();
}

CompiledLine* pending_then_part(InterpreterState& st, LineMemo& memo) {
  CompiledLine& line = *memo.compiled;
  if (memo.generation != st.names_generation || line.then_tries >= kMaxCompileTries)
    return nullptr;
  ++line.then_tries;
  if (tokens_cover(memo.tokens, st.tok.line)) compile_then_part(st, memo.tokens, line.then_at, line);
  return line.then_part.get();
}

// ============================================================================================
// Running
// ============================================================================================

// A literal or joined text as a value of its own on the heap; a full heap gives up.
bool stored_text(InterpreterState& st, const std::string& text, Value& v) {
  v.text = heap_store_text(st, text);
  if (!v.text) {
    st.error = 0;
    return false;
  }
  v.kind = kind::kString;
  return true;
}

void release_owned_texts(InterpreterState& st, Temp& t) {
  Value v = empty_value();
  v.kind = t.kind & ~kind::kArray;
  v.text = t.owned_text;
  v.wtext = t.owned_wtext;
  free_value(st, v);
  t.owned_text = 0;
  t.owned_wtext = 0;
}

bool lend_temp(InterpreterState& st, const Temp& t, Value& v) {
  v = empty_value();
  if (t.kind & (kind::kArray | kind::kVariant)) return false;
  if (t.slot != kNoSlot) {
    // The record as it is, as a variable's value names it.
    copy_shared_fields(v, st.vars[t.slot]);
    v.slot = t.slot;
    v.frame = static_cast<std::int16_t>(st.current_frame);
    return true;
  }
  if (t.text) return stored_text(st, *t.text, v);
  put_temp_fields(t, v);
  return true;
}

void end_loan(InterpreterState& st, const Temp& t, Value& v) {
  if (v.text == 0 && v.wtext == 0) return;
  HeapOffset text = 0, wtext = 0;  // what stays the temporary's (or its variable's)
  if (t.slot != kNoSlot) {
    text = st.vars[t.slot].text;
    wtext = st.vars[t.slot].wtext;
  } else if (!t.text) {
    text = t.owned_text;
    wtext = t.owned_wtext;
  }
  if (v.text == text) v.text = 0;
  if (v.wtext == wtext) v.wtext = 0;
  free_value(st, v);
}

namespace {

Temp int_temp(std::int32_t i) { return Temp{kind::kInt, i, 0.0, kNoSlot, nullptr, 0, 0}; }
Temp float_temp(double d) { return Temp{kind::kFloat, 0, d, kNoSlot, nullptr, 0, 0}; }

// The slot the name had the last time, when the current frame's record there is live and
// carries the name. Both names are NUL-padded when made by the engine, so comparing the whole
// field says the same as comparing the texts; a record padded otherwise only costs the look-up.
[[gnu::always_inline]] inline bool still_holds(const InterpreterState& st, const CompiledName& n) {
  if (n.slot >= st.var_in_use) return false;
  const VarRecord& r = st.vars[n.slot];
  if (r.kind == 0) return false;
  // Four words at once; the last byte of the field is a flag, not part of the name.
  static_assert(sizeof r.name == 32 && sizeof n.name == 32 && kMaxNameLength + 1 == 31);
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t a[4], b[4];
  std::memcpy(a, r.name, sizeof a);
  std::memcpy(b, n.name, sizeof b);
  constexpr std::uint64_t kWithoutLastByte = 0x00FFFFFFFFFFFFFFull;
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | ((a[3] ^ b[3]) & kWithoutLastByte)) == 0;
}

// The helpers marked inline are taken into each evaluation loop: a call per operand costs more
// than the work they do.
[[gnu::always_inline]] inline std::uint16_t resolve(const InterpreterState& st, CompiledName& n) {
  if (slot_stamp_holds(st, n.stamp, n.slot)) return n.slot;
  if (!still_holds(st, n)) {
    std::uint16_t slot = lookup_var(st, n.name);
    if (slot == kNoSlot) return kNoSlot;
    n.slot = slot;
  }
  n.stamp = st.var_stamp;
  return n.slot;
}

// Finds every name's slot under the current stamp; false when one is not a variable (the line
// gives up as it would on reading it).
bool bind_names(const InterpreterState& st, CompiledLine& line) {
  // The line's stamp and its names' differ together: the names are checked by their text.
  for (CompiledName& n : line.names) {
    if (!still_holds(st, n)) {
      std::uint16_t slot = lookup_var(st, n.name);
      if (slot == kNoSlot) return false;
      n.slot = slot;
    }
    n.stamp = st.var_stamp;
  }
  for (IntegerStep& s : line.integer_code)
    if (reads_variable(s)) s.slot = line.names[s.name].slot;
  line.stamp = st.var_stamp;
  return true;
}

// The names' slots are known once the line's stamp is the table's.
[[gnu::always_inline]] inline bool names_bound(const InterpreterState& st, CompiledLine& line) {
  return line.stamp == st.var_stamp || bind_names(st, line);
}

// The number an operand holds, as the ladder classifies it without reading any text.
bool numeric(const Temp& t, Value& v) {
  v = empty_value();
  if (t.kind & kind::kFloat) {
    v.kind = kind::kFloat;
    v.real = t.real;
    return true;
  }
  if (t.kind & kind::kInt) {
    v.kind = kind::kInt;
    v.integer = t.integer;
    return true;
  }
  return false;
}

// The number an operand holds as number code reads it: the same classification as numeric().
[[gnu::always_inline]] inline bool typed_number(const Temp& t, TypedNumber& n) {
  if (t.kind & kind::kFloat) {
    n = TypedNumber{t.real, 0, true};
    return true;
  }
  if (t.kind & kind::kInt) {
    n = TypedNumber{0.0, t.integer, false};
    return true;
  }
  return false;
}

std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The most frequent operations on two integers, done here; false for the others.
[[gnu::always_inline]] inline bool integer_shortcut(int op, std::int32_t a, std::int32_t b,
                                                    Temp& r) {
  std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  switch (op) {
    case kw::kPlus: r = int_temp(wrap(ua + ub)); return true;
    case kw::kMinus: r = int_temp(wrap(ua - ub)); return true;
    case kw::kStar: r = int_temp(wrap(ua * ub)); return true;
    case kw::kLess: r = int_temp(a < b); return true;
    case kw::kLessEqual: r = int_temp(a <= b); return true;
    case kw::kGreater: r = int_temp(a > b); return true;
    case kw::kGreaterEqual: r = int_temp(a >= b); return true;
    case kw::kEqual: r = int_temp(a == b); return true;
    case kw::kNotEqual:
    case kw::kLessGreater: r = int_temp(a != b); return true;
    case kw::kMod:
    case kw::kSlash:
      if (b == 0 || (a == INT32_MIN && b == -1)) return false;
      r = int_temp(op == kw::kMod ? a % b : a / b);
      return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline bool is_plain_int(const Temp& t) {
  return (t.kind & (kind::kInt | kind::kFloat)) == kind::kInt;
}

// Any other operation on two numbers (the runner has tried the integer shortcut) goes through
// the evaluator's own; an error it raises is taken back, since the line will run again the long
// way and raise it there.
[[gnu::always_inline]] inline bool number_operation(InterpreterState& st, int op, const Temp& a,
                                                    const Temp& b, Temp& r) {
  // Number code's own operations first: what they do not take (float equality, the bit
  // operators, power, an error) goes through the evaluator's.
  TypedNumber m, n;
  if (!typed_number(a, m) || !typed_number(b, n)) return false;
  if (operate_on_numbers(op, m, n)) {
    r = m.is_float ? float_temp(m.real) : int_temp(m.integer);
    return true;
  }
  Value x, y;
  numeric(a, x);
  numeric(b, y);
  Value out = empty_value();
  if (!apply_binary(st, op, x, y, out)) {
    st.error = 0;
    return false;
  }
  r = Temp{out.kind, out.integer, out.real, kNoSlot, nullptr, 0, 0};
  return (out.kind == kind::kInt || out.kind == kind::kFloat) && out.text == 0 && out.wtext == 0;
}

bool is_comparison(int op) {
  return op == kw::kEqual || op == kw::kNotEqual || op == kw::kLessGreater || op == kw::kLess ||
         op == kw::kLessEqual || op == kw::kGreater || op == kw::kGreaterEqual;
}

bool is_number(const Temp& t) { return (t.kind & (kind::kInt | kind::kFloat)) != 0; }

// A comparison with a text on one side or both, by the ladder's own rules (texts that read as
// numbers compare as numbers): the operands are lent to it as values.
bool text_comparison(InterpreterState& st, int op, const Temp& a, const Temp& b, Temp& r) {
  if (is_number(a) && is_number(b)) return false;
  Value x, y;
  if (!lend_temp(st, a, x)) return false;
  if (!lend_temp(st, b, y)) {
    end_loan(st, a, x);
    return false;
  }
  Value out = empty_value();
  bool ok = apply_binary(st, op, x, y, out);
  end_loan(st, a, x);
  end_loan(st, b, y);
  if (!ok) {
    st.error = 0;
    return false;
  }
  r = int_temp(out.integer);
  return out.kind == kind::kInt;
}

// The ANSI text of a text temporary that is not UTF-16 only.
std::string_view plain_text(const InterpreterState& st, const Temp& t) {
  if (t.text) return *t.text;
  if (t.owned_text) return heap_text(st, t.owned_text);
  return heap_text(st, st.vars[t.slot].text);
}

// The ANSI text a join reads from an operand; false where the ladder would convert a UTF-16
// text or a value that has none.
bool join_text(InterpreterState& st, const Temp& t, std::string& scratch, std::string_view& out) {
  if (t.kind & (kind::kUnicode | kind::kVariant)) return false;
  if ((t.kind & kind::kString) && !(t.kind & kind::kArray)) {
    out = plain_text(st, t);
    return true;
  }
  if (t.kind & (kind::kArray | kind::kString)) return false;
  Value v;
  if (!numeric(t, v)) return false;
  // Integer first, as the text of a value is made.
  if (t.kind & kind::kInt) {
    v.kind = kind::kInt;
    v.integer = t.integer;
  }
  if (!value_as_text(st, v, scratch)) return false;
  out = scratch;
  return true;
}

// An operand the ladder compares by its ANSI text: a text with no number beside it.
bool is_plain_text(const Temp& t) {
  return (t.kind & kind::kString) &&
         !(t.kind & (kind::kInt | kind::kFloat | kind::kArray | kind::kVariant));
}

// Two texts compared where they lie, without lending them as values: when they do not both
// read as integers, nor both as floats, the ladder compares them as texts in the code page's
// order; otherwise it compares the numbers, and the lent comparison does that.
bool compare_texts_in_place(const InterpreterState& st, int op, const Temp& a, const Temp& b,
                            Temp& r) {
  if (!is_plain_text(a) || !is_plain_text(b)) return false;
  std::string_view x = plain_text(st, a), y = plain_text(st, b);
  std::int32_t ix, iy;
  if (parse_integer_text(x, ix) && parse_integer_text(y, iy)) return false;
  double dx, dy;
  bool overflow = false;
  if (parse_float_text(x, dx, overflow) && parse_float_text(y, dy, overflow)) return false;
  // Equal texts are equal in every collation; the order of different ones is the code page's.
  int order = x == y ? 0 : platform::compare_text_ansi(x, y);
  // The order against 0 under the same operator says whether the comparison holds.
  return integer_shortcut(op, order < 0 ? -1 : order > 0 ? 1 : 0, 0, r);
}

bool join(InterpreterState& st, CompiledLine& line, std::size_t level, const Temp& a,
          const Temp& b, Temp& r) {
  std::string& into = line.joined[level];
  std::string scratch_a, scratch_b;
  std::string_view ta, tb;
  if (!join_text(st, b, scratch_b, tb)) return false;
  if (a.text == &into) {
    if (a.kind != kind::kString) return false;
    into.append(tb);
  } else {
    if (!join_text(st, a, scratch_a, ta)) return false;
    into.assign(ta);
    into.append(tb);
  }
  r = Temp{kind::kString, 0, 0.0, kNoSlot, &into, 0, 0};
  return true;
}

bool unary(int op, Temp& t) {
  if (t.kind & kind::kFloat) {
    double d = t.real;
    switch (op) {
      case kw::kNot: t = int_temp(d == 0.0 ? 1 : 0); return true;
      case kw::kPlus: t = float_temp(d); return true;
      case kw::kMinus: t = float_temp(-d); return true;
      default: return false;
    }
  }
  if (!(t.kind & kind::kInt) || owns_heap(t)) return false;
  std::int32_t i = t.integer;
  switch (op) {
    case kw::kNot: t = int_temp(i == 0 ? 1 : 0); return true;
    case kw::kPlus: t = int_temp(i); return true;
    case kw::kMinus: t = int_temp(wrap(0u - static_cast<std::uint32_t>(i))); return true;
    case kw::kTilde: t = int_temp(~i); return true;
    default: return false;
  }
}

// One binary operation; `r` may be `a`, which is read before it is written.
bool operate(InterpreterState& st, CompiledLine& line, int op, std::size_t level, const Temp& a,
             const Temp& b, Temp& r) {
  if (op == kw::kColon) return join(st, line, level, a, b, r);
  if (number_operation(st, op, a, b, r)) return true;
  return is_comparison(op) &&
         (compare_texts_in_place(st, op, a, b, r) || text_comparison(st, op, a, b, r));
}

// A binary operation with a call's result on either side, which is freed once the operation
// has read it; on giving up both stay on the stack, to be released.
bool operate_on_owned(InterpreterState& st, CompiledLine& line, int op, std::size_t level,
                      Temp& a, Temp& b) {
  Temp x = a, y = b;
  if (!operate(st, line, op, level, x, y, a)) {
    a = x;
    return false;
  }
  release_temp(st, x);
  release_temp(st, y);
  return true;
}

// A call: it takes its arguments off the stack in every case and leaves its value there.
// `spare` is offered as in run_compiled_builtin.
[[gnu::always_inline]] inline bool call_step(InterpreterState& st, const CompiledStep& s,
                                            Temp* stack, std::size_t& top, HeapOffset spare) {
  std::size_t argc = static_cast<std::size_t>(s.integer);
  top -= argc;
  Temp r{};
  if (run_compiled_builtin(st, s.op, stack + top, static_cast<int>(argc), r, spare) !=
      CallOutcome::kDone)
    return false;
  stack[top++] = r;
  return true;
}

// ---- integer code ---------------------------------------------------------------------------

// The line's integer code run; false when it has none or it gave up (the general code then
// decides). A line where it keeps giving up stops trying it.
[[gnu::always_inline]] inline bool integer_result(const InterpreterState& st, CompiledLine& line,
                                                  std::int32_t& out) {
  if (!line.integers || !st.vars || line.generation != st.names_generation ||
      !names_bound(st, line))
    return false;
  if (run_integer_code(st.vars, line.integer_code, out)) return true;
  constexpr std::uint8_t kMaxIntegerMisses = 8;
  if (++line.integer_misses >= kMaxIntegerMisses) line.integers = false;
  return false;
}

// The line's number code run; false as integer_result.
[[gnu::always_inline]] inline bool number_result(const InterpreterState& st, CompiledLine& line,
                                                 TypedNumber& out) {
  if (!line.numbers || !st.vars || line.generation != st.names_generation ||
      !names_bound(st, line))
    return false;
  // Its slots are brought up to date when it runs, not each time the names are found again
  // (in every call of a function, for lines whose integer code does the work).
  if (line.number_stamp != line.stamp) {
    for (NumberStep& s : line.number_code)
      if (reads_variable(s)) s.slot = line.names[s.name].slot;
    line.number_stamp = line.stamp;
  }
  if (run_number_code(st.vars, line.number_code, out)) return true;
  constexpr std::uint8_t kMaxNumberMisses = 8;
  if (++line.number_misses >= kMaxNumberMisses) line.numbers = false;
  return false;
}

// Stores an integer result as an assignment stores it: in place over a value that owns no heap
// text and no array, the fields the long way writes written the same.
[[gnu::always_inline]] inline void store_integer(InterpreterState& st, std::uint16_t target,
                                                 std::int32_t n) {
  if (!store_integer_in_place(st.vars[target], n)) assign_var_int(st, target, n);
}

// Stores a number result as an assignment stores it, a float as the long way's FLOAT value.
void store_number(InterpreterState& st, std::uint16_t target, const TypedNumber& n) {
  if (!n.is_float) return store_integer(st, target, n.integer);
  VarRecord& r = st.vars[target];
  if (r.text == 0 && r.wtext == 0 && !(r.kind & kind::kArray)) {
    r.variant = VariantStorage{};
    r.real = n.real;
    r.integer = 0;
    r.kind = kind::kFloat;
    r.reserved = 0;
    return;
  }
  Value v = empty_value();
  v.kind = kind::kFloat;
  v.real = n.real;
  assign_var_value(st, target, v);
}

// The truth of a float condition, as If and While read it: beyond an INT's range it holds,
// within it the float rounded to an INT is tested.
bool float_truth(double d) {
  return std::fabs(d) >= kIntFromFloatLimit || std::round(d) != 0.0;
}

// The truth of a condition's number.
bool number_truth(const TypedNumber& n) {
  return n.is_float ? float_truth(n.real) : n.integer != 0;
}

// Runs the operand code; the value is left in stack[0]. On giving up, whatever the temporaries
// own is freed.
bool evaluate(InterpreterState& st, CompiledLine& line, Temp* stack, HeapOffset spare = 0) {
  if (line.generation != st.names_generation || !st.vars || !names_bound(st, line)) return false;
  std::size_t top = 0;
  const CompiledStep* last = line.steps.empty() ? nullptr : &line.steps.back();
  for (const CompiledStep& s : line.steps) {
    switch (s.code) {
      case kPushInt: stack[top++] = int_temp(s.integer); continue;
      case kPushFloat: stack[top++] = float_temp(s.real); continue;
      case kPushText:
        stack[top++] = Temp{kind::kString, 0, 0.0, kNoSlot, &line.texts[s.ref], 0, 0};
        continue;
      case kPushVariable: {
        std::uint16_t slot = line.names[s.ref].slot;
        const VarRecord& r = st.vars[slot];
        if (!is_defined_kind(r.kind)) break;
        stack[top++] = Temp{r.kind, r.integer, r.real, slot, nullptr, 0, 0};
        continue;
      }
      case kUnary:
        if (!unary(s.op, stack[top - 1])) break;
        continue;
      case kCallBuiltin: {
        // Only the line's last step makes the value stored, and only it may use the target's
        // block.
        HeapOffset offer = &s == last ? spare : 0;
        if (!call_step(st, s, stack, top, offer)) break;
        // The slots read after it are trusted only while nothing has moved a record.
        if (line.stamp == st.var_stamp) continue;
        if (offer && stack[top - 1].owned_text == offer) stack[top - 1].owned_text = 0;
        break;
      }
      default: {
        Temp& a = stack[top - 2];
        Temp& b = stack[top - 1];
        bool ok = line.builtin_calls && (owns_heap(a) || owns_heap(b))
                      ? operate_on_owned(st, line, s.op, top - 2, a, b)
                      : (is_plain_int(a) && is_plain_int(b) &&
                         integer_shortcut(s.op, a.integer, b.integer, a)) ||
                            operate(st, line, s.op, top - 2, a, b, a);
        if (!ok) break;
        --top;
        continue;
      }
    }
    // A case that breaks out of the switch gives up.
    if (line.builtin_calls)
      for (std::size_t i = 0; i < top; ++i) release_temp(st, stack[i]);
    return false;
  }
  return top == 1;
}

// evaluate() for a line that is one built-in call of literals and variables, without the
// operand code's loop.
bool evaluate_operands_call(InterpreterState& st, CompiledLine& line, Temp* stack,
                            HeapOffset spare) {
  if (line.generation != st.names_generation || !st.vars || !names_bound(st, line)) return false;
  const std::size_t argc = line.steps.size() - 1;
  for (std::size_t k = 0; k < argc; ++k) {
    const CompiledStep& s = line.steps[k];
    switch (s.code) {
      case kPushInt: stack[k] = int_temp(s.integer); break;
      case kPushFloat: stack[k] = float_temp(s.real); break;
      case kPushText:
        stack[k] = Temp{kind::kString, 0, 0.0, kNoSlot, &line.texts[s.ref], 0, 0};
        break;
      default: {
        std::uint16_t slot = line.names[s.ref].slot;
        const VarRecord& r = st.vars[slot];
        if (!is_defined_kind(r.kind)) return false;  // nothing is owned yet
        stack[k] = Temp{r.kind, r.integer, r.real, slot, nullptr, 0, 0};
      }
    }
  }
  // The result takes the first argument's place once the arguments are done with.
  if (run_compiled_builtin(st, line.steps.back().op, stack, static_cast<int>(argc), stack[0],
                           spare) != CallOutcome::kDone)
    return false;
  if (line.stamp == st.var_stamp) return true;
  // As evaluate(): a result in the target's block stays the target's.
  if (spare && stack[0].owned_text == spare) stack[0].owned_text = 0;
  release_temp(st, stack[0]);
  return false;
}

// The value an assignment stores, as the ladder would have made it; a call's result moves
// into it.
[[gnu::always_inline]] inline bool stored_value(InterpreterState& st, Temp& t, Value& v) {
  v = empty_value();
  if (owns_heap(t)) {
    put_temp_fields(t, v);
    t.owned_text = 0;
    t.owned_wtext = 0;
    return true;
  }
  if (t.slot != kNoSlot) {
    // A variable alone: its whole value, copied as a variable operand is.
    const VarRecord& r = st.vars[t.slot];
    if (r.text == 0 && r.wtext == 0 && !(r.kind & kind::kArray)) {
      copy_shared_fields(v, r);
      return true;
    }
    if (duplicate_value(st, read_var(st, t.slot), v)) return true;
    st.error = 0;
    return false;
  }
  if (t.text) return stored_text(st, *t.text, v);
  v.kind = t.kind;
  v.integer = t.integer;
  v.real = t.real;
  return true;
}

void shrink_joined(CompiledLine& line) {
  // A long joined text is not kept for the next run.
  for (std::string& s : line.joined)
    if (s.capacity() > 4096) std::string().swap(s);
}

// ---- lines that call user-defined functions -----------------------------------------------
//
// Until the first call they run as the others and may give up. From the first call on they
// cannot: what the fast code does not do goes through the evaluator's own operations, on values
// made as the long way makes them, and an error is raised as the long way raises it. A value a
// call hands back that is not a plain number is held by the scope (a temporary of kind 0 whose
// integer is its index).

bool plain_number(std::uint32_t k) { return k == kind::kInt || k == kind::kFloat; }
bool is_held(const Temp& t) { return t.kind == 0 && t.slot == kNoSlot && !t.text; }

Temp temp_of(CallScope& calls, const Value& v) {
  if (plain_number(v.kind) && v.text == 0 && v.wtext == 0)
    return Temp{v.kind, v.integer, v.real, kNoSlot, nullptr, 0, 0};
  return Temp{0, calls.hold(v), 0.0, kNoSlot, nullptr, 0, 0};
}

// The value the long way would hold for the operand (owned by the caller); false with the error
// set.
bool exact_value(InterpreterState& st, CallScope& calls, const Temp& t, Value& v) {
  v = empty_value();
  if (is_held(t)) {
    v = calls.take(t.integer);
    return true;
  }
  if (t.slot != kNoSlot) return duplicate_value(st, read_var(st, t.slot), v);
  v.kind = t.kind;
  v.integer = t.integer;
  v.real = t.real;
  return true;
}

bool exact_binary(InterpreterState& st, CallScope& calls, int op, const Temp& a, const Temp& b,
                  Temp& out) {
  Value x, y, r = empty_value();
  bool ok = exact_value(st, calls, a, x);
  if (ok && !exact_value(st, calls, b, y)) {
    free_value(st, x);
    return false;
  }
  if (!ok) return false;
  ok = apply_binary(st, op, x, y, r);
  free_value(st, x);
  free_value(st, y);
  if (!ok) {
    free_value(st, r);
    return false;
  }
  out = temp_of(calls, r);
  return true;
}

// A variable read after a call: what the long way reads, or its error.
int variable_after_call(InterpreterState& st, CallScope& calls, CompiledName& n, Temp& out) {
  if (calls.names_changed() && name_now_calls(st, n.name)) return compiled::kFailed;
  std::uint16_t slot = resolve(st, n);
  if (slot == kNoSlot) {
    slot = create_var(st, n.name, false);
    if (slot == kNoSlot) return compiled::kFailed;  // with the error the tokenizer raises
  }
  const VarRecord& r = st.vars[slot];
  if (!is_defined_kind(r.kind)) {
    find_var(st, n.name, true);
    return compiled::kFailed;
  }
  out = Temp{r.kind, r.integer, r.real, slot, nullptr, 0, 0};
  return compiled::kDone;
}

// The operands under a call's arguments must stay what they were read as: a number read from a
// variable keeps its value, any other variable's value is copied now (before the first call:
// the line gives up instead).
bool settle_operands(InterpreterState& st, CallScope& calls, Temp* stack, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Temp& t = stack[i];
    if (t.slot == kNoSlot) continue;
    if (plain_number(t.kind)) {
      t.slot = kNoSlot;
      continue;
    }
    Value v;
    if (!calls.committed() || !duplicate_value(st, read_var(st, t.slot), v)) return false;
    t = Temp{0, calls.hold(v), 0.0, kNoSlot, nullptr, 0, 0};
  }
  return true;
}

int call_step(InterpreterState& st, CallScope& calls, const CompiledStep& s, Temp* stack,
              std::size_t& top) {
  std::size_t argc = static_cast<std::size_t>(s.integer);
  top -= argc;
  if (!settle_operands(st, calls, stack, top))
    return calls.committed() ? compiled::kFailed : compiled::kGaveUp;
  Value args[compiled::kMaxDepth + 1];
  std::uint32_t owned = 0;
  for (std::size_t k = 0; k < argc; ++k) {
    const Temp& t = stack[top + k];
    Value& a = args[k + 1];
    if (is_held(t)) {
      a = calls.take(t.integer);
      owned |= 1u << k;
    } else if (t.slot != kNoSlot) {
      a = read_var(st, t.slot);  // the call copies it before anything runs
    } else {
      a = empty_value();
      a.kind = t.kind;
      a.integer = t.integer;
      a.real = t.real;
    }
  }
  Value result;
  bool ok = calls.call(s.ref, args, static_cast<int>(argc), result);
  for (std::size_t k = 0; owned != 0; ++k, owned >>= 1)
    if (owned & 1u) free_value(st, args[k + 1]);
  if (!ok) return compiled::kFailed;
  stack[top++] = temp_of(calls, result);
  return compiled::kDone;
}

// evaluate() for a line with calls: compiled::kDone with the value in stack[0], kGaveUp (before
// any call) or kFailed (the error set).
int evaluate_with_calls(InterpreterState& st, CompiledLine& line, Temp* stack, CallScope& calls) {
  if (line.generation != st.names_generation || !st.vars) return compiled::kGaveUp;
  std::size_t top = 0;
  for (const CompiledStep& s : line.steps) {
    int r = compiled::kDone;
    switch (s.code) {
      case kPushInt: stack[top++] = int_temp(s.integer); break;
      case kPushFloat: stack[top++] = float_temp(s.real); break;
      case kPushVariable: {
        if (calls.committed()) {
          r = variable_after_call(st, calls, line.names[s.ref], stack[top]);
          ++top;
          break;
        }
        std::uint16_t slot = resolve(st, line.names[s.ref]);
        if (slot == kNoSlot || !is_defined_kind(st.vars[slot].kind)) return compiled::kGaveUp;
        const VarRecord& v = st.vars[slot];
        stack[top++] = Temp{v.kind, v.integer, v.real, slot, nullptr, 0, 0};
        break;
      }
      case compiled::kCallUser: r = call_step(st, calls, s, stack, top); break;
      default: {
        --top;
        Temp& a = stack[top - 1];
        // Two plain integers, the usual operands, are combined where they lie.
        if (is_plain_int(a) && is_plain_int(stack[top]) &&
            integer_shortcut(s.op, a.integer, stack[top].integer, a))
          break;
        const Temp left = a, right = stack[top];
        if (number_operation(st, s.op, left, right, a)) break;
        if (!calls.committed()) return compiled::kGaveUp;
        r = exact_binary(st, calls, s.op, left, right, a) ? compiled::kDone : compiled::kFailed;
        break;
      }
    }
    if (r != compiled::kDone) return r;
  }
  return top == 1 ? compiled::kDone : compiled::kGaveUp;
}

// Stores `v` (owned) into the variable, as an assignment does.
[[gnu::always_inline]] inline void store_value(InterpreterState& st, std::uint16_t target, const Value& v) {
  VarRecord& r = st.vars[target];
  // Nothing to free: no texts, or the texts are the variable's own (a result written into its
  // block), as assign_var_value finds.
  if (r.text == v.text && r.wtext == v.wtext && !(r.kind & kind::kArray) &&
      !(v.kind & kind::kArray)) {
    copy_shared_fields(r, v);
  } else {
    assign_var_value(st, target, v);
  }
}

int assignment_with_calls(InterpreterState& st, CompiledLine& line) {
  std::shared_ptr<CompiledLine> keep = line.shared_from_this();  // a call may recompile the line
  if (!st.vars) return compiled::kGaveUp;
  std::uint16_t target = resolve(st, line.names[line.target]);
  if (target == kNoSlot) return compiled::kGaveUp;
  Temp stack[compiled::kMaxDepth];
  CallScope calls(st);
  int r = evaluate_with_calls(st, line, stack, calls);
  if (r == compiled::kGaveUp) return r;
  Value v;
  if (r == compiled::kDone && exact_value(st, calls, stack[0], v)) {
    store_value(st, target, v);
    return compiled::kDone;
  }
  // The long way names the target of an assignment that failed.
  st.assignment_target = st.vars[target].name;
  return compiled::kFailed;
}

// A Return that ends the function, called file or script: no GoSub is open since its start.
bool return_leaves_call(const InterpreterState& st) {
  for (std::size_t i = st.structs.size(); i-- > 0;) {
    std::uint16_t code = st.structs[i].code;
    if (code == structure::kGosubFalse || code == structure::kGosubTrue ||
        code == structure::kGosubNone)
      return false;
    if (code == structure::kFunctionCall || code == structure::kCall) return true;
  }
  return true;
}

// `Return v` of a variable that holds a number and nothing of the heap: its record, whose value
// the Return copies whole as evaluate() and stored_value() would; null for anything else.
[[gnu::always_inline]] inline const VarRecord* lone_number_variable(const InterpreterState& st,
                                                                    CompiledLine& line) {
  if (!line.lone_operand || line.steps[0].code != kPushVariable ||
      line.generation != st.names_generation || !st.vars || !names_bound(st, line))
    return nullptr;
  const VarRecord& r = st.vars[line.names[line.steps[0].ref].slot];
  bool whole = is_defined_kind(r.kind) && r.text == 0 && r.wtext == 0 && !(r.kind & kind::kArray);
  return whole ? &r : nullptr;
}

int run_return(InterpreterState& st, CompiledLine& line) {
  if (!return_leaves_call(st)) return compiled::kGaveUp;
  Value v = empty_value();
  if (std::int32_t n; line.returns_value && integer_result(st, line, n)) {
    v.kind = kind::kInt;
    v.integer = n;
  } else if (TypedNumber t; line.returns_value && number_result(st, line, t)) {
    v.kind = t.is_float ? kind::kFloat : kind::kInt;
    v.integer = t.integer;
    v.real = t.real;
  } else if (const VarRecord* r; line.returns_value && (r = lone_number_variable(st, line))) {
    copy_shared_fields(v, *r);
  } else if (line.returns_value) {
    Temp stack[compiled::kMaxDepth];
    if (line.calls) {
      std::shared_ptr<CompiledLine> keep = line.shared_from_this();
      CallScope calls(st);
      int r = evaluate_with_calls(st, line, stack, calls);
      if (r == compiled::kGaveUp) return r;
      if (r != compiled::kDone || !exact_value(st, calls, stack[0], v)) return compiled::kFailed;
    } else if (!evaluate(st, line, stack) || !stored_value(st, stack[0], v)) {
      return compiled::kGaveUp;
    }
  }
  free_value(st, st.return_value);
  st.return_value = v;
  st.return_with_value = line.returns_value;
  return compiled::kReturned;
}

}  // namespace

int run_compiled_call_or_return(InterpreterState& st, CompiledLine& line) {
  if (line.form == compiled::kAssignment && line.calls) return assignment_with_calls(st, line);
  if (line.form == compiled::kReturn) return run_return(st, line);
  return compiled::kGaveUp;
}

namespace {

// `v := e` or `v = v : e`: e's text added to v's block, as the long way does when v holds an
// ANSI text and e is not UTF-16; anything else gives up.
bool run_compiled_append(InterpreterState& st, CompiledLine& line, std::uint16_t target,
                         Temp* stack) {
  if (!appendable(st.vars[target])) return false;
  // The usual piece is one text literal or one variable holding an ANSI text: its text is added
  // from where it lies, without the operand code's machinery. Anything else takes that way.
  if (line.steps.size() == 1 && line.generation == st.names_generation) {
    const CompiledStep& s = line.steps[0];
    std::string_view piece;
    bool lone = false;
    if (s.code == kPushText) {
      piece = line.texts[s.ref];
      lone = true;
    } else if (s.code == kPushVariable) {
      std::uint16_t slot = resolve(st, line.names[s.ref]);
      if (slot == kNoSlot) return false;
      const VarRecord& r = st.vars[slot];
      lone = (r.kind & kind::kString) &&
             !(r.kind & (kind::kUnicode | kind::kVariant | kind::kArray));
      if (lone) piece = heap_text(st, r.text);
    }
    if (lone) {
      if (append_var_text(st, target, piece)) return true;
      st.error = 0;  // the long way runs the line again and raises it
      return false;
    }
  }
  if (!evaluate(st, line, stack)) {
    if (st.error) st.assignment_target = st.vars[target].name;
    return false;
  }
  std::string scratch;
  std::string_view tail;
  bool ok = join_text(st, stack[0], scratch, tail) && append_var_text(st, target, tail);
  release_temp(st, stack[0]);
  if (!line.joined.empty()) shrink_joined(line);
  if (!ok) st.error = 0;  // the long way runs the line again and raises it
  return ok;
}

// The target's text block, which a built-in call that makes the whole value may write its
// text result into instead of a new block: the variable holds a plain text (no array, COM or
// file value) and the line is a call.
[[gnu::always_inline]] inline HeapOffset spare_text_block(const InterpreterState& st,
                                                           const CompiledLine& line,
                                                           std::uint16_t target) {
  if (!line.call_makes_value) return 0;
  const VarRecord& r = st.vars[target];
  if (r.wtext != 0 || (r.kind & ~(kind::kInt | kind::kString | kind::kFloat)) != 0) return 0;
  return r.text;
}

// A record holding nothing but an ANSI text (and perhaps the number read from it).
[[gnu::always_inline]] inline bool plain_text_record(const VarRecord& r) {
  return r.text != 0 && r.wtext == 0 &&
         (r.kind & ~(kind::kInt | kind::kString | kind::kFloat)) == 0;
}

// `v = w` or `v = "text"` where v and w hold plain ANSI texts: the text is written over v's own
// block when heap_block_for_rewrite accepts it, and v's record becomes what storing a copy of
// the value makes it, without a new block and the old one's release. False, with nothing
// changed, otherwise (the same variable on both sides included).
[[gnu::noinline]] bool text_copied_in_place(InterpreterState& st, const CompiledLine& line,
                                          std::uint16_t target) {
  if (line.generation != st.names_generation) return false;
  VarRecord& r = st.vars[target];
  if (!plain_text_record(r)) return false;
  const CompiledStep& s = line.steps[0];
  if (s.code == kPushText) {
    if (!heap_rewrite_text(st, r.text, line.texts[s.ref])) return false;
    Value literal = empty_value();
    literal.kind = kind::kString;
    literal.text = r.text;
    copy_shared_fields(r, literal);
    return true;
  }
  const VarRecord& from = st.vars[line.names[s.ref].slot];
  if (!plain_text_record(from) || !(from.kind & kind::kString) || from.text == r.text)
    return false;
  const HeapOffset block = r.text;
  if (!heap_rewrite_text(st, block, heap_text(st, from.text))) return false;
  copy_shared_fields(r, from);
  r.text = block;
  return true;
}

// The general code's assignment (kept apart: its temporaries cost the integer code's lines
// nothing).
[[gnu::noinline]] bool general_assignment(InterpreterState& st, CompiledLine& line) {
  Temp stack[compiled::kMaxDepth];
  if (!st.vars || line.calls || !names_bound(st, line)) return false;
  std::uint16_t target = line.names[line.target].slot;
  if (line.appends) return run_compiled_append(st, line, target, stack);
  if (line.lone_operand && text_copied_in_place(st, line, target)) return true;
  HeapOffset spare = spare_text_block(st, line, target);
  if (line.operands_call ? !evaluate_operands_call(st, line, stack, spare)
                         : !evaluate(st, line, stack, spare)) {
    // A built-in call that stopped for good stops the assignment as the long way does.
    if (st.error) st.assignment_target = st.vars[target].name;
    return false;
  }
  Value v;
  bool ok = stored_value(st, stack[0], v);
  release_temp(st, stack[0]);
  if (!line.joined.empty()) shrink_joined(line);
  if (!ok) return false;
  store_value(st, target, v);
  return true;
}

[[gnu::noinline]] bool general_condition(InterpreterState& st, CompiledLine& line, bool& truth) {
  Temp stack[compiled::kMaxDepth];
  bool ok = evaluate(st, line, stack);
  if (!line.joined.empty()) shrink_joined(line);
  if (!ok) return false;
  Temp& t = stack[0];
  if (owns_heap(t)) {
    release_temp(st, t);
    return false;
  }
  if (t.kind & kind::kFloat) {
    truth = float_truth(t.real);
    return true;
  }
  if (!(t.kind & kind::kInt)) return false;
  truth = t.integer != 0;
  return true;
}

}  // namespace

namespace {

// Number code, else the general code (kept apart from the integer code's path, which they
// would otherwise make longer).
[[gnu::noinline]] bool number_assignment(InterpreterState& st, CompiledLine& line) {
  if (TypedNumber n; number_result(st, line, n)) {
    store_number(st, line.names[line.target].slot, n);
    return true;
  }
  return general_assignment(st, line);
}

[[gnu::noinline]] bool number_condition(InterpreterState& st, CompiledLine& line, bool& truth) {
  if (TypedNumber n; number_result(st, line, n)) {
    truth = number_truth(n);
    return true;
  }
  return general_condition(st, line, truth);
}

}  // namespace

bool run_compiled_assignment(InterpreterState& st, CompiledLine& line) {
  if (std::int32_t n; integer_result(st, line, n)) {
    store_integer(st, line.names[line.target].slot, n);
    return true;
  }
  return line.numbers ? number_assignment(st, line) : general_assignment(st, line);
}

bool run_compiled_condition(InterpreterState& st, CompiledLine& line, bool& truth) {
  if (std::int32_t n; integer_result(st, line, n)) {
    truth = n != 0;
    return true;
  }
  return line.numbers ? number_condition(st, line, truth) : general_condition(st, line, truth);
}

std::uint16_t resolve_name(const InterpreterState& st, CompiledName& name) {
  return resolve(st, name);
}

bool run_compiled_switch_value(InterpreterState& st, CompiledLine& line, std::int32_t& value) {
  if (integer_result(st, line, value)) return true;
  Temp stack[compiled::kMaxDepth];
  if (!evaluate(st, line, stack)) return false;
  Temp& t = stack[0];
  bool integer = (t.kind & kind::kInt) && !(t.kind & kind::kFloat) && !owns_heap(t);
  release_temp(st, t);
  value = t.integer;
  return integer;
}

}  // namespace tav
