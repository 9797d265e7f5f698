// IsDefined, VarType, ObjectTypeGet, Drop and the pointer functions.
#include "engine/run/evaluator.h"
#include "engine/calls/variable_functions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/run/keyword_table.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/string_heap.h"
#include "engine/run/tokenizer.h"
#include "engine/values/variable_pointers.h"
#include "engine/values/variable_table.h"

namespace tav {
namespace {


// One argument of a name function: the bare name as written, and whether a leading '*' asked for
// the variable that the named variable's pointer text designates.
struct NameArgument {
  std::string name;
  bool through_pointer = false;
};

// Reads the argument list; the current token is the function name. Leaves the token after ')'.
bool read_names(InterpreterState& st, bool many, std::vector<NameArgument>& names) {
  // Each failure keeps an error the tokenizer may already have raised and otherwise raises its
  // own, so the first error of the statement wins.
  if (get_token(st) != token::kEntry || st.tok.index != kw::kLParen) {
    if (!st.error) set_error(st, kErrOpenParenMissing);
    return false;
  }
  for (;;) {
    NameArgument arg;
    // The '*' is consumed before the name, so "*p" yields the name "p" with through_pointer set.
    arg.through_pointer = skip_char(st, '*');
    if (get_string_token(st) != token::kString) {
      if (!st.error) set_error(st, kErrIllegalDelimiter);
      return false;
    }
    arg.name.assign(st.tok.text, st.tok.text_length);
    names.push_back(arg);
    int type = get_token(st);
    // A comma continues the list only for Drop; for any other function "(a, b)" falls through to
    // kErrIllegalDelimiter.
    if (type == token::kEntry && st.tok.index == kw::kComma && many) continue;
    if (type == token::kEntry && st.tok.index == kw::kRParen) break;
    if (!st.error) set_error(st, kErrIllegalDelimiter);
    return false;
  }
  // Steps past ')' so the evaluator resumes on the token after the call; on success names holds at
  // least one entry, which call_variable_function relies on when it takes front().
  get_token(st);
  return st.error == 0;
}

// Resets out first so no field of an earlier value survives into the integer result.
void set_int_result(Value& out, std::int32_t n) {
  out = empty_value();
  out.kind = kind::kInt;
  out.integer = n;
}

// The text is copied into the string heap; when the store fails, false is returned and out stays
// empty.
bool set_text_result(InterpreterState& st, Value& out, const std::string& text) {
  if (st.error) return false;
  out = empty_value();
  out.text = heap_store_text(st, text);
  if (!out.text) return false;
  out.kind = kind::kString;
  return true;
}

// The kind of the named variable: 0 when absent or never assigned, -1 when a pointer does not
// resolve.
std::int32_t kind_of_name(InterpreterState& st, const NameArgument& a) {
  if (!a.through_pointer) {
    std::uint16_t slot = lookup_var(st, a.name);
    // A slot can exist for a name that was created but never assigned; is_defined_kind separates
    // the two cases, so both absent and unassigned read as 0.
    if (slot == kNoSlot || !is_defined_kind(st.vars[slot].kind)) return 0;
    // Only the low 16 bits of the kind are reported.
    return static_cast<std::int32_t>(st.vars[slot].kind & 0xFFFF);
  }
  std::uint16_t holder = lookup_var(st, a.name);
  // The holder's string text is the pointer, so a missing holder or one that holds no string reads
  // as -1.
  if (holder == kNoSlot || !(st.vars[holder].kind & kind::kString)) return -1;
  std::string pointer(heap_text(st, st.vars[holder].text));
  int saved = st.error;
  std::int32_t result = -1;
  {
    // PointerTarget lives in its own block so that it is destroyed before the saved error is put
    // back below.
    PointerTarget t(st, pointer);
    if (t.slot() != kNoSlot) {
      std::uint32_t k = st.vars[t.slot()].kind;
      result = is_defined_kind(k) ? static_cast<std::int32_t>(k & 0xFFFF) : 0;
    }
  }
  st.error = saved;  // an unresolvable pointer is an answer here, not an error
  return result;
}

// Names are dropped in order; when one fails, those before it stay dropped.
bool drop(InterpreterState& st, const std::vector<NameArgument>& names) {
  for (const NameArgument& a : names) {
    std::uint16_t slot = lookup_var(st, a.name);
    if (slot == kNoSlot) {
      set_error(st, kErrDropNotVariable);
      return false;
    }
    if (!a.through_pointer) {
      drop_var(st, slot);
      continue;
    }
    // With '*', the holder's text is resolved and the target variable is dropped, not the holder.
    std::string pointer(heap_text(st, st.vars[slot].text));
    PointerTarget t(st, pointer);
    if (t.slot() == kNoSlot) return false;
    drop_var(st, t.slot());
  }
  return true;
}

// PtrPersistent(name, value): a variable of the main frame that belongs to the calling function
// ("?" + its number in hex + "__" + name), given the value when it is new.
bool ptr_persistent(InterpreterState& st, Value& out) {
  if (get_token(st) != token::kEntry || st.tok.index != kw::kLParen) {
    if (!st.error) set_error(st, kErrOpenParenMissing);
    return false;
  }
  if (get_string_token(st) != token::kString) {
    if (!st.error) set_error(st, kErrIllegalDelimiter);
    return false;
  }
  std::string name(st.tok.text, st.tok.text_length);
  if (get_token(st) != token::kEntry || st.tok.index != kw::kComma) {
    if (!st.error) set_error(st, kErrIllegalDelimiter);
    return false;
  }
  get_token(st);
  Value value = empty_value();
  ProcessSubExpression(st, value, false, false);
  if (st.error) {
    free_value(st, value);
    return false;
  }
  if (st.tok.type != token::kEntry || st.tok.index != kw::kRParen) {
    free_value(st, value);
    set_error(st, kErrIllegalDelimiter);
    return false;
  }
  get_token(st);
  // The length check comes after the whole argument list is read, so the tokenizer is already past
  // ')' when it fails.
  if (name.size() > kMaxPersistentName) {
    free_value(st, value);
    set_error(st, kErrPointer);
    add_error_info(st, load_message(st, kMsgPersistentNameTooLong));
    return false;
  }
  char prefix[8];
  // Only the low byte of the function number is used, as two hex digits: function 10 and name
  // "count" give "?0a__count".
  std::snprintf(prefix, sizeof prefix, "?%02x__", static_cast<unsigned>(st.current_function) & 0xFF);
  std::string full = prefix + name;
  std::string pointer;
  int saved_frame = st.current_frame;
  // Frame 0 is the main frame, so the variable outlives the calling function's frame.
  if (!switch_frame(st, 0)) {
    free_value(st, value);
    set_error(st, kErrPointerTable);
    return false;
  }
  std::uint16_t slot = lookup_var(st, full);
  bool fresh = slot == kNoSlot;
  // An existing variable keeps its value; the new value is assigned only on creation, after which
  // value is emptied so the free below does not release what the variable now holds.
  if (fresh) slot = create_var(st, full, false);
  if (slot != kNoSlot) {
    if (fresh) {
      assign_var_value(st, slot, value);
      value = empty_value();
    }
    pointer = make_variable_pointer(st, 0, st.vars[slot].name);
  }
  // The caller's frame is restored on every path once the switch has succeeded, before the result
  // is stored.
  switch_frame(st, saved_frame);
  free_value(st, value);
  return slot != kNoSlot && set_text_result(st, out, pointer);
}

}  // namespace

bool call_variable_function(InterpreterState& st, int index, Value& out) {
  std::vector<NameArgument> names;
  // PtrPersistent is parsed on its own because its second argument is an expression, not a name.
  if (index == kw::kPtrpersistent) return ptr_persistent(st, out);
  if (!read_names(st, index == kw::kDrop, names)) return false;
  const NameArgument& first = names.front();
  switch (index) {
    case kw::kIsdefined: {
      std::int32_t k = kind_of_name(st, first);
      // kind_of_name is folded to -1 for an unresolvable pointer, 1 for any defined kind and 0
      // otherwise.
      set_int_result(out, k < 0 ? -1 : (k != 0 ? 1 : 0));
      return true;
    }
    case kw::kVartype:
      set_int_result(out, kind_of_name(st, first));
      return true;
    case kw::kObjecttypeget:
      // Only variants have a type name; none can exist before COM values do.
      return set_text_result(st, out, "");
    case kw::kDrop:
      if (!drop(st, names)) return false;
      set_int_result(out, 1);
      return true;
    // The global pointer functions receive only the name; a '*' on the argument has no effect on
    // them.
    case kw::kPtrglobal: return set_text_result(st, out, ptr_global(st, first.name));
    case kw::kPtrglobaldefine: return set_text_result(st, out, ptr_global_define(st, first.name));
    case kw::kPtrglobaltest:
      set_int_result(out, ptr_global_test(st, first.name));
      // Success depends on ptr_global_test leaving no error, even though a result has already been
      // stored.
      return st.error == 0;
    case kw::kQMakepointer: {
      std::string p = pointer_to_variable(st, first.name);
      // An empty pointer text counts as failure; when no error was raised, kErrMakePointer is set.
      if (p.empty()) {
        if (!st.error) set_error(st, kErrMakePointer);
        return false;
      }
      return set_text_result(st, out, p);
    }
    default:
      // Any other index reaching this routine raises kErrFunctionNotDefined.
      set_error(st, kErrFunctionNotDefined);
      return false;
  }
}

}  // namespace tav
