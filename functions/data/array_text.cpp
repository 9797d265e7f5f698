// Arrays to and from text: ArrayFromStr, ArrayToStr, ArrayItemize and Arrayize.
#include <string>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/values/string_heap.h"
#include "functions/data/array_family.h"
#include "functions/data/item_lists.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

template <class Unit>
using View = std::basic_string_view<Unit>;

// A new one-dimensional array of texts in the call's form; the empty array for no pieces.
template <class Unit>
void return_text_array(InterpreterState& st, CallContext& call,
                       const std::vector<View<Unit>>& pieces) {
  // The count is narrowed to 32 bits and passed by address as the only dimension, so the array is
  // one-dimensional with one element per piece.
  std::uint32_t n = static_cast<std::uint32_t>(pieces.size());
  Value result = empty_value();
  // A negative return from CreateMyArray ends the call with no result set.
  if (CreateMyArray(st, result, &n, 1, 0) < 0) return;
  // Stays true only while every piece so far has been stored on the string heap.
  bool stored = true;
  {
    // The view exists only inside this block, so it is gone before the array is released below.
    ArrayView view(result.text);
    for (std::uint32_t i = 0; i < n; ++i) {
      ArrayElement& e = view.elements()[i];
      HeapOffset o;
      // One-byte units go to the ANSI heap as kString elements; char16_t units go to the wide heap
      // as kUnicode elements.
      if constexpr (sizeof(Unit) == 1) {
        o = heap_store_text(st, pieces[i]);
        e.kind = kind::kString;
        e.text = o;
      } else {
        o = heap_store_wtext(st, pieces[i]);
        e.kind = kind::kUnicode;
        e.wtext = o;
      }
      // A zero offset means the store failed. The element's kind is cleared back to 0, and the
      // loop stops with the later elements left as created.
      if (!o) {
        e.kind = 0;
        stored = false;
        break;
      }
    }
  }
  // After any failed store the whole array is released and 'out of strings' is raised, so no
  // partial array is returned.
  if (!stored) {
    array_release(st, result.text);
    return set_error(st, kErrOutOfStrings);
  }
  call.result = result;
}

template <class Unit>
void from_str(InterpreterState& st, CallContext& call) {
  CharText<Unit> text(text_arg<Unit>(st, call, 1));
  std::vector<View<Unit>> chars;
  try {
    chars.reserve(text.count());
    // Each character becomes a one-unit piece: "abc" gives "a", "b" and "c", and an empty text
    // gives the empty array.
    for (std::size_t i = 0; i < text.count(); ++i) chars.push_back(text.chars(i, 1));
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrArrayAlloc);
  }
  return_text_array<Unit>(st, call, chars);
}

template <class Unit>
void split_list(InterpreterState& st, CallContext& call) {
  View<Unit> list = text_arg<Unit>(st, call, 1), delimiter;
  // A delimiter that item_delimiter rejects ends the call.
  if (!item_delimiter(st, text_arg<Unit>(st, call, 2), delimiter)) return;
  std::vector<View<Unit>> items;
  // An empty list gives the empty array rather than one empty item.
  if (!list.empty()) {
    ItemList<Unit> walker(list, delimiter);
    try {
      for (std::size_t from = 0;;) {
        // next_delimiter gives list.size() when no delimiter follows, which ends the loop. With
        // "a,,b" and ",", at is 1, then 2, then 4, giving "a", "" and "b"; empty items are kept.
        std::size_t at = walker.next_delimiter(from);
        items.push_back(list.substr(from, at - from));
        if (at == list.size()) break;
        from = at + delimiter.size();
      }
    } catch (const std::bad_alloc&) {
      return set_error(st, kErrArrayAlloc);
    }
  }
  return_text_array<Unit>(st, call, items);
}

template <class Unit>
bool element_text(InterpreterState& st, const ArrayElement& e, std::basic_string<Unit>& out) {
  if constexpr (sizeof(Unit) == 1) {
    return element_ansi(st, e, out);
  } else {
    return element_utf16(st, e, out);
  }
}

// The texts of the initialised elements joined, in storage order; an element without a text
// either fails the call (3056) or is left out.
template <class Unit>
bool join_elements(InterpreterState& st, const ArrayArg& a, View<Unit> delimiter, bool skip_bad,
                   std::basic_string<Unit>& out) {
  std::basic_string<Unit> piece;
  bool first = true;
  try {
    for (std::uint32_t i = 0; i < a.count(); ++i) {
      const ArrayElement& e = a.elements()[i];
      // Elements never assigned (kind 0) add nothing, not even a delimiter.
      if (e.kind == 0) continue;
      if (!element_text(st, e, piece)) {
        if (skip_bad) continue;
        set_error(st, kErrToString);
        return false;
      }
      // The delimiter goes only between pieces actually added, so the result never starts or ends
      // with one.
      if (!first) out += delimiter;
      out += piece;
      first = false;
    }
  } catch (const std::bad_alloc&) {
    set_error(st, kErrOutOfStrings);
    return false;
  }
  // Even a join that completed fails if the text is too long for a result.
  return result_fits<Unit>(st, out.size());
}

}  // namespace

void array_from_str(InterpreterState& st, CallContext& call) {
  by_form<from_str<char>, from_str<char16_t>>(st, call);
}

void arrayize(InterpreterState& st, CallContext& call) {
  by_form<split_list<char>, split_list<char16_t>>(st, call);
}

void array_to_str(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a || !dimensions_within(st, a, 1)) return;
  // The first element's kind decides the width: with the kString bit set, the elements are joined
  // as ANSI, otherwise as UTF-16 (including when that element is uninitialised). The empty
  // delimiter concatenates them directly.
  if (a.elements()[0].kind & kind::kString) {
    std::string out;
    if (join_elements<char>(st, a, {}, false, out)) return_in_form(st, call, View<char>(out));
  } else {
    std::u16string out;
    if (join_elements<char16_t>(st, a, {}, false, out))
      return_in_form(st, call, View<char16_t>(out));
  }
}

void array_itemize(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  // Tab is the default delimiter; elements without a text are skipped, and the join is always
  // UTF-16.
  View<char16_t> delimiter = u"\t";
  if (call.argc >= 2 && !item_delimiter(st, wide_arg(st, call, 2), delimiter)) return;
  std::u16string out;
  if (join_elements<char16_t>(st, a, delimiter, true, out))
    return_in_form(st, call, View<char16_t>(out));
}

}  // namespace tav
