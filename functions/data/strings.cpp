// The string functions: length, comparison, search, cutting, case, replacement, counting,
// cleaning, character classes and single characters; and the family's registration table.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/run/cancel_poll.h"
#include "engine/run/compiled_builtin_calls.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/calls/function_calls.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"
#include "functions/data/string_family.h"
#include "functions/data/text_forms.h"
#include "platform/text_codepage.h"
#include "platform/text_services.h"

namespace tav {
namespace {

constexpr int kErrStrCatSyntax = 2058;
constexpr int kErrWrongArgumentCount = 3066;
constexpr int kErrInvalidRequest = 1809;
constexpr int kErrCleanMatchCase = 1616;
constexpr int kErrCleanMode = 1617;
constexpr int kErrCountStart = 1734;
constexpr int kErrCountEnd = 1735;
constexpr int kErrInvalidFlags = 1822;
constexpr int kErrInvalidValue = 1824;
constexpr int kErrFunctionFailed = 1825;
// StrCat takes at most this many arguments; gather_arguments reports kErrWrongArgumentCount before
// it evaluates one more.
constexpr int kMaxStrCatArguments = 1024;

template <class Unit>
using View = std::basic_string_view<Unit>;

// Where a handler reads its arguments: the call's converted values, or the texts and numbers a
// compiled call lends as they lie (ANSI only). One body of each function serves both.
template <class Unit>
struct CallArgs {
  // Both members are references, so a CallArgs lives only for the handler call it is made for.
  const InterpreterState& st;
  const CallContext& call;
  View<Unit> text(int k) const { return text_arg<Unit>(st, call, k); }
  // Numbers are read as the integers already converted in the call's arguments.
  std::int32_t integer(int k) const { return call.args[k].integer; }
};

// The lent arguments are read in place; text returns an ANSI view, which is why lean_form
// instantiates only the char bodies.
struct LeanArgs {
  const LeanArg* args;
  std::string_view text(int k) const { return args[k].text(); }
  std::int32_t integer(int k) const { return args[k].integer; }
};

// The handler of a function written once over its argument source, and its lean form.
template <template <class, class> class Body>
void by_form_args(InterpreterState& st, CallContext& call) {
  // call.unicode picks the UTF-16 instantiation, otherwise the ANSI one; both read their arguments
  // through CallArgs.
  if (call.unicode) {
    Body<char16_t, CallArgs<char16_t>>::run(st, call, CallArgs<char16_t>{st, call});
  } else {
    Body<char, CallArgs<char>>::run(st, call, CallArgs<char>{st, call});
  }
}

template <template <class, class> class Body>
void lean_form(InterpreterState& st, CallContext& call, const LeanArg* args) {
  // The ANSI body always runs here, over the lent arguments, and the call still receives the
  // result.
  Body<char, LeanArgs>::run(st, call, LeanArgs{args});
}

// The platform comparisons may return any magnitude; this reduces it so that StrCmp and StrICmp
// give only -1, 0 or 1.
std::int32_t sign_of(int n) {
  return n < 0 ? -1 : n > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// StrCat

// The values StrCat gathers, released on every way out.
class GatheredValues {
 public:
  // The slots come from a nothrow allocation, so a failure shows as ready() being false rather
  // than as an exception; str_cat checks it before gathering.
  explicit GatheredValues(InterpreterState& st)
      : st_(st), values_(new (std::nothrow) Value[kMaxStrCatArguments]) {}
  ~GatheredValues() {
    // Only the slots handed out by next() are freed; slots that were never used never reach
    // free_value.
    for (int i = 0; i < count_; ++i) free_value(st_, values_[i]);
  }
  GatheredValues(const GatheredValues&) = delete;
  GatheredValues& operator=(const GatheredValues&) = delete;

  bool ready() const { return values_ != nullptr; }
  int count() const { return count_; }
  Value& next() {
    // A slot is made empty and counted before its argument is evaluated, so a value left
    // part-built by a failed evaluation is still freed by the destructor.
    values_[count_] = empty_value();
    return values_[count_++];
  }
  Value& operator[](int i) { return values_[i]; }

 private:
  InterpreterState& st_;
  std::unique_ptr<Value[]> values_;
  int count_ = 0;
};

// True when the current token is the keyword table entry `index`, such as the comma or the closing
// parenthesis.
bool at_entry(const InterpreterState& st, int index) {
  return st.tok.type == token::kEntry && st.tok.index == index;
}

// Evaluates "a1, a2, ..." after the '(' that is current; leaves the ')' current.
bool gather_arguments(InterpreterState& st, GatheredValues& values) {
  for (;;) {
    // This is checked before each argument, so exactly kMaxStrCatArguments arguments are accepted
    // and one more is an error.
    if (values.count() == kMaxStrCatArguments) {
      set_error(st, kErrWrongArgumentCount);
      return false;
    }
    // Each round moves past the '(' or ',' and evaluates one argument; the token it stops on must
    // either close the list or separate the next argument.
    if (!get_token_ok(st)) return false;
    ProcessSubExpression(st, values.next(), false, false);
    if (st.error) return false;
    if (at_entry(st, kw::kRParen)) return true;
    if (!at_entry(st, kw::kComma)) {
      set_error(st, kErrStrCatSyntax);
      return false;
    }
  }
}

template <class Unit>
View<Unit> value_text(const InterpreterState& st, const Value& v) {
  // Reads a value's converted text, so it holds only after to_ansi or to_unicode has succeeded on
  // that value.
  if constexpr (sizeof(Unit) == 1) {
    return heap_text(st, v.text);
  } else {
    return heap_wtext(st, v.wtext);
  }
}

template <class Unit>
bool join_values(InterpreterState& st, CallContext& call, GatheredValues& values) {
  // The join takes two passes: the first converts each value in place and totals its units so the
  // result is reserved once, and the second appends. GatheredValues keeps ownership and frees the
  // values, converted or not.
  std::uint64_t units = 0;
  for (int i = 0; i < values.count(); ++i) {
    Value& v = values[i];
    bool converted = sizeof(Unit) == 1 ? to_ansi(st, v) : to_unicode(st, v);
    if (!converted) {
      set_error(st, kErrToString);
      return false;
    }
    units += value_text<Unit>(st, v).size();
  }
  std::basic_string<Unit> out;
  if (!reserve_units(st, out, units, kErrOutOfStrings)) return false;
  for (int i = 0; i < values.count(); ++i) out += value_text<Unit>(st, values[i]);
  return return_in_form(st, call, View<Unit>(out));
}

void str_cat(InterpreterState& st, CallContext& call) {
  GatheredValues values(st);
  if (!values.ready()) return set_error(st, kErrWorkBuffer);
  if (!gather_arguments(st, values)) return;
  // A single Unicode or variant argument makes the whole result UTF-16; otherwise every argument
  // is joined as ANSI.
  bool wide = false;
  for (int i = 0; i < values.count(); ++i)
    if (values[i].kind & (kind::kUnicode | kind::kVariant)) wide = true;
  if (wide) {
    join_values<char16_t>(st, call, values);
  } else {
    join_values<char>(st, call, values);
  }
}

// ---------------------------------------------------------------------------------------------
// StrLen, StrCharCount, StrByteCount

template <class Unit, class Args>
struct CharCount {
  static void run(InterpreterState&, CallContext& call, const Args& args) {
    // Counts characters as CharText splits the text; StrLen and StrCharCount share this body.
    CharText<Unit> text(args.text(1));
    return_int(call, static_cast<std::int32_t>(text.count()));
  }
};

void str_byte_count(InterpreterState& st, CallContext& call) {
  std::int32_t request = call.args[2].integer;
  Value& v = call.args[1];
  // Request 0 measures the ANSI text and request 1 the UTF-16 text in bytes. Request -1 picks by
  // the value: only a value marked Unicode and not string is measured as UTF-16.
  if (request < -1 || request > 1) return set_error(st, kErrInvalidRequest);
  if (request == -1) request = (v.kind & kind::kUnicode) && !(v.kind & kind::kString) ? 1 : 0;
  if (request == 0) {
    if (!to_ansi(st, v)) return set_error(st, kErrToString);
    return return_int(call, static_cast<std::int32_t>(heap_text(st, v.text).size()));
  }
  if (!to_unicode(st, v)) return set_error(st, kErrToUnicode);
  // At two bytes a unit, a three-unit text counts 6.
  return_int(call, static_cast<std::int32_t>(heap_wtext(st, v.wtext).size() * 2));
}

// ---------------------------------------------------------------------------------------------
// StrCmp, StrICmp

template <class Unit, bool kIgnoreCase>
void compare(InterpreterState& st, CallContext& call) {
  View<Unit> a = text_arg<Unit>(st, call, 1);
  View<Unit> b = text_arg<Unit>(st, call, 2);
  int r;
  if constexpr (sizeof(Unit) == 1) {
    // Case rules and order come from the platform comparison for the form, ignoring case when
    // kIgnoreCase is set.
    r = kIgnoreCase ? platform::compare_text_ansi_nocase(a, b) : platform::compare_text_ansi(a, b);
  } else {
    r = kIgnoreCase ? platform::compare_text_utf16_nocase(a, b)
                    : platform::compare_text_utf16(a, b);
  }
  return_int(call, sign_of(r));
}

// ---------------------------------------------------------------------------------------------
// StrIndex, StrIndexNc, StrScan

// Start position 0 is the natural start of the direction.
std::int64_t natural_start(std::int64_t start, bool backward, std::int64_t length) {
  // 0 means position 1 forward and the last position backward, so a backward search of a
  // 10-character text from 0 starts at 10; any other start is used as given.
  if (start != 0) return start;
  return backward ? length : 1;
}

// Whether every text of this form is one unit a character: UTF-16 always, ANSI text when the
// code page has no double-byte characters.
template <class Unit>
bool units_are_chars() {
  if constexpr (sizeof(Unit) == 1) {
    return !platform::ansi_has_lead_bytes();
  } else {
    return true;
  }
}

// The search of StrIndex where each unit is a character and units compare as they are: the
// library's find and rfind.
template <class Unit>
std::int32_t search_units(View<Unit> text, View<Unit> sub, std::int64_t start_arg, bool backward) {
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const std::int64_t m = static_cast<std::int64_t>(sub.size());
  std::int64_t start = natural_start(start_arg, backward, length);
  // Positions are 1-based. A start outside the text finds nothing, and an empty pattern is found
  // at the start itself.
  if (start < 1 || start > length) return 0;
  if (m == 0) return static_cast<std::int32_t>(start);
  std::size_t at = View<Unit>::npos;
  if (!backward) {
    at = text.find(sub, static_cast<std::size_t>(start - 1));
  } else if (start >= m) {
    at = text.rfind(sub, static_cast<std::size_t>(start - m));
  }
  return at == View<Unit>::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

template <class Unit, bool kIgnoreCase, class Args>
void index_of(CallContext& call, const Args& args) {
  View<Unit> source = args.text(1);
  View<Unit> wanted = args.text(2);
  const bool backward = args.integer(4) != 0;
  // There are three ways, cheapest first: a plain unit search when case matters and every unit is
  // a character; a unit search over the keys when both KeyedTexts allow it; otherwise a comparison
  // at each character position.
  if (!kIgnoreCase && units_are_chars<Unit>())
    return return_int(call, search_units(source, wanted, args.integer(3), backward));
  KeyedText<Unit> text(source, kIgnoreCase);
  KeyedText<Unit> sub(wanted, kIgnoreCase);
  if (text.searchable_with(sub))
    return return_int(call, search_units(text.keys(), sub.keys(), args.integer(3), backward));
  // Counts are in characters here, so the positions returned are character positions.
  const std::int64_t length = static_cast<std::int64_t>(text.count());
  const std::int64_t m = static_cast<std::int64_t>(sub.count());
  std::int64_t start = natural_start(args.integer(3), backward, length);
  if (start < 1 || start > length) return return_int(call, 0);
  if (m == 0) return return_int(call, static_cast<std::int32_t>(start));
  auto match = [&](std::int64_t pos) {
    return text.equal_at(static_cast<std::size_t>(pos - 1), sub, 0, static_cast<std::size_t>(m));
  };
  if (!backward) {
    // The last position tried is length - m + 1, the last one where the pattern still fits.
    for (std::int64_t pos = start; pos <= length - m + 1; ++pos)
      if (match(pos)) return return_int(call, static_cast<std::int32_t>(pos));
  } else if (start >= m) {
    // The last occurrence that lies wholly within positions 1..start.
    for (std::int64_t pos = start - m + 1; pos >= 1; --pos)
      if (match(pos)) return return_int(call, static_cast<std::int32_t>(pos));
  }
  return_int(call, 0);
}

template <class Unit, class Args>
struct IndexOf {
  // These thin wrappers give index_of the shape that by_form_args and lean_form expect; the
  // interpreter state is not used.
  static void run(InterpreterState&, CallContext& call, const Args& args) {
    index_of<Unit, false>(call, args);
  }
};

template <class Unit, class Args>
struct IndexOfNoCase {
  static void run(InterpreterState&, CallContext& call, const Args& args) {
    index_of<Unit, true>(call, args);
  }
};

template <class Unit>
bool is_one_of(const KeyedText<Unit>& text, std::size_t i, const KeyedText<Unit>& set) {
  // Compares the single character at i with each character of the set in turn, so the cost grows
  // with the set's length.
  for (std::size_t j = 0; j < set.count(); ++j)
    if (text.equal_at(i, set, j, 1)) return true;
  return false;
}

template <class Unit>
void scan_chars(InterpreterState& st, CallContext& call) {
  // Case always matters in this scan.
  KeyedText<Unit> text(text_arg<Unit>(st, call, 1), false);
  KeyedText<Unit> delimiters(text_arg<Unit>(st, call, 2), false);
  const bool backward = call.args[4].integer != 0;
  const std::int64_t length = static_cast<std::int64_t>(text.count());
  // An empty text finds nothing, even with an empty set; a nonempty text with an empty set returns
  // the start position itself.
  if (length == 0) return return_int(call, 0);
  std::int64_t start = natural_start(call.args[3].integer, backward, length);
  if (start < 1 || start > length) return return_int(call, 0);
  if (delimiters.count() == 0) return return_int(call, static_cast<std::int32_t>(start));
  const std::int64_t step = backward ? -1 : 1;
  // Walks one character at a time in the chosen direction and returns the first position whose
  // character is in the set.
  for (std::int64_t pos = start; pos >= 1 && pos <= length; pos += step)
    if (is_one_of(text, static_cast<std::size_t>(pos - 1), delimiters))
      return return_int(call, static_cast<std::int32_t>(pos));
  return_int(call, 0);
}

// ---------------------------------------------------------------------------------------------
// StrSub, StrTrim

template <class Unit, class Args>
struct Substring {
  static void run(InterpreterState& st, CallContext& call, const Args& args) {
    CharText<Unit> text(args.text(1));
    const std::int64_t length = static_cast<std::int64_t>(text.count());
    const std::int64_t start = args.integer(2);
    std::int64_t n = args.integer(3);
    // available is what lies from start to the end: "hello" with start 2 has 4, so a length of -1
    // or anything larger gives "ello".
    const std::int64_t available = length - start + 1;
    if (n == -1 || n > available) n = available;
    // No error for any start or length: what lies outside the text is simply not there.
    if ((start <= 0 && n != 0) || (start > length && n > 0) || n <= 0)
      return void(return_last_in_form(st, call, View<Unit>()));
    // At this point start lies in 1..length and n in 1..available, so the cut stays inside the
    // text.
    return_last_in_form(
        st, call, text.chars(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
  }
};

template <class Unit>
bool is_blank(View<Unit> c) {
  // A blank is a one-unit character that is a space or a tab; a character of two units is never a
  // blank.
  return c.size() == 1 && (c[0] == ' ' || c[0] == '\t');
}

template <class Unit>
void trim_blanks(InterpreterState& st, CallContext& call) {
  CharText<Unit> text(text_arg<Unit>(st, call, 1));
  // Value 1 trims the front and 2 the back; 0 or an absent argument trims both. Flags 2 on two
  // spaces, "ab" and a tab leave the two spaces and "ab".
  std::int32_t flags = call.argc >= 2 ? call.args[2].integer : 3;
  if (flags == 0) flags = 3;
  std::size_t first = 0;
  std::size_t end = text.count();
  if (flags & 1)
    while (first < end && is_blank(text.chars(first, 1))) ++first;
  if (flags & 2)
    while (end > first && is_blank(text.chars(end - 1, 1))) --end;
  return_in_form(st, call, text.chars(first, end - first));
}

// ---------------------------------------------------------------------------------------------
// StrLower, StrUpper

template <class Unit, bool kUpper>
void change_case(InterpreterState& st, CallContext& call, View<Unit> text) {
  // The result keeps the source's unit count: the text is copied into the result block and
  // case-mapped there in place.
  ResultBlock<Unit> out(st, text.size(), &call);
  // When the block is not ready the handler returns without a result.
  if (!out.ready()) return;
  std::copy(text.begin(), text.end(), out.data());
  if constexpr (kUpper) {
    platform::upper_case(out.data(), text.size());
  } else {
    platform::lower_case(out.data(), text.size());
  }
  out.give(call);
}

template <class Unit, class Args>
struct Upper {
  static void run(InterpreterState& st, CallContext& call, const Args& args) {
    change_case<Unit, true>(st, call, args.text(1));
  }
};

template <class Unit, class Args>
struct Lower {
  static void run(InterpreterState& st, CallContext& call, const Args& args) {
    change_case<Unit, false>(st, call, args.text(1));
  }
};

// ---------------------------------------------------------------------------------------------
// StrReplace

// A text whose characters are its units, compared as they are: what KeyedText gives for it,
// without making one.
template <class Unit>
class UnitText {
 public:
  // Offsets equal character indices and the keys equal the text, so replace_occurrences can take
  // this in place of a KeyedText when every unit is a character.
  explicit UnitText(View<Unit> text) : text_(text) {}
  View<Unit> text() const { return text_; }
  View<Unit> keys() const { return text_; }
  std::size_t count() const { return text_.size(); }
  std::size_t offset(std::size_t i) const { return i; }
  bool searchable_with(const UnitText&) const { return true; }
  bool equal_at(std::size_t i, const UnitText& other, std::size_t j, std::size_t n) const {
    return text_.substr(i, n) == other.text_.substr(j, n);
  }

 private:
  View<Unit> text_;
};

// The occurrences of `old` in a text, left to right and without overlap, one at a time: a
// replacement is sized by counting them and then built by finding them again, so that the
// matches of a huge text are never held all at once.
template <class Unit, class Text = KeyedText<Unit>>
class Occurrences {
 public:
  // Only references are held, so the texts and the poll must outlive the search. Each next()
  // resumes just after the previous match, so searching "aaaa" for "aa" yields 0, then 2, then
  // kNone.
  Occurrences(const Text& text, const Text& old, CancelPoll& poll)
      : text_(text), old_(old), poll_(poll) {}

  // The character where the next occurrence begins, or kNone (also when the user cancels).
  std::size_t next() {
    const std::size_t m = old_.count();
    // An empty pattern has no occurrences, and once a search has ended every later call returns
    // kNone.
    if (m == 0 || from_ == kNone) return kNone;
    std::size_t at = text_.searchable_with(old_) ? find_keys(m) : find_chars(m);
    from_ = at == kNone ? kNone : at + m;
    return at;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 private:
  std::size_t find_keys(std::size_t m) {
    // One library find covers the whole stretch; the poll is then charged for the units that find
    // passed over, up to the match's end or to the text's end.
    std::size_t at = text_.keys().find(old_.keys(), from_);
    std::size_t upto = at == View<Unit>::npos ? text_.count() : at + m;
    // A stop is reported as no match, and that ends the search.
    if (poll_.stop(static_cast<std::int64_t>(upto - from_))) return kNone;
    return at == View<Unit>::npos ? kNone : at;
  }

  std::size_t find_chars(std::size_t m) {
    // Only positions where the whole pattern still fits are tried, and each one is charged m units
    // to the poll.
    for (std::size_t i = from_; i + m <= text_.count(); ++i) {
      if (poll_.stop(static_cast<std::int64_t>(m))) return kNone;
      if (text_.equal_at(i, old_, 0, m)) return i;
    }
    return kNone;
  }

  const Text& text_;
  const Text& old_;
  CancelPoll& poll_;
  std::size_t from_ = 0;
};

template <class Unit, class Text>
void replace_occurrences(InterpreterState& st, CallContext& call, View<Unit> source,
                         const Text& text, const Text& old, View<Unit> fresh) {
  // One poll serves both searches, so its count runs across the counting pass and the building
  // pass.
  CancelPoll poll(st);
  // The first occurrences are kept as they are counted; only a text with more is searched again.
  constexpr std::uint64_t kKept = 16;
  std::size_t kept[kKept];
  std::uint64_t found = 0;
  Occurrences<Unit, Text> counting(text, old, poll);
  for (std::size_t at = counting.next(); at != Occurrences<Unit, Text>::kNone;
       at = counting.next()) {
    if (found < kKept) kept[found] = at;
    ++found;
  }
  // Any error raised while counting ends the call before a result is made.
  if (st.error) return;
  // With no occurrence, the source comes back unchanged.
  if (found == 0) return void(return_last_in_form(st, call, source));
  const std::size_t old_units = old.text().size();
  // Adding before subtracting keeps the unsigned total from going below zero, since the
  // occurrences lie inside the source without overlap. Replacing "-" with "--" in "a-b-c" needs 5
  // + 4 - 2 = 7 units.
  std::uint64_t units = source.size() + found * std::uint64_t{fresh.size()};
  units -= found * std::uint64_t{old_units};
  // Built from the occurrences kept, the result cannot fail once begun: it may then take the
  // offered block.
  ResultBlock<Unit> out(st, units, found <= kKept ? &call : nullptr);
  if (!out.ready()) return;
  Unit* into = out.data();
  std::size_t copied = 0;  // units of the source already handled
  auto replace_at = [&](std::size_t at) {
    // at is a character index, and offset turns it into the unit where the occurrence starts. The
    // gap since the last occurrence is copied, then the new text, and copying resumes after the
    // old text's units.
    std::size_t from = text.offset(at);
    into = std::copy(source.begin() + copied, source.begin() + from, into);
    into = std::copy(fresh.begin(), fresh.end(), into);
    copied = from + old_units;
  };
  if (found <= kKept) {
    for (std::uint64_t k = 0; k < found; ++k) replace_at(kept[k]);
  } else {
    // With more than kKept occurrences, the positions are found again by a fresh search from the
    // start.
    Occurrences<Unit, Text> building(text, old, poll);
    for (std::size_t at = building.next(); at != Occurrences<Unit, Text>::kNone;
         at = building.next())
      replace_at(at);
    // This second search can end in an error too; the block is then not given.
    if (st.error) return;
  }
  // Copies the tail after the last occurrence.
  std::copy(source.begin() + copied, source.end(), into);
  out.give(call);
}

template <class Unit, class Args>
struct ReplaceAll {
  static void run(InterpreterState& st, CallContext& call, const Args& args) {
    View<Unit> source = args.text(1);
    View<Unit> old = args.text(2);
    View<Unit> fresh = args.text(3);
    // Replacement always matches case; the unit form is used when every unit is a character.
    if (units_are_chars<Unit>())
      return replace_occurrences<Unit>(st, call, source, UnitText<Unit>(source),
                                       UnitText<Unit>(old), fresh);
    replace_occurrences<Unit>(st, call, source, KeyedText<Unit>(source, false),
                              KeyedText<Unit>(old, false), fresh);
  }
};

// ---------------------------------------------------------------------------------------------
// StrCnt (the ANSI form counts in bytes)

// Start and end 0 mean the first position, -1 the last.
std::int64_t count_position(std::int64_t p, std::int64_t n) {
  // On a 7-character text, start 0 and end -1 become 1 and 7; any other value is checked by the
  // caller.
  if (p == 0) return 1;
  if (p == -1) return n;
  return p;
}

template <class Unit>
void count_matches(InterpreterState& st, CallContext& call) {
  // When the lowest bit of argument 5 is set, case matters; when it is clear, case is ignored.
  const bool ignore_case = (call.args[5].integer & 1) == 0;
  KeyedText<Unit> text(text_arg<Unit>(st, call, 1), ignore_case, true);
  KeyedText<Unit> sub(text_arg<Unit>(st, call, 2), ignore_case, true);
  const std::int64_t n = static_cast<std::int64_t>(text.count());
  const std::int64_t m = static_cast<std::int64_t>(sub.count());
  // An empty text or an empty pattern counts 0 before start and end are checked.
  if (n == 0 || m == 0) return return_int(call, 0);
  std::int64_t start = count_position(call.args[3].integer, n);
  std::int64_t end = count_position(call.args[4].integer, n);
  if (start < 1 || start > n) return set_error(st, kErrCountStart);
  if (end < 1 || end > n) return set_error(st, kErrCountEnd);
  // A match must begin within the range but may run past its end.
  std::int32_t found = 0;
  // Start and end may come in either order. Each match moves the position past itself, so matches
  // never overlap: counting "aa" in "aaaa" from 1 to 4 finds 2, while from 4 to 4 finds none
  // because the pattern no longer fits.
  for (std::int64_t c = std::min(start, end); c <= std::max(start, end);) {
    if (c - 1 + m <= n &&
        text.equal_at(static_cast<std::size_t>(c - 1), sub, 0, static_cast<std::size_t>(m))) {
      ++found;
      c += m;
    } else {
      ++c;
    }
  }
  return_int(call, found);
}

// ---------------------------------------------------------------------------------------------
// StrClean

template <class Unit>
void clean_chars(InterpreterState& st, CallContext& call) {
  const std::int32_t match_case = call.args[4].integer;
  const std::int32_t mode = call.args[5].integer;
  // Match case must be 0 or 1 and the mode 1 or 2; match case 0 ignores case.
  if (match_case != 0 && match_case != 1) return set_error(st, kErrCleanMatchCase);
  if (mode != 1 && mode != 2) return set_error(st, kErrCleanMode);
  KeyedText<Unit> text(text_arg<Unit>(st, call, 1), match_case == 0);
  KeyedText<Unit> set(text_arg<Unit>(st, call, 2), match_case == 0);
  View<Unit> replacement = text_arg<Unit>(st, call, 3);
  // Mode 1 replaces the characters of the set, mode 2 all the others.
  std::vector<bool> replaced(text.count());
  // The result's size is worked out first: start from the source's units, and for each replaced
  // character add the replacement and subtract that character's own units, so the buffer is
  // reserved once.
  std::uint64_t units = text.text().size();
  for (std::size_t i = 0; i < text.count(); ++i) {
    // With text "a1b2", set "12" and replacement "_", mode 1 gives "a_b_" and mode 2 gives "_1_2";
    // an empty replacement removes the chosen characters.
    replaced[i] = is_one_of(text, i, set) == (mode == 1);
    if (!replaced[i]) continue;
    units += replacement.size();
    units -= text.offset(i + 1) - text.offset(i);
  }
  std::basic_string<Unit> out;
  if (!reserve_units(st, out, units, kErrWorkBuffer)) return;
  for (std::size_t i = 0; i < text.count(); ++i)
    out += replaced[i] ? replacement : text.layout().chars(i, 1);
  return_in_form(st, call, View<Unit>(out));
}

// ---------------------------------------------------------------------------------------------
// StrTypeInfo (always classified as UTF-16)

constexpr const char* kClassNames[] = {"Upper", "Lower", "Digit", "Space", "Punct",
                                       "Cntrl", "Blank", "HexDg", "Alpha"};

// Optional blanks, an optional sign, digits, optional blanks; accumulated with wrap-around.
bool parse_class_bits(std::u16string_view s, std::uint32_t& bits) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  blanks();
  bool negative = false;
  // The sign comes first, then at least one digit; anything left after the trailing blanks makes
  // the parse fail.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::size_t digits = i;
  std::uint32_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + (s[i++] - '0');
  if (i == digits) return false;
  blanks();
  if (i != s.size()) return false;
  bits = negative ? 0u - n : n;
  return true;
}

std::string class_names(std::uint32_t bits) {
  std::string out;
  // Bit k names entry k of kClassNames, with spaces between names: bits 5 give "Upper Digit".
  // Undef is added whenever the kClassDefined bit is clear.
  for (std::size_t k = 0; k < std::size(kClassNames); ++k) {
    if (!(bits & (1u << k))) continue;
    if (!out.empty()) out += ' ';
    out += kClassNames[k];
  }
  if (!(bits & platform::kClassDefined)) out += out.empty() ? "Undef" : " Undef";
  return out;
}

bool combined_classes(InterpreterState& st, std::u16string_view text, bool any,
                      std::uint32_t& bits) {
  bits = 0;
  // An empty text has no classes, so the result is 0.
  if (text.empty()) return true;
  // The platform fills in one class word per UTF-16 unit.
  std::unique_ptr<std::uint16_t[]> types(new (std::nothrow) std::uint16_t[text.size()]);
  if (!types) {
    set_error(st, kErrWorkBuffer);
    return false;
  }
  if (!platform::char_classes(text, types.get())) {
    set_error(st, kErrFunctionFailed);
    return false;
  }
  bits = types[0];
  // Request 1 ORs the words, so any class that some unit has is set; request 0 ANDs them, keeping
  // only the classes that every unit shares.
  for (std::size_t i = 1; i < text.size(); ++i) bits = any ? bits | types[i] : bits & types[i];
  return true;
}

// Each byte becomes one unit; the texts passed here are digits, spaces and class names.
std::u16string widen_ascii(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

void str_type_info(InterpreterState& st, CallContext& call) {
  std::u16string_view text = wide_arg(st, call, 1);
  const std::int32_t request = call.args[2].integer;
  std::string result;
  std::uint32_t bits = 0;
  // Requests 0 and 1 return the combined bits as decimal text; -1 turns such a number text back
  // into class names.
  if (request == 0 || request == 1) {
    if (!combined_classes(st, text, request == 1, bits)) return;
    result = std::to_string(bits);
  } else if (request == -1) {
    if (!parse_class_bits(text, bits)) return set_error(st, kErrInvalidValue);
    result = class_names(bits);
  } else {
    return set_error(st, kErrInvalidFlags);
  }
  return_in_form(st, call, std::u16string_view(widen_ascii(result)));
}

// ---------------------------------------------------------------------------------------------
// Num2Char, Char2Num (ANSI only)

void num_to_char(InterpreterState& st, CallContext& call) {
  const std::uint32_t n = static_cast<std::uint32_t>(call.args[1].integer);
  // The low byte is always emitted. The high byte goes before it only when the code page has lead
  // bytes and the high byte is one, so without lead bytes 321 and 65 give the same single byte.
  const unsigned char low = n & 0xFF;
  const unsigned char high = (n >> 8) & 0xFF;
  char bytes[2];
  std::size_t size = 0;
  if (platform::ansi_has_lead_bytes() && platform::is_lead_byte(high))
    bytes[size++] = static_cast<char>(high);
  bytes[size++] = static_cast<char>(low);
  // A zero byte ends a text: code 0 gives the empty string.
  std::string_view text(bytes, size);
  return_in_form(st, call, text.substr(0, text.find('\0')));
}

void char_to_num(InterpreterState& st, CallContext& call) {
  std::string_view text = ansi_arg(st, call, 1);
  // An empty text gives 0.
  if (text.empty()) return return_int(call, 0);
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (!platform::ansi_has_lead_bytes() || !platform::is_lead_byte(first))
    return return_int(call, first);
  // A lead byte with no byte after it is read with a trail of 0, giving first * 256.
  const unsigned char trail = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  return_int(call, first * 256 + trail);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kStringBuiltins[] = {
    {"char2num", char_to_num},
    {"num2char", num_to_char},
    {"strbytecount", str_byte_count},
    {"strcat", str_cat},
    {"strcharcount", by_form_args<CharCount>},
    {"strclean", by_form<clean_chars<char>, clean_chars<char16_t>>},
    {"strcmp", by_form<compare<char, false>, compare<char16_t, false>>},
    {"strcnt", by_form<count_matches<char>, count_matches<char16_t>>},
    {"strfill", str_fill},
    {"strfix", str_fix_chars},
    {"strfixbytes", str_fix_bytes},
    {"strfixbytesl", str_fix_bytes_left},
    {"strfixchars", str_fix_chars},
    {"strfixcharsl", str_fix_chars_left},
    {"strfixleft", str_fix_chars_left},
    {"stricmp", by_form<compare<char, true>, compare<char16_t, true>>},
    {"strindex", by_form_args<IndexOf>},
    {"strindexnc", by_form_args<IndexOfNoCase>},
    {"strindexwild", str_index_wild},
    {"strinsert", str_insert},
    {"strlen", by_form_args<CharCount>},
    {"strlenwild", str_len_wild},
    {"strlower", by_form_args<Lower>},
    {"stroverlay", str_overlay},
    {"strreplace", by_form_args<ReplaceAll>},
    {"strscan", by_form<scan_chars<char>, scan_chars<char16_t>>},
    {"strsub", by_form_args<Substring>},
    {"strsubwild", str_sub_wild},
    {"strtrim", by_form<trim_blanks<char>, trim_blanks<char16_t>>},
    {"strtypeinfo", str_type_info},
    {"strupper", by_form_args<Upper>},
    {"", nullptr},
};

// The lean forms of the functions above that compiled calls make most (see LeanHandler).
extern const LeanRow kLeanStringCalls[] = {
    {"strcharcount", lean_form<CharCount>},
    {"strindex", lean_form<IndexOf>},
    {"strindexnc", lean_form<IndexOfNoCase>},
    {"strlen", lean_form<CharCount>},
    {"strlower", lean_form<Lower>},
    {"strreplace", lean_form<ReplaceAll>},
    {"strsub", lean_form<Substring>},
    {"strupper", lean_form<Upper>},
    {"", nullptr},
};

}  // namespace tav
