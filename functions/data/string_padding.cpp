// The string functions that pad, cut and fill to a length: the StrFix family, StrFill, and the
// UTF-16 StrInsert and StrOverlay.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/string_family.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

// Error codes set in this file: a negative fix length, or an odd one in the UTF-16 byte forms, and
// the start or length that StrInsert and StrOverlay refuse.
constexpr int kErrFixLength = 1571;
constexpr int kErrInvalidStart = 1826;
constexpr int kErrInvalidLength = 1827;

// One space followed by a terminator for each unit type; padding_or_space views only its first
// unit.
template <class Unit>
constexpr Unit kSpace[] = {' ', 0};

// The padding argument, a single space when it is empty.
template <class Unit>
std::basic_string_view<Unit> padding_or_space(std::basic_string_view<Unit> pad) {
  // An empty padding argument becomes this one space, so every padding used below has at least one
  // character, and the divisions by its size in pad_by_chars and pad_by_units never divide by
  // zero.
  return pad.empty() ? std::basic_string_view<Unit>(kSpace<Unit>, 1) : pad;
}

// Appends `chars` characters of the padding, cycling from its first character.
template <class Unit>
void pad_by_chars(std::basic_string<Unit>& out, const CharText<Unit>& pad, std::uint64_t chars) {
  // Whole copies come first, then the first chars % n characters: padding "abc" with 7 characters
  // appends "abcabc" and then "a".
  const std::size_t n = pad.count();
  for (std::uint64_t k = chars / n; k > 0; --k) out += pad.text();
  out += pad.chars(0, static_cast<std::size_t>(chars % n));
}

// Appends the padding cyclically up to `units` units; a double-byte character that would not
// fit whole is left out.
template <class Unit>
void pad_by_units(std::basic_string<Unit>& out, const CharText<Unit>& pad, std::uint64_t units) {
  // The same cycle as pad_by_chars, but measured in units rather than characters.
  const std::size_t n = pad.text().size();
  for (std::uint64_t k = units / n; k > 0; --k) out += pad.text();
  std::size_t rest = static_cast<std::size_t>(units % n);
  // Cutting at the start of the character that holds unit `rest` takes exactly `rest` units when
  // that unit begins a character, and one fewer when it is the second unit of a double-byte one.
  if (rest) out += pad.text().substr(0, pad.offset(pad.char_at_unit(rest)));
}

// Units needed at most for `chars` characters of a text of this layout.
template <class Unit>
std::uint64_t units_for(const CharText<Unit>& layout, std::uint64_t chars) {
  // This is an upper bound, used only to reserve: for a layout with more than one unit per
  // character, every character is counted as two.
  return layout.single_units() ? chars : chars * 2;
}

// ---------------------------------------------------------------------------------------------
// StrFix, StrFixChars, StrFixCharsL, StrFixLeft: lengths in characters

template <class Unit, bool kLeft>
void fix_to_chars(InterpreterState& st, CallContext& call, std::int64_t length) {
  // base_text is appended whole when padding; base counts and cuts it by character.
  auto base_text = text_arg<Unit>(st, call, 1);
  CharText<Unit> base(base_text);
  CharText<Unit> pad(padding_or_space(text_arg<Unit>(st, call, 2)));
  const std::uint64_t want = static_cast<std::uint64_t>(length);
  const std::uint64_t have = base.count();
  // The text is already long enough: it is cut to `want` characters, keeping the first ones or,
  // for the left forms, the last ones, and no padding is added.
  if (have >= want) {
    std::size_t n = static_cast<std::size_t>(want);
    return void(return_in_form(st, call, kLeft ? base.chars(have - n, n) : base.chars(0, n)));
  }
  std::basic_string<Unit> out;
  // The reservation is the base plus an upper bound for the padding, with kErrOutOfStrings as the
  // code to report; when it cannot be had, nothing is returned.
  if (!reserve_units(st, out, base_text.size() + units_for(pad, want - have), kErrOutOfStrings))
    return;
  // The right forms put the padding after the text and the left forms before it: base "ab", length
  // 5 and padding "-" give "ab---" or "---ab".
  if (!kLeft) out += base_text;
  pad_by_chars(out, pad, want - have);
  if (kLeft) out += base_text;
  return_in_form(st, call, std::basic_string_view<Unit>(out));
}

template <class Unit, bool kLeft>
void fix_chars(InterpreterState& st, CallContext& call) {
  // Argument 3 is the length in characters; 0 is allowed and gives an empty text through the cut
  // branch.
  std::int32_t length = call.args[3].integer;
  if (length < 0) return set_error(st, kErrFixLength);
  fix_to_chars<Unit, kLeft>(st, call, length);
}

// ---------------------------------------------------------------------------------------------
// StrFixBytes, StrFixBytesL: lengths in bytes

// ANSI: the cut never splits a double-byte character; when only one of its bytes would fit the
// result is a byte short.
template <bool kLeft>
void fix_ansi_bytes(InterpreterState& st, CallContext& call) {
  std::int32_t length = call.args[3].integer;
  if (length < 0) return set_error(st, kErrFixLength);
  std::string_view base_text = ansi_arg(st, call, 1);
  CharText<char> base(base_text);
  CharText<char> pad(padding_or_space(ansi_arg(st, call, 2)));
  // Here both lengths are bytes of the ANSI text, not characters.
  const std::size_t want = static_cast<std::size_t>(length);
  const std::size_t have = base_text.size();
  if (have >= want) {
    if (!kLeft) {
      // Cutting on the right keeps the bytes before the character that holds byte `want`, so a
      // double-byte character that straddles the limit is dropped whole.
      std::size_t cut = want < have ? base.offset(base.char_at_unit(want)) : want;
      return void(return_in_form(st, call, base_text.substr(0, cut)));
    }
    // To keep the last `want` bytes: when byte `from` is the second byte of a double-byte
    // character, the start moves on to the next character. When want is 0, from equals have and
    // the result is empty.
    std::size_t from = have - want;
    if (from < have) {
      std::size_t c = base.char_at_unit(from);
      if (base.offset(c) != from) from = base.offset(c + 1);
    }
    return void(return_in_form(st, call, base_text.substr(from)));
  }
  std::string out;
  // Exactly `want` bytes are reserved, because the padding is cut by units and never goes past it.
  if (!reserve_units(st, out, want, kErrOutOfStrings)) return;
  if (!kLeft) out += base_text;
  pad_by_units(out, pad, want - have);
  if (kLeft) out += base_text;
  return_in_form(st, call, std::string_view(out));
}

// UTF-16: a byte length must be even and names half as many code units.
template <bool kLeft>
void fix_wide_bytes(InterpreterState& st, CallContext& call) {
  std::int32_t length = call.args[3].integer;
  // A byte length of 10 becomes a length of 5 for fix_to_chars; negative and odd lengths get the
  // same error code.
  if (length < 0 || length % 2 != 0) return set_error(st, kErrFixLength);
  fix_to_chars<char16_t, kLeft>(st, call, length / 2);
}

// ---------------------------------------------------------------------------------------------
// StrFill

template <class Unit>
void fill(InterpreterState& st, CallContext& call) {
  // Argument 1 is the filler and argument 2 the length in characters, so filler "ab" and length 5
  // give "ababa".
  std::int32_t length = call.args[2].integer;
  using View = std::basic_string_view<Unit>;
  // A zero or negative length gives the empty text without an error.
  if (length <= 0) return void(return_in_form(st, call, View()));
  CharText<Unit> filler(padding_or_space(text_arg<Unit>(st, call, 1)));
  std::basic_string<Unit> out;
  if (!reserve_units(st, out, units_for(filler, length), kErrWorkBuffer)) return;
  pad_by_chars(out, filler, static_cast<std::uint64_t>(length));
  return_in_form(st, call, View(out));
}

// ---------------------------------------------------------------------------------------------
// StrInsert, StrOverlay (UTF-16 only)

void insert_or_overlay(InterpreterState& st, CallContext& call, bool overlay) {
  // Argument 3, the padding, is optional; when it is absent or empty it is one space.
  std::u16string_view base = wide_arg(st, call, 1);
  std::u16string_view fresh = wide_arg(st, call, 2);
  CharText<char16_t> pad(padding_or_space(call.argc >= 3 ? wide_arg(st, call, 3) : u""));
  const std::int64_t base_length = static_cast<std::int64_t>(base.size());
  // The start is 1-based and defaults to 1, and the length defaults to the whole new text. A start
  // of -1 means just after the end, so the new text is appended.
  std::int64_t start = call.argc >= 4 ? call.args[4].integer : 1;
  std::int64_t length =
      call.argc >= 5 ? call.args[5].integer : static_cast<std::int64_t>(fresh.size());
  if (start == -1) start = base_length + 1;
  if (start <= 0) return set_error(st, kErrInvalidStart);
  if (length < 0) return set_error(st, kErrInvalidLength);

  // head is the number of units before the new part. With base "hello", new "XY" and start 3,
  // insert gives "heXYllo", while overlay skips the two units it covers and gives "heXYo".
  const std::uint64_t head = static_cast<std::uint64_t>(start - 1);
  const std::uint64_t taken = std::min<std::uint64_t>(head, base.size());
  const std::uint64_t skipped = overlay ? static_cast<std::uint64_t>(length) : 0;
  const std::uint64_t tail_from = std::min<std::uint64_t>(taken + skipped, base.size());
  std::u16string out;
  // The reservation is exact: the head, the new part at its stated length, and whatever of the
  // base follows.
  if (!reserve_units(st, out, head + length + (base.size() - tail_from), kErrOutOfStrings)) return;
  out += base.substr(0, static_cast<std::size_t>(taken));
  // A start past the end is reached by padding: inserting "XY" at start 8 into "hello" gives
  // "hello", then two spaces, then "XY".
  if (head > taken) pad_by_chars(out, pad, head - taken);
  const std::uint64_t from_fresh = std::min<std::uint64_t>(length, fresh.size());
  out += fresh.substr(0, static_cast<std::size_t>(from_fresh));
  // A length longer than the new text is made up with padding; a shorter one cuts the new text.
  if (static_cast<std::uint64_t>(length) > from_fresh) pad_by_chars(out, pad, length - from_fresh);
  // Insert keeps all of base after the head; overlay drops what the new part covered.
  out +=
      base.substr(overlay ? static_cast<std::size_t>(tail_from) : static_cast<std::size_t>(taken));
  return_in_form(st, call, std::u16string_view(out));
}

}  // namespace

// by_form picks the char or char16_t instantiation for the call; the registration table maps both
// StrFix and StrFixChars to this handler.
void str_fix_chars(InterpreterState& st, CallContext& call) {
  by_form<fix_chars<char, false>, fix_chars<char16_t, false>>(st, call);
}

// StrFixCharsL and StrFixLeft both map to this handler.
void str_fix_chars_left(InterpreterState& st, CallContext& call) {
  by_form<fix_chars<char, true>, fix_chars<char16_t, true>>(st, call);
}

// The ANSI form measures bytes of the code-page text, and the UTF-16 form counts two bytes per
// unit.
void str_fix_bytes(InterpreterState& st, CallContext& call) {
  by_form<fix_ansi_bytes<false>, fix_wide_bytes<false>>(st, call);
}

void str_fix_bytes_left(InterpreterState& st, CallContext& call) {
  by_form<fix_ansi_bytes<true>, fix_wide_bytes<true>>(st, call);
}

void str_fill(InterpreterState& st, CallContext& call) {
  by_form<fill<char>, fill<char16_t>>(st, call);
}

// Insert and overlay share one body and differ only in whether the base units under the new part
// are kept.
void str_insert(InterpreterState& st, CallContext& call) {
  insert_or_overlay(st, call, false);
}

void str_overlay(InterpreterState& st, CallContext& call) {
  insert_or_overlay(st, call, true);
}

}  // namespace tav
