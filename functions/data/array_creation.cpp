// Arrays: creating them, asking about them and filling them (ArrDimension, ArrInfo,
// ArrInitialize); what the array functions share; and the family's registration table.
#include <cstring>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/array_family.h"
#include "platform/text_codepage.h"

namespace tav {

// ---------------------------------------------------------------------------------------------
// Shared helpers

ArrayArg::ArrayArg(InterpreterState& st, const CallContext& call, int k) {
  // For an argument without the ARRAY kind bit, only the error is set and view_ stays empty, so
  // the object tests false and header(), elements() and the size accessors must not be used.
  const Value& v = call.args[k];
  if (!(v.kind & kind::kArray)) {
    set_error(st, kErrNotAnArray);
    return;
  }
  // For an ARRAY value the text field carries the array handle, not a heap string offset; the view
  // built from it keeps the record locked while this object lives.
  handle_ = v.text;
  view_ = std::make_unique<ArrayView>(handle_);
  // A view that reaches no header sets the access error, and operator bool, which checks the
  // header again, then also tests false.
  if (!view_->header()) set_error(st, kErrArrayAccess);
}

// Checks only the kind bit and locks nothing, for handlers that need no view of the record.
bool is_array_arg(InterpreterState& st, const CallContext& call, int k) {
  if (call.args[k].kind & kind::kArray) return true;
  set_error(st, kErrNotAnArray);
  return false;
}

bool dimensions_within(InterpreterState& st, const ArrayArg& a, int most) {
  // Zero dimensions counts as empty and is refused before the upper limit is checked; with most =
  // 2, a three-dimension array gets 1805.
  if (a.dimensions() == 0) {
    set_error(st, kErrArrayEmpty);
    return false;
  }
  if (a.dimensions() > most) {
    set_error(st, kErrBadDimensionCount);
    return false;
  }
  return true;
}

// Kind bits are tested in a fixed order, so a value with both the integer and float bits is taken
// as INT. Text is copied out of the heap into this object, so storing later needs nothing from the
// argument's block.
bool AcceptedValue::accept(InterpreterState& st, const Value& v) {
  if (v.kind & kind::kInt) {
    kind_ = kind::kInt;
    integer_ = v.integer;
  } else if (v.kind & kind::kFloat) {
    kind_ = kind::kFloat;
    real_ = v.real;
  } else if (v.kind & kind::kString) {
    kind_ = kind::kString;
    ansi_.assign(heap_text(st, v.text));
  } else if (v.kind & kind::kUnicode) {
    kind_ = kind::kUnicode;
    wide_.assign(heap_wtext(st, v.wtext));
  } else {
    set_error(st, kErrInvalidValueKind);
    return false;
  }
  return true;
}

bool AcceptedValue::store(InterpreterState& st, ArrayElement& e) const {
  // Both heap copies are made before the element is cleared, so a full string heap leaves the
  // element untouched. Each call makes a new block, so every element filled gets its own copy.
  HeapOffset text = 0, wtext = 0;
  if (kind_ == kind::kString && !(text = heap_store_text(st, ansi_))) return false;
  if (kind_ == kind::kUnicode && !(wtext = heap_store_wtext(st, wide_))) return false;
  clear_element(st, e);
  e.kind = kind_;
  e.integer = integer_;
  e.real = real_;
  e.text = text;
  e.wtext = wtext;
  return true;
}

// Only the shared fields are copied; slot and frame stay as empty_value leaves them.
Value element_view(const ArrayElement& e) {
  Value v = empty_value();
  copy_shared_fields(v, e);
  return v;
}

// An uninitialised element (kind 0) gives false with no error; an ANSI string is copied directly
// and any other kind goes through value_as_text.
bool element_ansi(InterpreterState& st, const ArrayElement& e, std::string& out) {
  if (e.kind == 0) return false;
  if (e.kind & kind::kString) {
    out.assign(heap_text(st, e.text));
    return true;
  }
  return value_as_text(st, element_view(e), out);
}

bool element_utf16(InterpreterState& st, const ArrayElement& e, std::u16string& out) {
  if (e.kind == 0) return false;
  // Only an element with the Unicode bit and no string bit is copied as it stands; numbers and
  // ANSI strings are turned to text first and converted with the interpreter's code page.
  if ((e.kind & kind::kUnicode) && !(e.kind & kind::kString)) {
    out.assign(heap_wtext(st, e.wtext));
    return true;
  }
  std::string ansi;
  if (!element_ansi(st, e, ansi)) return false;
  return platform::ansi_to_utf16(ansi, st.code_page, out);
}

// Dimensions are walked from last to first, so the last subscript varies fastest. With sizes {3,
// 4} and p = 7: subs[1] = 7 % 4 = 3, p becomes 1, subs[0] = 1 % 3 = 1, giving [1][3].
void position_subscripts(const ArrayHeader& h, std::uint32_t p, std::uint32_t* subs) {
  for (int d = h.dimensions - 1; d >= 0; --d) {
    subs[d] = p % h.sizes[d];
    p /= h.sizes[d];
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// ArrDimension, ArrInfo, ArrInitialize

constexpr int kErrInvalidInfoRequest = 1642;
// Request codes of arr_info: -1 asks whether argument 1 is an array, 0 the dimension count, 6 the
// element count; values from 1 upward are handled as dimension numbers.
constexpr int kInfoIsArray = -1;
constexpr int kInfoDimensions = 0;
constexpr int kInfoElements = 6;

}  // namespace

void arr_dimension(InterpreterState& st, CallContext& call) {
  std::uint32_t sizes[kMaxDimensions] = {};
  // Argument k gives the size of dimension k-1; entries not filled stay 0, and the argument count
  // is passed on as the dimension count.
  for (int k = 1; k <= call.argc && k <= kMaxDimensions; ++k)
    sizes[k - 1] = static_cast<std::uint32_t>(call.args[k].integer);
  CreateMyArray(st, call.result, sizes, call.argc, 0);
}

void arr_info(InterpreterState& st, CallContext& call) {
  const std::int32_t request = call.args[2].integer;
  // Answered before ArrayArg is built, so a non-array argument yields 0 instead of error 1641.
  if (request == kInfoIsArray) return return_int(call, (call.args[1].kind & kind::kArray) ? 1 : 0);
  ArrayArg a(st, call, 1);
  if (!a) return;
  if (request == kInfoDimensions) return return_int(call, a.dimensions());
  // Request 2, for example, returns the size of the second dimension (index 1).
  if (request >= 1 && request <= kMaxDimensions)
    return return_int(call, static_cast<std::int32_t>(a.size(request - 1)));
  if (request == kInfoElements) return return_int(call, static_cast<std::int32_t>(a.count()));
  // Any request not matched above sets 1642 and leaves the result untouched.
  set_error(st, kErrInvalidInfoRequest);
}

void arr_initialize(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  // An array of zero dimensions is refused before the fill value is checked.
  if (a.dimensions() == 0) return set_error(st, kErrArrayEmpty);
  AcceptedValue value;
  if (!value.accept(st, call.args[2])) return;
  ArrayElement* e = a.elements();
  // Elements are stored one by one; if the heap runs out partway, the elements already filled keep
  // the new value and the rest keep their old ones, with no result returned.
  for (std::uint32_t i = 0; i < a.count(); ++i)
    if (!value.store(st, e[i])) return set_error(st, kErrOutOfStrings);
  // Success returns 1.
  return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kArrayBuiltins[] = {
    {"arrayfileget", array_file_get},
    {"arrayfilegetcsv", array_file_get_csv},
    {"arrayfileput", array_file_put},
    {"arrayfileputcsv", array_file_put_csv},
    {"arrayfromstr", array_from_str},
    {"arrayinsert", array_insert},
    {"arrayitemize", array_itemize},
    {"arrayize", arrayize},
    {"arraylocate", array_locate},
    {"arrayredim", array_redim},
    {"arrayremove", array_remove},
    {"arrayreverse", array_reverse},
    {"arraysearch", array_search},
    {"arraysort", array_sort},
    {"arrayswapelements", array_swap_elements},
    {"arraytostr", array_to_str},
    {"arrdimension", arr_dimension},
    {"arrinfo", arr_info},
    {"arrinitialize", arr_initialize},
    {"", nullptr},
};

}  // namespace tav
