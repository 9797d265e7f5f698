// The tokenizer: numbers, strings, names and operators of one script line.
#include "engine/run/tokenizer.h"

#include <cstring>
#include <string_view>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/keyword_table.h"
#include "engine/values/variable_pointers.h"
#include "engine/values/variable_table.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

void set_text(TokenState& t, std::string_view s) {
  std::size_t n = std::min(s.size(), kMaxTokenText);
  std::memcpy(t.text, s.data(), n);
  t.text[n] = '\0';
  t.text_length = n;
}

int finish(InterpreterState& st, std::uint8_t type, std::int16_t index = -1) {
  TokenState& t = st.tok;
  t.type = type;
  t.index = index;
  return type;
}

int fail(InterpreterState& st, int error) {
  set_error(st, error);
  st.tok.text[0] = '\0';
  st.tok.text_length = 0;
  return finish(st, token::kEnd);
}

// ---- numbers ------------------------------------------------------------------------------

int read_number(InterpreterState& st) {
  TokenState& t = st.tok;
  const char* p = t.line + t.cursor;
  std::size_t i = 0;
  bool dot = false, exponent = false, digits_before_dot = false;
  for (;;) {
    char c = p[i];
    if (is_digit(c)) {
      if (!dot && !exponent) digits_before_dot = true;
      ++i;
    } else if (c == '.') {
      if (dot || exponent) return fail(st, kErrTooManyDots);
      if (!digits_before_dot && !is_digit(p[i + 1])) return fail(st, kErrUnrecognizable);
      dot = true;
      ++i;
    } else if (c == 'e' || c == 'E') {
      if (exponent) return fail(st, kErrTooManyExponents);
      char n1 = p[i + 1];
      bool ok = is_digit(n1) || ((n1 == '+' || n1 == '-') && is_digit(p[i + 2]));
      if (!ok) return fail(st, kErrUnrecognizable);
      exponent = true;
      i += is_digit(n1) ? 1 : 2;
    } else {
      break;
    }
  }
  if (i > kMaxTokenText) return fail(st, kErrStringTooLong);
  set_text(t, std::string_view(p, i));
  t.cursor += i;
  if (!dot && !exponent) {
    // Decimal, accumulated in 32 bits with wrap-around.
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < i; ++k) v = v * 10u + static_cast<std::uint32_t>(p[k] - '0');
    t.int_value = static_cast<std::int32_t>(v);
    return finish(st, token::kInteger);
  }
  bool overflow = false;
  double d = 0.0;
  if (!parse_float_text(std::string_view(t.text, t.text_length), d, overflow)) {
    return fail(st, overflow ? kErrFloatOverflow : kErrUnrecognizable);
  }
  t.float_value = d;
  return finish(st, token::kFloat);
}

// ---- strings ------------------------------------------------------------------------------

int read_string(InterpreterState& st, char quote) {
  TokenState& t = st.tok;
  const char* p = t.line + t.cursor + 1;
  std::size_t n = 0, i = 0;
  for (;;) {
    char c = p[i];
    if (c == '\0') break;  // the line ends the literal
    if (c == quote) {
      if (p[i + 1] != quote) {
        ++i;
        break;
      }
      ++i;  // a doubled delimiter stands for one
    }
    if (n >= kMaxTokenText) return fail(st, kErrStringTooLong);
    t.text[n++] = c;
    ++i;
  }
  t.text[n] = '\0';
  t.text_length = n;
  t.cursor += 1 + i;
  return finish(st, token::kString);
}

// ---- names --------------------------------------------------------------------------------

std::size_t name_length(const char* p) {
  std::size_t n = 0;
  while (is_name_char(p[n])) ++n;
  return n;
}

// The dotted COM name at p: letters, digits, '_', '.', and '@' only as the first character.
std::size_t dotted_name_length(const char* p) {
  std::size_t n = 0;
  if (p[0] == '@') n = 1;
  while (is_letter(p[n]) || is_digit(p[n]) || p[n] == '_' || p[n] == '.') ++n;
  return n;
}

// The offset just after the brackets that open at p[0] == '[', or 0 when they do not close.
std::size_t after_brackets(const char* p) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; p[i]; ++i) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return 0;
}

// A variable that holds an array, directly or through a pointer string.
bool names_an_array(InterpreterState& st, std::string_view name) {
  std::uint16_t slot = lookup_var(st, name);
  if (slot == kNoSlot) return false;
  const VarRecord& r = st.vars[slot];
  if (r.kind & kind::kArray) return true;
  if (!(r.kind & kind::kString)) return false;
  std::string_view text = heap_text(st, r.text);
  if (!is_variable_pointer_text(text)) return false;
  int saved = st.error;
  bool is_array = false;
  {
    PointerTarget target(st, text);
    if (target.slot() != kNoSlot) is_array = (st.vars[target.slot()].kind & kind::kArray) != 0;
  }
  st.error = saved;  // looking is not an error
  return is_array;
}

// A member access on an object or array element: the whole dotted name is one token.
bool is_com_member(InterpreterState& st, const char* p, std::size_t word) {
  // '@' may only start the name.
  if (p[word] == '.') return true;
  if (p[word] != '[') return false;
  std::size_t close = after_brackets(p + word);
  if (close == 0 || p[word + close] != '.') return false;
  st.tok.depends_on_values = true;  // an array element's member, or not: the variable decides
  return names_an_array(st, std::string_view(p, word));
}

// The longest name of `names` that starts the input and is not followed by a name character.
int longest_name_match(const std::vector<std::string>& names, const char* p, bool ignore_case) {
  int best = -1;
  std::size_t best_length = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (n.size() <= best_length) continue;
    bool match = true;
    for (std::size_t k = 0; k < n.size() && match; ++k) {
      char c = p[k];
      if (c == '\0') match = false;
      else if (ignore_case) match = platform::ansi_to_lower(c) == platform::ansi_to_lower(n[k]);
      else match = platform::ansi_to_lower(c) == n[k];
    }
    if (match && !is_name_char(p[n.size()])) {
      best = static_cast<int>(i);
      best_length = n.size();
    }
  }
  return best;
}

int read_name(InterpreterState& st) {
  TokenState& t = st.tok;
  const char* p = t.line + t.cursor;
  std::size_t word = name_length(p);
  // '@' only as the first character of a COM name; a name character run can contain it
  // elsewhere only for variables and constants.
  std::size_t com_word = 1;
  while (is_letter(p[com_word]) || is_digit(p[com_word]) || p[com_word] == '_') ++com_word;
  if (is_com_member(st, p, com_word)) {
    std::size_t n = dotted_name_length(p);
    if (n > kMaxTokenText) return fail(st, kErrStringTooLong);
    set_text(t, std::string_view(p, n));
    t.cursor += n;
    return finish(st, token::kEntry, kw::kQOleobject);
  }

  char lower[kMaxNameLength + 4];
  if (word <= kMaxNameLength + 3) {
    const unsigned char* to_lower = platform::ansi_lower_table();
    for (std::size_t i = 0; i < word; ++i)
      lower[i] = static_cast<char>(to_lower[static_cast<unsigned char>(p[i])]);
    std::string_view w(lower, word);
    int index = find_keyword(w);
    if (index == kw::kMod && p[word] == '=') {
      index = kw::kModAssign;
      ++word;
    }
    if (index >= 0) {
      set_text(t, keyword_name(index));
      t.cursor += word;
      return finish(st, token::kEntry, static_cast<std::int16_t>(index));
    }
  }
  if (int f = longest_name_match(st.user_function_names, p, false); f >= 0) {
    set_text(t, st.user_function_names[f]);
    t.cursor += st.user_function_names[f].size();
    return finish(st, token::kEntry, static_cast<std::int16_t>(kUserFunctionBase + f));
  }
  if (int f = longest_name_match(st.extender_function_names, p, false); f >= 0) {
    set_text(t, st.extender_function_names[f]);
    t.cursor += st.extender_function_names[f].size();
    return finish(st, token::kEntry, static_cast<std::int16_t>(kExtenderFunctionBase + f));
  }

  if (word > kMaxNameLength) return fail(st, kErrNameTooLong);
  bool pointer_target = t.next_follows_unary_amp;
  std::uint16_t slot = create_var(st, std::string_view(p, word), pointer_target);
  if (slot == kNoSlot) return fail(st, st.error ? st.error : kErrOutOfVariables);
  set_text(t, st.vars[slot].name);
  t.var_slot = slot;
  t.cursor += word;
  return finish(st, token::kVariable);
}

// ---- operators ----------------------------------------------------------------------------

int read_operator(InterpreterState& st) {
  TokenState& t = st.tok;
  const char* p = t.line + t.cursor;
  std::size_t length = 0;
  int index = match_keyword_prefix(std::string_view(p, std::strlen(p)), length);
  if (index < 0) return -1;
  set_text(t, keyword_name(index));
  t.cursor += length;
  return finish(st, token::kEntry, static_cast<std::int16_t>(index));
}

// '&' is the unary pointer operator when it cannot be a binary one: after an operator other than
// ')' (or at the start of the line), and not after a constant.
bool starts_unary_amp(const TokenState& t, const char* p) {
  if (p[0] != '&' || p[1] == '&') return false;
  if (t.prev_type != token::kEntry) return false;
  if (t.prev_index < 0) return true;
  if (t.prev_index == kw::kRParen) return false;
  return t.prev_index >= kKeywordCount || keyword_kind(t.prev_index) != kwkind::kConstant;
}

}  // namespace

char peek_char(const InterpreterState& st) {
  std::size_t i = st.tok.cursor;
  while (is_blank(st.tok.line[i])) ++i;
  return st.tok.line[i];
}

bool skip_char(InterpreterState& st, char c) {
  if (peek_char(st) != c) return false;
  while (is_blank(st.tok.line[st.tok.cursor])) ++st.tok.cursor;
  ++st.tok.cursor;
  return true;
}

void set_line(InterpreterState& st, const char* line) {
  TokenState& t = st.tok;
  t.line = line ? line : "";
  t.cursor = 0;
  t.start = 0;
  // The start of a line reads like the place after an operator (index -1: no entry).
  t.type = token::kEntry;
  t.index = -1;
  t.text[0] = '\0';
  t.text_length = 0;
  t.prev_type = token::kEntry;
  t.prev_index = -1;
  t.next_follows_unary_amp = false;
  t.memo = nullptr;  // a new text; the caller attaches its memo when it has one
  t.memo_next = 0;
}

// ---- remembered lines ----------------------------------------------------------------------

namespace {

const MemoToken* remembered(InterpreterState& st) {
  LineMemo* memo = st.tok.memo;
  if (!memo) return nullptr;
  if (memo->generation != st.names_generation) {
    memo->tokens.clear();
    memo->generation = st.names_generation;
    return nullptr;
  }
  const std::vector<MemoToken>& tokens = memo->tokens;
  std::size_t next = st.tok.memo_next;
  if (next < tokens.size() && tokens[next].start == st.tok.start) {
    st.tok.memo_next = static_cast<std::uint32_t>(next + 1);
    return &tokens[next];
  }
  // A put-back token, a jump within the line or a token read for the first time: look for it.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].start == st.tok.start) {
      st.tok.memo_next = static_cast<std::uint32_t>(i + 1);
      return &tokens[i];
    }
  }
  return nullptr;
}

// Replays a remembered token with the side effects reading it had: a name is looked up (and
// made a variable) again, since the frame may differ from the first time.
int replay(InterpreterState& st, const MemoToken& m, bool follows_amp, bool unary_amp) {
  TokenState& t = st.tok;
  set_text(t, m.text);
  t.int_value = m.int_value;
  t.float_value = m.float_value;
  t.cursor = m.end;
  if (m.type == token::kVariable) {
    bool known = st.vars && fast_paths(st) && slot_stamp_holds(st, m.stamp, m.slot);
    std::uint16_t slot = known || slot_holds_name(st, m.slot, m.text.c_str())
                             ? m.slot
                             : create_var(st, m.text, follows_amp);
    if (slot == kNoSlot) return fail(st, st.error ? st.error : kErrOutOfVariables);
    m.slot = slot;
    m.stamp = st.var_stamp;
    t.var_slot = slot;
  } else if (m.is_operator) {
    t.next_follows_unary_amp = unary_amp;
  }
  return finish(st, m.type, m.index);
}

bool reads_as_operator(const TokenState& t) {
  return t.type == token::kEntry && t.text_length > 0 && !is_letter(t.text[0]) &&
         t.text[0] != '@' && t.text[0] != '_';
}

void remember(InterpreterState& st, int type) {
  TokenState& t = st.tok;
  if (!t.memo || st.error || t.depends_on_values || type == token::kEnd ||
      t.start > 0xFFFF || t.cursor > 0xFFFF)
    return;
  t.memo_next = static_cast<std::uint32_t>(t.memo->tokens.size() + 1);
  // Tokens that grew may now cover the line: it is worth compiling again. A recursive call
  // tries the line on every level before the outermost one has read it to its end.
  t.memo->compile_tries = 0;
  t.memo->tokens.push_back(MemoToken{static_cast<std::uint16_t>(t.start),
                                     static_cast<std::uint16_t>(t.cursor), t.type,
                                     reads_as_operator(t), t.index,
                                     t.int_value, t.float_value,
                                     std::string(t.text, t.text_length),
                                     type == token::kVariable ? t.var_slot : kNoSlot});
}

}  // namespace

int get_token(InterpreterState& st) {
  TokenState& t = st.tok;
  t.prev_type = t.type;
  t.prev_index = t.index;
  bool follows_amp = t.next_follows_unary_amp;
  t.next_follows_unary_amp = false;

  while (is_blank(t.line[t.cursor])) ++t.cursor;
  t.start = t.cursor;
  const char* p = t.line + t.cursor;
  char c = *p;
  if (c == '\0' || c == ';') {
    t.text[0] = '\0';
    t.text_length = 0;
    return finish(st, token::kEnd);
  }
  bool unary_amp = starts_unary_amp(t, p);
  if (const MemoToken* m = remembered(st)) return replay(st, *m, follows_amp, unary_amp);
  t.depends_on_values = false;

  int type;
  if (is_digit(c) || c == '.') {
    type = read_number(st);
  } else if (is_letter(c) || c == '@' || c == '_') {
    t.next_follows_unary_amp = follows_amp;
    type = read_name(st);
    t.next_follows_unary_amp = false;
  } else if ((type = read_operator(st)) >= 0) {
    t.next_follows_unary_amp = unary_amp;
  } else if (is_quote(c)) {
    type = read_string(st, c);
  } else if (c == '$' && p[1] == '"') {
    t.cursor += 2;
    t.text[0] = '\0';
    t.text_length = 0;
    type = finish(st, token::kMultiline);
  } else {
    type = fail(st, kErrUnrecognizable);
  }
  remember(st, type);
  return type;
}

int replay_leading_entry(InterpreterState& st) {
  TokenState& t = st.tok;
  const LineMemo* memo = t.memo;
  if (!memo || memo->generation != st.names_generation || memo->tokens.empty()) return -1;
  const MemoToken& m = memo->tokens.front();
  if (m.type != token::kEntry || m.is_operator || m.start != t.cursor || m.index < 0 ||
      m.index >= kKeywordCount)
    return -1;
  t.prev_type = t.type;
  t.prev_index = t.index;
  t.next_follows_unary_amp = false;
  t.start = t.cursor;
  t.memo_next = 1;
  // What replay() does for an entry that is not an operator; written out so that replay()
  // stays inlined into get_token.
  set_text(t, m.text);
  t.int_value = m.int_value;
  t.float_value = m.float_value;
  t.cursor = m.end;
  finish(st, token::kEntry, m.index);
  return m.index;
}

void putback(InterpreterState& st) {
  TokenState& t = st.tok;
  if (t.type == token::kEnd) return;
  t.cursor = t.start;
  // Reading it again must see the same neighbour as the first time.
  t.type = t.prev_type;
  t.index = t.prev_index;
}

int get_string_token(InterpreterState& st) {
  TokenState& t = st.tok;
  t.prev_type = t.type;
  t.prev_index = t.index;
  while (is_blank(t.line[t.cursor])) ++t.cursor;
  t.start = t.cursor;
  const char* p = t.line + t.cursor;
  if (*p == '\0' || *p == ';') {
    t.text[0] = '\0';
    t.text_length = 0;
    return finish(st, token::kEnd);
  }
  if (!is_name_char(*p)) return fail(st, kErrUnrecognizable);
  std::size_t n = name_length(p);
  if (n >= kMaxTokenText + 2) return fail(st, kErrStringTooLong);
  set_text(t, std::string_view(p, n));
  t.cursor += n;
  return finish(st, token::kString);
}

}  // namespace tav
