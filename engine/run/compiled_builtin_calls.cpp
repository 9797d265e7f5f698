// Compiled built-in calls: which built-ins qualify, and the call itself.
#include "engine/run/compiled_builtin_calls.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/calls/function_calls.h"
#include "engine/errors/error_reporting.h"
#include "engine/run/fp_faults.h"
#include "engine/run/keyword_table.h"
#include "engine/values/conversions.h"
#include "engine/values/string_heap.h"

namespace tav {

extern const LeanRow kLeanStringCalls[];

namespace {

// Functions of texts and numbers whose handlers read their arguments as converted, build their
// result and touch nothing else (no variable, file, setting or window; no argument read by the
// function itself). A long search or replacement may see the user's cancel, which the call
// then reports as the long way would.
// Left out on purpose: Average, Max, Min and StrCat read their own arguments; Decimals and
// Random change the interpreter's state; DataCast and StrByteCount convert their argument where
// it lies, which for a lent variable would be the variable's own value.
constexpr std::string_view kReadOnly[] = {
    // texts
    "char2num", "num2char", "strcharcount", "strclean", "strcmp", "strcnt", "strfill", "strfix",
    "strfixbytes", "strfixbytesl", "strfixchars", "strfixcharsl", "strfixleft", "stricmp",
    "strindex", "strindexnc", "strindexwild", "strinsert", "strlen", "strlenwild", "strlower",
    "stroverlay", "strreplace", "strscan", "strsub", "strsubwild", "strtrim", "strupper",
    // numbers
    "abs", "int", "isfloat", "isint", "isnumber",
    "acos", "asin", "atan", "ceiling", "cos", "cosh", "exp", "fabs", "floor", "log10", "loge",
    "sin", "sinh", "sqrt", "tan", "tanh",
    // item lists
    "itemcount", "itemcountcsv", "itemextract", "itemextractcsv", "iteminsert", "itemlocate",
    "itemlocatewild", "itemremove", "itemreplace", "itemsort", "itemsortnc",
};

// What a compiled call needs of a built-in, found with one look-up.
struct CompiledBuiltin {
  BuiltinHandler handler = nullptr;  // null: not compiled
  const KeywordRecord* record = nullptr;
  int places = 0;  // required and optional arguments
  // Per argument, the kind (INT or STRING) a value already has when it needs no conversion in
  // ANSI mode, as needs_no_conversion finds from the argument's code; 0 when every value needs
  // converting.
  std::array<std::uint8_t, kMaxArguments + 1> ready_kind{};
  // The lean form, when the function has one and every argument has a ready kind.
  LeanHandler lean = nullptr;
};

LeanHandler lean_handler(std::string_view name) {
  for (const LeanRow* row = kLeanStringCalls; !row->name.empty(); ++row)
    if (row->name == name) return row->handler;
  return nullptr;
}

// What needs_no_conversion(code, held, false) asks of `held`, as one kind bit.
std::uint8_t ready_kind_for(std::uint32_t code) {
  static_assert(kind::kInt <= 0xFF && kind::kString <= 0xFF);
  for (std::uint32_t k : {kind::kInt, kind::kString})
    if (needs_no_conversion(code, k, false)) return static_cast<std::uint8_t>(k);
  return 0;
}

// The entries of the functions above (no handler for every other keyword).
std::array<CompiledBuiltin, kKeywordCount> compilable_table() {
  std::array<CompiledBuiltin, kKeywordCount> table{};
  for (std::string_view name : kReadOnly) {
    int index = find_keyword(name);
    if (index < 0) continue;
    const KeywordEntry& e = keyword(index);
    int required = static_cast<int>(e.record.count_or_value & 0xFF);
    int optional = static_cast<int>((e.record.count_or_value >> 8) & 0xFF);
    if (e.declared && required != 255 && required + optional <= kMaxArguments &&
        e.record.kind == kwkind::kFunction) {
      CompiledBuiltin& c = table[index];
      c = CompiledBuiltin{builtin_handler(index), &e.record, required + optional};
      bool ready = true;
      for (int k = 1; k <= kMaxArguments; ++k) {
        c.ready_kind[k] = ready_kind_for(argument_code(e.record, k));
        ready = ready && (k > c.places || c.ready_kind[k] != 0);
      }
      if (ready) c.lean = lean_handler(name);
    }
  }
  return table;
}

[[gnu::always_inline]] inline const CompiledBuiltin& compiled_entry(int index) {
  static const std::array<CompiledBuiltin, kKeywordCount> table = compilable_table();
  static const CompiledBuiltin none{};
  return index >= 0 && index < kKeywordCount ? table[index] : none;
}

// The value lent for an argument, written field by field: a variable's record as it is, or a
// number and the texts a call's result owns (lend_temp's loan, without clearing it first). A
// literal text goes through lend_temp, which stores it; `stored` then says so. False for an
// array or COM value.
[[gnu::always_inline]] inline bool lend(InterpreterState& st, const Temp& t, Value& v,
                                        bool& stored) {
  if (t.kind & (kind::kArray | kind::kVariant)) return false;
  if (t.slot != kNoSlot) {
    const VarRecord& r = st.vars[t.slot];
    v = Value{r.variant, r.real, r.integer, r.kind, r.text, r.wtext, 0, 0, t.slot,
              static_cast<std::int16_t>(st.current_frame)};
    return true;
  }
  if (t.text) {
    stored = true;
    return lend_temp(st, t, v);
  }
  v = Value{VariantStorage{}, t.real, t.integer, t.kind, t.owned_text, t.owned_wtext, 0, 0,
            kNoSlot, -1};
  return true;
}

// Whether ending the loan would free anything: a text the value holds that its temporary (or
// the variable lent) does not. end_loan frees nothing otherwise.
[[gnu::always_inline]] inline bool loan_holds_more(const InterpreterState& st, const Temp& t,
                                                   const Value& v) {
  if (v.text == 0 && v.wtext == 0) return false;
  if (t.slot == kNoSlot) return true;
  const VarRecord& r = st.vars[t.slot];
  return v.text != r.text || v.wtext != r.wtext;
}

// The block, or 0 when an argument holds it: a variable's text, or a result's. A literal is
// stored in a new block for the call.
HeapOffset unused_by(const InterpreterState& st, const Temp* args, int argc, HeapOffset block) {
  for (int k = 0; k < argc; ++k) {
    const Temp& t = args[k];
    HeapOffset text = t.owned_text, wtext = t.owned_wtext;
    if (t.slot != kNoSlot) {
      text = st.vars[t.slot].text;
      wtext = st.vars[t.slot].wtext;
    }
    if (text == block || wtext == block) return 0;
  }
  return block;
}

// The call through the function's lean form when every argument needs no conversion as it lies
// (the kind bit run_compiled_builtin's plain test asks of it), with `outcome` as
// run_compiled_builtin's; false, with nothing changed, when one would need one.
bool run_lean(InterpreterState& st, const CompiledBuiltin& entry, int index, Temp* args, int argc,
              Temp& result, HeapOffset spare, CallOutcome& outcome) {
  LeanArg lean[kMaxArguments + 1];
  HeapOffset owned = 0;  // non-zero when an argument's temporary owns texts, to release after
  for (int k = 1; k <= argc; ++k) {
    const Temp& t = args[k - 1];
    LeanArg& a = lean[k];
    const std::uint8_t ready = entry.ready_kind[k];
    if (t.kind & (kind::kArray | kind::kVariant)) return false;
    HeapOffset text;
    if (t.slot != kNoSlot) {
      const VarRecord& r = st.vars[t.slot];
      if (!(r.kind & ready)) return false;
      if (spare && (r.text == spare || r.wtext == spare)) spare = 0;
      a.integer = r.integer;
      text = r.text;
    } else if (t.text) {
      if (!(kind::kString & ready)) return false;
      // A literal or joined text, which holds no NUL: what storing it and reading it back gives.
      a.data = t.text->data();
      a.size = static_cast<std::uint32_t>(t.text->size());
      a.integer = 0;
      continue;
    } else {
      if (!(t.kind & ready)) return false;
      owned |= t.owned_text | t.owned_wtext;
      if (spare && (t.owned_text == spare || t.owned_wtext == spare)) spare = 0;
      a.integer = t.integer;
      text = t.owned_text;
    }
    if (ready == kind::kInt || !text || !st.heap_base) {
      a.data = "";
      a.size = 0;
      if (ready != kind::kInt) a.integer = 0;
    } else {
      a.data = heap_ptr(st, text);
      a.size = static_cast<std::uint32_t>(std::strlen(a.data));
      a.integer = 0;
    }
  }
  for (int k = argc + 1; k <= entry.places; ++k) lean[k] = LeanArg{"", 0, 0};
  std::size_t info_size = st.additional_error_info.size();
  Value out = empty_value();
  out.kind = kind::kInt;
  CallContext call{index, argc, nullptr, out, false, spare};
  entry.lean(st, call, lean);
  // As run_compiled_builtin: the variable's block stays the variable's on any way out.
  bool in_spare = spare && out.text == spare;
  if (in_spare) out.text = 0;
  // What finish_builtin_result does, for the usual result: no fault, no error, one kind.
  bool ok = true;
  int fault = take_fp_fault();
  if (fault || st.error ||
      ((out.kind & (kind::kInt | kind::kFloat)) && (out.kind & kind::kString))) {
    if (fault) record_fp_fault(fault);
    ok = finish_builtin_result(st, out);
  }
  if (in_spare && ok && out.kind == kind::kString) out.text = spare;
  if (owned)
    for (int k = 0; k < argc; ++k) release_temp(st, args[k]);
  if (!ok) {
    // Taken back as in run_compiled_builtin: the long way makes the same call again.
    outcome = st.error == kErrCancel ? CallOutcome::kStopped : CallOutcome::kGaveUp;
    if (outcome == CallOutcome::kGaveUp) {
      st.error = 0;
      st.additional_error_info.resize(info_size);
    }
    return true;
  }
  result = Temp{out.kind, out.integer, out.real, kNoSlot, nullptr, out.text, out.wtext};
  outcome = CallOutcome::kDone;
  return true;
}

}  // namespace

bool compilable_builtin(int index) { return compiled_entry(index).handler != nullptr; }

void builtin_argument_counts(int index, int& required, int& optional) {
  std::uint32_t counts = keyword(index).record.count_or_value;
  required = static_cast<int>(counts & 0xFF);
  optional = static_cast<int>((counts >> 8) & 0xFF);
}

CallOutcome run_compiled_builtin(InterpreterState& st, int index, Temp* args, int argc,
                                 Temp& result, HeapOffset spare) {
  const CompiledBuiltin& entry = compiled_entry(index);
  if (CallOutcome outcome;
      entry.lean && run_lean(st, entry, index, args, argc, result, spare, outcome))
    return outcome;
  if (spare) spare = unused_by(st, args, argc, spare);
  // The places the function reads: its declared arguments, the missing optional ones empty
  // (the ones given are written whole when lent).
  Value values[kMaxArguments + 1];
  values[0] = empty_value();
  for (int k = argc + 1; k <= entry.places; ++k) values[k] = empty_value();
  int lent = 0;
  bool ok = true;
  // Arguments already in their forms leave the call in ANSI mode with nothing to convert, as
  // converting them would; then only stored literals hold anything beyond their temporaries.
  bool plain = true;
  std::uint32_t stored = 0;
  std::uint32_t owned = 0;  // arguments lent whose temporaries own texts
  for (int k = 1; k <= argc; ++k) {
    bool literal = false;
    if (!lend(st, args[k - 1], values[k], literal)) {
      ok = false;
      break;
    }
    lent = k;
    if (literal) stored |= 1u << k;
    if (owns_heap(args[k - 1])) owned |= 1u << k;
    plain = plain && (values[k].kind & entry.ready_kind[k]) != 0;
  }
  std::size_t info_size = st.additional_error_info.size();
  Value out = empty_value();
  out.kind = kind::kInt;
  if (ok) {
    CallContext call{index, argc, values, out, false};
    if (!plain) ok = convert_arguments(st, index, values, argc, call.unicode);
    if (ok) {
      // A conversion's texts are new blocks, never the spare one.
      call.spare = spare;
      entry.handler(st, call);
      // The variable's block, written by the function, stays the variable's on any way out.
      bool in_spare = spare && out.text == spare;
      if (in_spare) out.text = 0;
      ok = finish_builtin_result(st, out);
      if (in_spare && ok && out.kind == kind::kString) out.text = spare;
    }
  }
  if (plain && ok) {
    // Bit k for argument k: the lowest set bit is the next stored literal.
    for (std::uint32_t left = stored; left != 0; left &= left - 1) {
      int k = std::countr_zero(left);
      end_loan(st, args[k - 1], values[k]);
    }
  } else {
    for (int k = 1; k <= lent; ++k)
      if (loan_holds_more(st, args[k - 1], values[k])) end_loan(st, args[k - 1], values[k]);
  }
  for (std::uint32_t left = owned; left != 0; left &= left - 1)
    release_owned_texts(st, args[std::countr_zero(left) - 1]);
  for (int k = lent; k < argc; ++k) release_temp(st, args[k]);  // not lent: the call gave up
  if (!ok) {
    if (st.error == kErrCancel) return CallOutcome::kStopped;
    // Taken back: the long way makes the same call and raises the same error.
    st.error = 0;
    st.additional_error_info.resize(info_size);
    return CallOutcome::kGaveUp;
  }
  if (out.kind & (kind::kArray | kind::kVariant)) {
    free_value(st, out);
    return CallOutcome::kGaveUp;
  }
  result = Temp{out.kind, out.integer, out.real, kNoSlot, nullptr, out.text, out.wtext};
  return CallOutcome::kDone;
}

}  // namespace tav
