// The wildcard matcher and the string functions built on it: StrIndexWild, StrLenWild and
// StrSubWild.
#include "functions/data/wildcards.h"

#include <algorithm>
#include <cstdint>

#include "engine/calls/builtins.h"
#include "engine/run/cancel_poll.h"
#include "functions/data/string_family.h"
#include "functions/data/wild_search.h"

namespace tav {

// ---------------------------------------------------------------------------------------------
// The matcher

template <class Unit>
std::size_t wild_prefix_match_at(const KeyedText<Unit>& text, std::size_t first,
                                 const KeyedText<Unit>& pattern) {
  // A start at or past the end, or an empty pattern, is no match, so a result of 0 never means an
  // empty match here.
  const std::size_t tn = text.count();
  const std::size_t pn = pattern.count();
  if (first >= tn || pn == 0) return 0;
  // Lengths are differences of text.offset, so the result counts the text's units (bytes or code
  // units) rather than characters.
  auto consumed = [&](std::size_t t) { return text.offset(t) - text.offset(first); };
  auto special = [&](std::size_t p) { return pattern.is_unit(p, '*') || pattern.is_unit(p, '?'); };
  std::size_t t = first;
  std::size_t p = 0;
  bool star_pending = false;
  while (p < pn) {
    // Once the text is used up only `*` may remain, each matching nothing: "ab*" on "ab" skips the
    // star and gives 2, while "ab?" on "ab" gives 0.
    if (t == tn) {
      while (p < pn && pattern.is_unit(p, '*')) ++p;
      return p == pn ? consumed(t) : 0;
    }
    // Several stars in a row act as one, since each only sets the flag.
    if (pattern.is_unit(p, '*')) {
      star_pending = true;
      ++p;
      continue;
    }
    // `?` takes exactly one character and drops a pending star, so a run after "*?" must lie right
    // after that character.
    if (pattern.is_unit(p, '?')) {
      ++t;
      ++p;
      star_pending = false;
      continue;
    }
    std::size_t run_end = p + 1;
    while (run_end < pn && !special(run_end)) ++run_end;
    std::size_t run = run_end - p;
    if (run <= tn - t && text.equal_at(t, pattern, p, run)) {
      t += run;
      p = run_end;
      star_pending = false;
    } else if (!star_pending) {
      // Without a pending star the run cannot move, so one mismatch ends the match.
      return 0;
    } else {
      ++t;  // the run is tried again one character further; it is never tried again later
    }
  }
  // A trailing star takes the rest of the text: "a*" on "abc" gives 3, while "a" on "abc" gives 1.
  return star_pending ? consumed(tn) : consumed(t);
}

template std::size_t wild_prefix_match_at(const KeyedText<char>&, std::size_t,
                                          const KeyedText<char>&);
template std::size_t wild_prefix_match_at(const KeyedText<char16_t>&, std::size_t,
                                          const KeyedText<char16_t>&);

std::size_t wild_prefix_match(std::string_view text, std::string_view pattern) {
  // Empty inputs return before any KeyedText is built, which keeps the rule that empty never
  // matches.
  if (text.empty() || pattern.empty()) return 0;
  KeyedText<char> t(text, true), p(pattern, true);
  return wild_prefix_match_at(t, 0, p);
}

std::size_t wild_prefix_match(std::u16string_view text, std::u16string_view pattern) {
  if (text.empty() || pattern.empty()) return 0;
  KeyedText<char16_t> t(text, true), p(pattern, true);
  return wild_prefix_match_at(t, 0, p);
}

namespace {

// ---------------------------------------------------------------------------------------------
// StrIndexWild, StrLenWild, StrSubWild

template <class Unit>
void index_wild(InterpreterState& st, CallContext& call) {
  auto text = text_arg<Unit>(st, call, 1);
  auto pattern = text_arg<Unit>(st, call, 2);
  std::int64_t start = call.args[3].integer;
  if (text.empty()) return return_int(call, 0);
  // A start of 0 is read as 1, the first character.
  if (start == 0) start = 1;
  // An empty pattern finds the start itself, and this happens before the range check below.
  if (pattern.empty()) return return_int(call, static_cast<std::int32_t>(start));
  KeyedText<Unit> t(text, true), p(pattern, true);
  const std::int64_t length = static_cast<std::int64_t>(t.count());
  if (start < 1 || start > length) return return_int(call, 0);
  // Each `?` and each literal character needs one text character, so no match can start after
  // length - fixed + 1. With text length 10 and "ab*c" (fixed 3) the last start is 8, and the min
  // keeps an all-star pattern (fixed 0) from giving length + 1.
  std::int64_t fixed = 0;  // pattern characters that each take one text character
  for (std::size_t i = 0; i < p.count(); ++i)
    if (!p.is_unit(i, '*')) ++fixed;
  const std::int64_t last = std::min(length - fixed + 1, length);
  if (start > last) return return_int(call, 0);
  // The poll lets the user cancel a long search. First_match then gives kNone with the error left
  // in the state, and the check below returns without a result.
  CancelPoll poll(st);
  WildSearch<Unit> search(t, p, &poll);
  // The search works on 0-based characters; the answer goes back 1-based, with 0 for no match.
  std::size_t at = search.first_match(static_cast<std::size_t>(start - 1),
                                      static_cast<std::size_t>(last - 1));
  if (st.error) return;
  return_int(call, at == WildSearch<Unit>::kNone ? 0 : static_cast<std::int32_t>(at + 1));
}

// WildPrefixMatch at one character, in time proportional to the text and the pattern; 0 with
// 9999 raised when the user cancels.
template <class Unit>
std::size_t match_once(InterpreterState& st, const KeyedText<Unit>& text, std::size_t first,
                       const KeyedText<Unit>& pattern) {
  CancelPoll poll(st);
  WildSearch<Unit> search(text, pattern, &poll);
  return search.match_at(first);
}

// The character where StrLenWild and StrSubWild match, or -1 when they give nothing.
template <class Unit>
std::int64_t wild_start(const KeyedText<Unit>& text, std::int32_t start) {
  // Starts 0 and 1 both mean the first character, and a start equal to the count names the last
  // one. A negative start, or one past the count, gives -1.
  if (start < 0 || static_cast<std::int64_t>(start) > static_cast<std::int64_t>(text.count()))
    return -1;
  return start == 0 ? 0 : start - 1;
}

template <class Unit>
void len_wild(InterpreterState& st, CallContext& call) {
  auto text = text_arg<Unit>(st, call, 1);
  auto pattern = text_arg<Unit>(st, call, 2);
  if (text.empty() || pattern.empty()) return return_int(call, 0);
  KeyedText<Unit> t(text, true), p(pattern, true);
  std::int64_t first = wild_start(t, call.args[3].integer);
  if (first < 0) return return_int(call, 0);
  std::size_t n = match_once(st, t, static_cast<std::size_t>(first), p);
  // After a cancel the error stands and no result is returned.
  if (st.error) return;
  return_int(call, static_cast<std::int32_t>(n));
}

template <class Unit>
void sub_wild(InterpreterState& st, CallContext& call) {
  auto text = text_arg<Unit>(st, call, 1);
  auto pattern = text_arg<Unit>(st, call, 2);
  using View = decltype(text);
  // Even an empty result goes through return_in_form, so it keeps the form of the arguments.
  if (text.empty() || pattern.empty()) return void(return_in_form(st, call, View()));
  KeyedText<Unit> t(text, true), p(pattern, true);
  std::int64_t first = wild_start(t, call.args[3].integer);
  if (first < 0) return void(return_in_form(st, call, View()));
  // Substr counts in offsets, so the start character is first turned into its offset.
  std::size_t from = t.offset(static_cast<std::size_t>(first));
  std::size_t n = match_once(st, t, static_cast<std::size_t>(first), p);
  if (st.error) return;
  return_in_form(st, call, text.substr(from, n));
}

}  // namespace

// Each entry point lets by_form run the char or the char16_t instance, one for each text form.
void str_index_wild(InterpreterState& st, CallContext& call) {
  by_form<index_wild<char>, index_wild<char16_t>>(st, call);
}

void str_len_wild(InterpreterState& st, CallContext& call) {
  by_form<len_wild<char>, len_wild<char16_t>>(st, call);
}

void str_sub_wild(InterpreterState& st, CallContext& call) {
  by_form<sub_wild<char>, sub_wild<char16_t>>(st, call);
}

}  // namespace tav
