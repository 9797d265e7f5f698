// Text in the two forms of the string functions: characters of ANSI text (one byte, or a lead
// byte and its trail byte) and of UTF-16 text (one code unit), with argument access and results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/interpreter_state.h"
#include "engine/values/string_heap.h"

namespace tav {

inline constexpr int kErrWorkBuffer = 1588;

// The character boundaries of a text. Without double-byte characters (always for UTF-16, and
// for ANSI text in a single-byte code page) a character is one unit and no table is kept.
template <class Unit>
class CharText {
 public:
  using View = std::basic_string_view<Unit>;

  // `by_units` makes every unit a character, for the functions that count ANSI text in bytes.
  explicit CharText(View text, bool by_units = false);

  View text() const { return text_; }
  std::size_t count() const { return starts_.empty() ? text_.size() : starts_.size() - 1; }
  // Unit offset of character i; i == count() gives the length of the text.
  std::size_t offset(std::size_t i) const { return starts_.empty() ? i : starts_[i]; }
  // The units of n characters from character i.
  View chars(std::size_t i, std::size_t n) const {
    return text_.substr(offset(i), offset(i + n) - offset(i));
  }
  bool single_units() const { return starts_.empty(); }
  // The character that holds unit u (u < length).
  std::size_t char_at_unit(std::size_t u) const;

 private:
  View text_;
  std::vector<std::size_t> starts_;  // count() + 1 entries when kept
};

template <>
CharText<char>::CharText(View text, bool by_units);
template <>
CharText<char16_t>::CharText(View text, bool by_units);
extern template class CharText<char>;
extern template class CharText<char16_t>;

// A text prepared for comparing its characters with another's: exactly, or by the upper-case
// form of each character taken by itself. A double-byte character only ever equals a
// double-byte character, since the comparison is per character of the original layout.
template <class Unit>
class KeyedText {
 public:
  using View = std::basic_string_view<Unit>;

  KeyedText(View text, bool ignore_case, bool by_units = false);
  KeyedText(const KeyedText&) = delete;
  KeyedText& operator=(const KeyedText&) = delete;

  const CharText<Unit>& layout() const { return layout_; }
  std::size_t count() const { return layout_.count(); }
  std::size_t offset(std::size_t i) const { return layout_.offset(i); }
  View text() const { return layout_.text(); }
  // The units compared: the original ones, or their upper-case forms.
  View keys() const { return keys_; }
  // Both texts one unit a character: characters match where their keys do, so the library's
  // search finds what comparing character by character would.
  bool searchable_with(const KeyedText& other) const {
    return layout_.single_units() && other.layout_.single_units();
  }
  // Whether character i of the original text is the one-unit character c.
  bool is_unit(std::size_t i, Unit c) const {
    return layout_.offset(i + 1) - layout_.offset(i) == 1 && layout_.text()[layout_.offset(i)] == c;
  }
  // Whether n characters of `other` from character j equal n of ours from character i; both
  // ranges must lie within their texts.
  bool equal_at(std::size_t i, const KeyedText& other, std::size_t j, std::size_t n) const;

 private:
  View key(std::size_t i, std::size_t n) const {
    return keys_.substr(layout_.offset(i), layout_.offset(i + n) - layout_.offset(i));
  }

  CharText<Unit> layout_;
  std::basic_string<Unit> folded_;
  View keys_;  // the original units, or the folded copy
};

extern template class KeyedText<char>;
extern template class KeyedText<char16_t>;

// The text of argument k as the call's type code delivered it (read as heap_text reads it, here
// where every string function's calls can take it in).
inline std::string_view ansi_arg(const InterpreterState& st, const CallContext& call, int k) {
  HeapOffset o = call.args[k].text;
  if (!o || !st.heap_base) return {};
  return std::string_view(heap_ptr(st, o));
}
std::u16string_view wide_arg(const InterpreterState& st, const CallContext& call, int k);

template <class Unit>
std::basic_string_view<Unit> text_arg(const InterpreterState& st, const CallContext& call, int k) {
  if constexpr (sizeof(Unit) == 1) {
    return ansi_arg(st, call, k);
  } else {
    return wide_arg(st, call, k);
  }
}

// The result as a STRING or a UNICODE value; false (with 3096) when memory runs out.
bool return_in_form(InterpreterState& st, CallContext& call, std::string_view text);
bool return_in_form(InterpreterState& st, CallContext& call, std::u16string_view text);
// The same, for a function that does nothing after it: an ANSI result may be written into the
// block the call offers.
bool return_last_in_form(InterpreterState& st, CallContext& call, std::string_view text);
bool return_last_in_form(InterpreterState& st, CallContext& call, std::u16string_view text);

// A result built where it will stay: a block of the string memory with room for `units` units
// and their terminator, written by the function and then handed to the call as its STRING or
// UNICODE result. A block never handed over is freed. Making it raises 3096 when the string
// memory cannot hold it, as storing a finished result would.
// Given the call, an ANSI result may be built in the block the call offers (CallContext::spare):
// only for a result whose function cannot fail once the block is made.
template <class Unit>
class ResultBlock {
 public:
  ResultBlock(InterpreterState& st, std::uint64_t units, const CallContext* offer = nullptr);
  ~ResultBlock();
  ResultBlock(const ResultBlock&) = delete;
  ResultBlock& operator=(const ResultBlock&) = delete;

  bool ready() const { return offset_ != 0; }
  Unit* data() const { return data_; }
  void give(CallContext& call);

 private:
  InterpreterState& st_;
  HeapOffset offset_ = 0;
  Unit* data_ = nullptr;
  bool offered_ = false;  // the offered block, which is never this one's to free
};

extern template class ResultBlock<char>;
extern template class ResultBlock<char16_t>;

// Whether a result of `units` units of this size could be held by the string memory at all.
// Raises 3096 when not, before anything is built for it.
bool result_fits(InterpreterState& st, std::uint64_t units, std::size_t unit_size);

template <class Unit>
bool result_fits(InterpreterState& st, std::uint64_t units) {
  return result_fits(st, units, sizeof(Unit));
}

// Reserves room for a result being built, so that appending never allocates: 3096 (through
// result_fits) when the string memory could never hold it, otherwise `error` when the room
// cannot be had (3096 for a result, 1588 for a work buffer).
template <class Unit>
bool reserve_units(InterpreterState& st, std::basic_string<Unit>& out, std::uint64_t units,
                   int error) {
  if (!result_fits<Unit>(st, units)) return false;
  try {
    out.reserve(static_cast<std::size_t>(units));
    return true;
  } catch (const std::bad_alloc&) {
    set_error(st, error);
    return false;
  }
}

// The ANSI or the UTF-16 handler, as the call's Unicode mode says.
template <BuiltinHandler Ansi, BuiltinHandler Wide>
void by_form(InterpreterState& st, CallContext& call) {
  if (call.unicode) {
    Wide(st, call);
  } else {
    Ansi(st, call);
  }
}

}  // namespace tav
