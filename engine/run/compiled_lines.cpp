// Compiled lines: the compiler over a line's remembered tokens, and the runner of its operand
// code. The compiler follows the evaluator's ladder (precedence climbing, unary signs binding
// to one operand) so that the code computes what the ladder would; the runner handles numbers
// itself and gives up on anything that the ladder would read through a conversion.
#include "engine/run/compiled_lines.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/run/compiled_builtin_calls.h"
#include "engine/run/compiled_temps.h"
#include "engine/values/array_record.h"
#include "engine/values/conversions.h"
#include "engine/run/evaluator.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"
#include "engine/values/variable_table.h"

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
constexpr double kFloatHuge = 1e300;
constexpr double kFloatTiny = 1e-300;

// ============================================================================================
// Compiling
// ============================================================================================

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// The tokens, in the order of the text, leave nothing but blanks between them and nothing but
// blanks or a comment after the last: reading them is reading the whole line.
bool tokens_cover(const std::vector<MemoToken>& tokens, const char* line) {
  if (tokens.empty() || tokens.size() > kMaxTokens) return false;
  std::size_t at = 0;
  for (const MemoToken& t : tokens) {
    if (t.start < at) return false;
    for (; at < t.start; ++at)
      if (!is_blank_char(line[at])) return false;
    at = t.end;
  }
  while (is_blank_char(line[at])) ++at;
  return line[at] == '\0' || line[at] == ';';
}

class Compiler {
 public:
  Compiler(const std::vector<MemoToken>& tokens, CompiledLine& out) : tokens_(tokens), out_(out) {}

  bool assignment();
  bool condition();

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

  const std::vector<MemoToken>& tokens_;
  CompiledLine& out_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool joins_ = false;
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
  if (compilable_builtin(index)) return call(index);
  // Other functions (built-in, user-defined, extenders) and object members keep the long way.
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
  out_.calls = true;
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
  // `v := e` and `v = v : e` append to v's block in place.
  if (op != kw::kAssign && (base < 0 || base == kw::kColon)) return false;
  if (op == kw::kAssign && tokens_.size() > 3 && tokens_[2].type == token::kVariable &&
      tokens_[2].text == tokens_[0].text && tokens_[3].type == token::kEntry &&
      tokens_[3].index == kw::kColon)
    return false;
  out_.form = compiled::kAssignment;
  out_.target = name_ref(tokens_[0].text);
  pos_ = 2;
  if (base >= 0 && !push(kPushVariable, out_.target, 0, 0.0)) return false;
  if (!expression(1)) return false;
  if (base >= 0) {
    emit(kBinary, base);
    --depth_;
  }
  return pos_ == tokens_.size();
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
  if (!expression(1)) return false;
  if (!integer && first.index != kw::kWhile && at_entry(kw::kThen)) {
    out_.then_follows = true;
    ++pos_;
  }
  return pos_ == tokens_.size();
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
  // Tokens read under other function names are forgotten before the next replay.
  if (memo.generation != st.names_generation || !tokens_cover(memo.tokens, st.tok.line))
    return nullptr;
  memo.compile_tries = kMaxCompileTries;  // complete tokens: decided now, either way
  auto line = std::make_shared<CompiledLine>();
  Compiler assignment(memo.tokens, *line);
  bool ok = assignment.assignment();
  if (!ok) {
    line = std::make_shared<CompiledLine>();
    Compiler condition(memo.tokens, *line);
    ok = condition.condition();
  }
  if (!ok) return nullptr;
  line->generation = st.names_generation;
  line->end = memo.tokens.back().end;
  for (const CompiledStep& s : line->steps) {
    if (s.code == kBinary && s.op == kw::kColon) {
      line->joined.resize(compiled::kMaxDepth);
      break;
    }
  }
  memo.compiled = std::move(line);
  return memo.compiled.get();
}

// ============================================================================================
// Running
// ============================================================================================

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
  if (t.text) {
    v.text = heap_store_text(st, *t.text);
    if (!v.text) {
      st.error = 0;
      return false;
    }
    v.kind = kind::kString;
    return true;
  }
  v.kind = t.kind;
  v.integer = t.integer;
  v.real = t.real;
  v.text = t.owned_text;
  v.wtext = t.owned_wtext;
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
bool still_holds(const InterpreterState& st, const CompiledName& n) {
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

std::uint16_t resolve(const InterpreterState& st, CompiledName& n) {
  if (still_holds(st, n)) return n.slot;
  std::uint16_t slot = lookup_var(st, n.name);
  if (slot != kNoSlot) n.slot = slot;
  return slot;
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

std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The most frequent operations on two integers, done here; false for the others.
bool integer_shortcut(int op, std::int32_t a, std::int32_t b, Temp& r) {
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

bool is_plain_int(const Temp& t) { return (t.kind & (kind::kInt | kind::kFloat)) == kind::kInt; }

// Any other operation on two numbers (the runner has tried the integer shortcut) goes through
// the evaluator's own; an error it raises is taken back, since the line will run again the long
// way and raise it there.
bool number_operation(InterpreterState& st, int op, const Temp& a, const Temp& b, Temp& r) {
  Value x, y;
  if (!numeric(a, x) || !numeric(b, y)) return false;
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
  return is_comparison(op) && text_comparison(st, op, a, b, r);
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
bool call_step(InterpreterState& st, const CompiledStep& s, Temp* stack, std::size_t& top) {
  std::size_t argc = static_cast<std::size_t>(s.integer);
  top -= argc;
  Temp r{};
  if (run_compiled_builtin(st, s.op, stack + top, static_cast<int>(argc), r) != CallOutcome::kDone)
    return false;
  stack[top++] = r;
  return true;
}

// Runs the operand code; the value is left in stack[0]. On giving up, whatever the temporaries
// own is freed.
bool evaluate(InterpreterState& st, CompiledLine& line, Temp* stack) {
  if (line.generation != st.names_generation || !st.vars) return false;
  std::size_t top = 0;
  for (const CompiledStep& s : line.steps) {
    switch (s.code) {
      case kPushInt: stack[top++] = int_temp(s.integer); continue;
      case kPushFloat: stack[top++] = float_temp(s.real); continue;
      case kPushText:
        stack[top++] = Temp{kind::kString, 0, 0.0, kNoSlot, &line.texts[s.ref], 0, 0};
        continue;
      case kPushVariable: {
        std::uint16_t slot = resolve(st, line.names[s.ref]);
        if (slot == kNoSlot) break;
        const VarRecord& r = st.vars[slot];
        if (!is_defined_kind(r.kind)) break;
        stack[top++] = Temp{r.kind, r.integer, r.real, slot, nullptr, 0, 0};
        continue;
      }
      case kUnary:
        if (!unary(s.op, stack[top - 1])) break;
        continue;
      case kCallBuiltin:
        if (!call_step(st, s, stack, top)) break;
        continue;
      default: {
        Temp& a = stack[top - 2];
        Temp& b = stack[top - 1];
        bool ok = line.calls && (owns_heap(a) || owns_heap(b))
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
    if (line.calls)
      for (std::size_t i = 0; i < top; ++i) release_temp(st, stack[i]);
    return false;
  }
  return top == 1;
}


// The value an assignment stores, as the ladder would have made it; a call's result moves
// into it.
bool stored_value(InterpreterState& st, Temp& t, Value& v) {
  v = empty_value();
  if (owns_heap(t)) {
    v.kind = t.kind;
    v.integer = t.integer;
    v.real = t.real;
    v.text = t.owned_text;
    v.wtext = t.owned_wtext;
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
  if (t.text) {
    v.text = heap_store_text(st, *t.text);
    if (!v.text) {
      st.error = 0;
      return false;
    }
    v.kind = kind::kString;
    return true;
  }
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

}  // namespace

bool run_compiled_assignment(InterpreterState& st, CompiledLine& line) {
  Temp stack[compiled::kMaxDepth];
  if (!st.vars) return false;
  std::uint16_t target = resolve(st, line.names[line.target]);
  if (target == kNoSlot) return false;
  if (!evaluate(st, line, stack)) {
    // A call that stopped for good stops the assignment as the long way does.
    if (st.error) st.assignment_target = st.vars[target].name;
    return false;
  }
  Value v;
  bool ok = stored_value(st, stack[0], v);
  release_temp(st, stack[0]);
  if (!line.joined.empty()) shrink_joined(line);
  if (!ok) return false;
  VarRecord& r = st.vars[target];
  if (r.text == 0 && r.wtext == 0 && !(r.kind & kind::kArray) && v.text == 0 && v.wtext == 0 &&
      !(v.kind & kind::kArray)) {
    copy_shared_fields(r, v);
  } else {
    assign_var_value(st, target, v);
  }
  return true;
}

bool run_compiled_condition(InterpreterState& st, CompiledLine& line, bool& truth) {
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
    truth = std::fabs(t.real) >= kIntFromFloatLimit || std::round(t.real) != 0.0;
    return true;
  }
  if (!(t.kind & kind::kInt)) return false;
  truth = t.integer != 0;
  return true;
}

bool run_compiled_switch_value(InterpreterState& st, CompiledLine& line, std::int32_t& value) {
  Temp stack[compiled::kMaxDepth];
  if (!evaluate(st, line, stack)) return false;
  Temp& t = stack[0];
  bool integer = (t.kind & kind::kInt) && !(t.kind & kind::kFloat) && !owns_heap(t);
  release_temp(st, t);
  value = t.integer;
  return integer;
}

}  // namespace tav
