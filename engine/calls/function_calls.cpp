// The built-in call: read the argument list, convert each argument as its type code asks, pick
// the call's Unicode mode, route by table index to the family's handler, tidy the result.
#include "engine/calls/function_calls.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/values/array_record.h"
#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/run/fp_faults.h"
#include "engine/run/keyword_table.h"
#include "engine/errors/message_lookup.h"
#include "engine/run/tokenizer.h"
#include "engine/calls/user_functions.h"

namespace tav {
namespace {

constexpr int kErrWrongArgumentCount = 3066;
constexpr int kErrOpenParenMissing = 3067;
constexpr int kErrIllegalDelimiter = 3068;
constexpr int kErrTooManyArgumentsDefined = 3070;
constexpr int kErrToFloatArgument = 3340;
constexpr int kErrNotArray = 3650;
constexpr int kErrToVariant = 3732;
constexpr int kErrNotSupported = 1193;
constexpr int kMsgMoreParameters = 9500;
constexpr int kMsgNoOpenParen = 9502;
constexpr int kMsgArgumentNumber = 9503;
constexpr int kMsgMissingParen = 9504;

#ifndef _WIN32
// Families that act on Windows itself; without Windows their functions are "not supported".
bool windows_only(const KeywordEntry& e) {
  switch (e.family) {
    case Family::k_windows:
    case Family::k_keys_and_mouse:
    case Family::k_dde:
    case Family::k_shortcuts:
    case Family::k_dialogs:
    case Family::k_com:
    case Family::k_native:
    case Family::k_system_params:
    case Family::k_icons:
    case Family::k_window_arrangement:
    case Family::k_sounds:
      return true;
    case Family::k_ini_registry:
      return std::string_view(e.record.name).substr(0, 3) == "reg";
    case Family::k_programs: {
      // Starting programs is portable; the registry, help, printing and logons are not.
      const std::string_view n(e.record.name);
      return n == "regapp" || n == "winhelp" || n == "print" || n == "runwithlogon";
    }
    case Family::k_charsets:  // the code page functions are portable, the clipboard is not
      return std::string_view(e.record.name).substr(0, 4) == "clip";
    default:
      return false;
  }
}
#endif

bool unavailable(InterpreterState& st, int index, const std::string& name) {
  if (needs_windows(index)) {
    set_error(st, kErrNotSupported);
    return false;
  }
  set_error(st, kErrFunctionNotDefined);
  add_error_info(st, "Function not available in this build yet: " + name);
  return false;
}

bool at(const InterpreterState& st, int index) {
  return st.tok.type == token::kEntry && st.tok.index == index;
}

// Frees the arguments on every way out of a call. A block made for `count` arguments readies
// and frees only values[0] to values[count] (a user-defined function's own parameters); the
// built-ins get every value ready, since some of them read their own arguments.
struct ArgBlock {
  InterpreterState& st;
  int count;
  Value values[kMaxArguments + 1];
  explicit ArgBlock(InterpreterState& s, int n = kMaxArguments) : st(s), count(n) {
    for (int k = 0; k <= count; ++k) values[k] = empty_value();
  }
  ~ArgBlock() {
    for (int k = 0; k <= count; ++k) free_value(st, values[k]);
  }
};

std::uint32_t code_of(const KeywordRecord& r, int k) { return argument_code(r, k); }

bool is_text_argument(std::uint32_t code) { return code == 6 || code == 8; }

// A code-0 argument: a float is rounded, a text is read as an integer, then as a rounded float.
bool integer_argument(InterpreterState& st, Value& v) {
  if (to_integer(st, v, true)) return true;
  if (v.kind & (kind::kString | kind::kUnicode)) {
    int saved = st.error;
    Value copy = v;
    if (to_float(st, copy) && to_integer(st, copy, true)) {
      v.kind |= kind::kInt;
      v.integer = copy.integer;
      return true;
    }
    st.error = saved;
  }
  return false;
}

bool convert_argument(InterpreterState& st, Value& v, std::uint32_t code, bool unicode, int k) {
  switch (code) {
    case 0:
      if (integer_argument(st, v)) return true;
      st.error = 0;
      set_error(st, kErrToNumber);
      {
        std::string info(load_message(st, kMsgArgumentNumber));
        std::size_t p = info.find("%d");
        if (p != std::string::npos) info.replace(p, 2, std::to_string(k));
        add_error_info(st, info);
      }
      return false;
    case 1:
      if (to_ansi(st, v)) return true;
      set_error(st, kErrToString);
      return false;
    case 2:
      if (to_float(st, v)) return true;
      set_error(st, kErrToFloatArgument);
      return false;
    case 3:
      if (v.kind & kind::kArray) return true;
      set_error(st, kErrNotArray);
      return false;
    case 4:
      if (v.kind & kind::kVariant) return true;
      set_error(st, kErrToVariant);
      return false;
    case 5:
    case 7:  // every system we run on is of the NT family: native text is UTF-16
      if (to_unicode(st, v)) return true;
      set_error(st, kErrToUnicode);
      return false;
    case 6:
    case 8:
      if (unicode) {
        if (to_unicode(st, v)) return true;
        set_error(st, kErrToUnicode);
        return false;
      }
      if (to_ansi(st, v)) return true;
      set_error(st, kErrToString);
      return false;
    default:
      return true;  // 15: anything, unconverted
  }
}

void syntax_error(InterpreterState& st, int error, std::string_view info) {
  set_error(st, error);
  add_error_info(st, info);
}

// Reads "(a1, a2, ...)" into args; the current token is the function's name. Leaves the token
// on ')'.
bool read_arguments(InterpreterState& st, std::string_view name, int required, int optional,
                    ArgBlock& block, int& argc) {
  if (get_token(st) != token::kEntry || !at(st, kw::kLParen)) {
    if (st.error) return false;
    syntax_error(st, kErrOpenParenMissing,
                 std::string(name) + " " + std::string(load_message(st, kMsgNoOpenParen)));
    return false;
  }
  if (!get_token_ok(st)) return false;
  argc = 0;
  for (int k = 1; k <= required + optional; ++k) {
    if (k > required && at(st, kw::kRParen)) break;
    ProcessSubExpression(st, block.values[k], false, false);
    if (st.error) return false;
    argc = k;
    if (k < required) {
      if (!at(st, kw::kComma)) {
        syntax_error(st, kErrIllegalDelimiter, load_message(st, kMsgMoreParameters));
        return false;
      }
      if (!get_token_ok(st)) return false;
    } else if (at(st, kw::kComma) && k < required + optional) {
      if (!get_token_ok(st)) return false;
    } else {
      break;
    }
  }
  if (!at(st, kw::kRParen)) {
    syntax_error(st, kErrWrongArgumentCount, load_message(st, kMsgMissingParen));
    return false;
  }
  return true;
}

}  // namespace

bool needs_windows([[maybe_unused]] int index) {
#ifdef _WIN32
  return false;
#else
  return index >= 0 && index < kKeywordCount && windows_only(keyword(index));
#endif
}

void function_name_alone(InterpreterState& st, int index, std::string_view name) {
  if (index >= kUserFunctionBase && index < kUserFunctionBase + kMaxUserFunctions) {
    syntax_error(st, kErrOpenParenMissing,
                 std::string(name) + " " + std::string(load_message(st, kMsgNoOpenParen)));
    return;
  }
  unavailable(st, index, std::string(name));
}

bool convert_arguments(InterpreterState& st, int index, Value* args, int argc, bool& unicode) {
  const KeywordRecord& record = keyword(index).record;
  unicode = false;
  for (int k = 1; k <= argc; ++k) {
    const Value& v = args[k];
    if (is_text_argument(code_of(record, k)) && (v.kind & kind::kUnicode) &&
        !(v.kind & kind::kString))
      unicode = true;
  }
  for (int k = 1; k <= argc; ++k) {
    std::uint32_t code = code_of(record, k);
    if (needs_no_conversion(code, args[k].kind, unicode)) continue;
    if (!convert_argument(st, args[k], code, unicode, k)) return false;
  }
  return true;
}

bool finish_builtin_result(InterpreterState& st, Value& out) {
  // A fault the math library reported during the call replaces the call's own outcome.
  if (int fault = take_fp_fault()) {
    st.error = 0;
    set_error(st, fault);
  }
  if (st.error) {
    free_value(st, out);
    return false;
  }
  // A result that is a number and also a text is the number.
  if ((out.kind & (kind::kInt | kind::kFloat)) && (out.kind & kind::kString)) {
    free_value_text(st, out);
  }
  return true;
}

bool get_token_ok(InterpreterState& st) {
  get_token(st);
  return st.error == 0;
}

// A user-defined function takes exactly its parameters, unconverted.
bool call_user_defined(InterpreterState& st, int number, Value& out) {
  if (number < 0 || number >= static_cast<int>(st.user_functions.size())) {
    set_error(st, kErrFunctionNotDefined);
    return false;
  }
  // The function's name, kept for an error message (as the token read it: the token changes as
  // it reads on, and a definition made by an argument may move the table).
  char kept[kMaxNameLength + 1];
  const std::string& full = st.user_functions[number].name;
  std::size_t length = std::min(full.size(), sizeof kept);
  std::memcpy(kept, full.data(), length);
  std::string_view name(kept, length);
  int parameters = static_cast<int>(st.user_functions[number].parameters.size());
  ArgBlock block(st, fast_paths(st) ? parameters : kMaxArguments);
  int argc = 0;
  if (!read_arguments(st, name, parameters, 0, block, argc)) return false;
  if (!call_user_function(st, number, block.values, argc, out)) return false;
  return get_token_ok(st);
}

bool call_function(InterpreterState& st, int index, Value& out) {
  if (index >= kUserFunctionBase && index < kUserFunctionBase + kMaxUserFunctions)
    return call_user_defined(st, index - kUserFunctionBase, out);
  std::string name(st.tok.text, st.tok.text_length);
  if (index < 0 || index >= kKeywordCount || index == kw::kQOleobject)
    return unavailable(st, index, name);
  const KeywordEntry& entry = keyword(index);
  BuiltinHandler handler = builtin_handler(index);
  if (!entry.declared || !handler) return unavailable(st, index, name);
  int required = static_cast<int>(entry.record.count_or_value & 0xFF);
  int optional = static_cast<int>((entry.record.count_or_value >> 8) & 0xFF);

  out = empty_value();
  out.kind = kind::kInt;
  ArgBlock block(st);
  CallContext call{index, 0, block.values, out, false};
  if (required == 255) {
    // The function reads its own arguments from the '(' on and leaves the ')' current.
    if (get_token(st) != token::kEntry || !at(st, kw::kLParen)) {
      if (!st.error)
        syntax_error(st, kErrOpenParenMissing,
                     name + " " + std::string(load_message(st, kMsgNoOpenParen)));
      return false;
    }
    handler(st, call);
  } else {
    if (required + optional > kMaxArguments) {
      set_error(st, kErrTooManyArgumentsDefined);
      return false;
    }
    int argc = 0;
    if (!read_arguments(st, name, required, optional, block, argc)) return false;
    call.argc = argc;
    if (!convert_arguments(st, index, block.values, argc, call.unicode)) return false;
    handler(st, call);
  }
  if (!finish_builtin_result(st, out)) return false;
  if (!at(st, kw::kRParen)) {
    syntax_error(st, kErrWrongArgumentCount, load_message(st, kMsgMissingParen));
    free_value(st, out);
    return false;
  }
  return get_token_ok(st);
}

}  // namespace tav
