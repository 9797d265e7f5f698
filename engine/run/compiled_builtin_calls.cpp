// Compiled built-in calls: which built-ins qualify, and the call itself.
#include "engine/run/compiled_builtin_calls.h"

#include <array>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/calls/function_calls.h"
#include "engine/errors/error_reporting.h"
#include "engine/run/keyword_table.h"
#include "engine/values/conversions.h"

namespace tav {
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

// The handlers of the functions above (null for every other entry).
std::array<BuiltinHandler, kKeywordCount> compilable_table() {
  std::array<BuiltinHandler, kKeywordCount> table{};
  for (std::string_view name : kReadOnly) {
    int index = find_keyword(name);
    if (index < 0) continue;
    const KeywordEntry& e = keyword(index);
    int required = static_cast<int>(e.record.count_or_value & 0xFF);
    int optional = static_cast<int>((e.record.count_or_value >> 8) & 0xFF);
    if (e.declared && required != 255 && required + optional <= kMaxArguments &&
        e.record.kind == kwkind::kFunction)
      table[index] = builtin_handler(index);
  }
  return table;
}

BuiltinHandler compiled_handler(int index) {
  static const std::array<BuiltinHandler, kKeywordCount> table = compilable_table();
  return index >= 0 && index < kKeywordCount ? table[index] : nullptr;
}

}  // namespace

bool compilable_builtin(int index) { return compiled_handler(index) != nullptr; }

void builtin_argument_counts(int index, int& required, int& optional) {
  std::uint32_t counts = keyword(index).record.count_or_value;
  required = static_cast<int>(counts & 0xFF);
  optional = static_cast<int>((counts >> 8) & 0xFF);
}

CallOutcome run_compiled_builtin(InterpreterState& st, int index, Temp* args, int argc,
                                 Temp& result) {
  BuiltinHandler handler = compiled_handler(index);
  int required = 0, optional = 0;
  builtin_argument_counts(index, required, optional);
  // The places the function reads: its declared arguments, the missing optional ones empty
  // (the ones given are written whole when lent).
  Value values[kMaxArguments + 1];
  values[0] = empty_value();
  for (int k = argc + 1; k <= required + optional; ++k) values[k] = empty_value();
  int lent = 0;
  bool ok = true;
  for (int k = 1; ok && k <= argc; ++k) {
    ok = lend_temp(st, args[k - 1], values[k]);
    if (ok) lent = k;
  }
  std::size_t info_size = st.additional_error_info.size();
  Value out = empty_value();
  out.kind = kind::kInt;
  if (ok) {
    CallContext call{index, argc, values, out, false};
    // Arguments already in their forms leave the call in ANSI mode with nothing to convert,
    // as converting them would.
    const KeywordRecord& record = keyword(index).record;
    bool plain = true;
    for (int k = 1; k <= argc && plain; ++k)
      plain = needs_no_conversion(argument_code(record, k), values[k].kind, false);
    if (!plain) ok = convert_arguments(st, index, values, argc, call.unicode);
    if (ok) {
      handler(st, call);
      ok = finish_builtin_result(st, out);
    }
  }
  for (int k = 1; k <= lent; ++k) end_loan(st, args[k - 1], values[k]);
  for (int k = 0; k < argc; ++k) release_temp(st, args[k]);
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
