// The expression evaluator: a ladder of nine precedence levels over the token stream, operands,
// the arithmetic, string and comparison rules, and assignment at statement level.
#include "engine/run/evaluator.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/values/array_record.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/fp_faults.h"
#include "engine/calls/function_calls.h"
#include "engine/run/keyword_table.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/number_format.h"
#include "engine/values/string_heap.h"
#include "engine/run/tokenizer.h"
#include "engine/calls/variable_functions.h"
#include "engine/values/variable_pointers.h"
#include "engine/values/variable_table.h"
#include "platform/text_codepage.h"

namespace tav {

// Skips leading spaces, reads at most one sign, drops leading zeros, then takes the run of decimal
// digits and ignores whatever follows it; for example "  -007x" gives negative true and digits
// "7".
void split_long_number(std::string_view s, bool& negative, std::string_view& digits) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  while (i < s.size() && s[i] == '0') ++i;
  // j stops at the first character that is not a digit, so trailing spaces or letters never reach
  // the digit string.
  std::size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  digits = s.substr(i, j - i);
  // An empty digit string (all zeros, or no digits) is never negative, so "-0", "000" and "0" all
  // split the same and compare equal.
  if (digits.empty()) negative = false;
}

namespace {

// The length counts the whole text, including spaces, sign and leading zeros; an integer text at
// least this long is ordered by its digits through compare_big_numbers rather than by its parsed
// int32.
constexpr std::size_t kLongText = 10;  // texts this long compare as big numbers

// ============================================================================================
// Numbers
// ============================================================================================

enum class NumKind { kInt, kFloat, kBad };

// The numeric reading of an operand; the defaults make an unreadable operand a kBad with both
// fields zero.
struct Number {
  NumKind kind = NumKind::kBad;
  std::int32_t i = 0;
  double d = 0.0;
};

bool ansi_text_of(InterpreterState& st, const Value& v, std::string& out) {
  return value_as_text(st, v, out);
}

// A value as an operand of arithmetic: INT stays integer, FLOAT makes a float operation, a text
// is tried as an integer and then as a float.
Number classify(InterpreterState& st, const Value& v) {
  // n stays kBad for any kind that is not a number or a text, and for a text that is neither an
  // integer nor a float.
  Number n;
  // FLOAT is tested before INT, so a kind carrying both bits is read as a float.
  if (v.kind & kind::kFloat) {
    n.kind = NumKind::kFloat;
    n.d = v.real;
  } else if (v.kind & kind::kInt) {
    n.kind = NumKind::kInt;
    n.i = v.integer;
  } else if (v.kind & (kind::kString | kind::kUnicode)) {
    std::string text;
    if (!ansi_text_of(st, v, text)) return n;
    bool overflow = false;
    // The integer reading is tried first: "12" becomes kInt 12 and only "12.5" falls through to
    // the float parse; the overflow flag is not looked at here.
    if (parse_integer_text(text, n.i)) {
      n.kind = NumKind::kInt;
    } else if (parse_float_text(text, n.d, overflow)) {
      n.kind = NumKind::kFloat;
    }
  }
  return n;
}

double as_double(const Number& n) { return n.kind == NumKind::kInt ? n.i : n.d; }

// Arithmetic is done on uint32 and cast back, so overflow wraps modulo 2^32 instead of being
// signed overflow: 2147483647 + 1 gives -2147483648.
std::int32_t wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// The whole value is reset first so no text, UTF-16 text or real from an earlier use survives; the
// caller frees r's heap before this if it had any.
void set_int(Value& r, std::int32_t i) {
  r = empty_value();
  r.kind = kind::kInt;
  r.integer = i;
}

// A float as it is, for values that are not the result of arithmetic (literals, and unary
// signs): they are always finite, and the range rules below are those of binary arithmetic.
void put_float(Value& r, double d) {
  r = empty_value();
  r.kind = kind::kFloat;
  r.real = d;
}

// The checked store for results of arithmetic: fails with the error set, leaving r as it was, when
// the result is out of range or NaN.
bool set_float(InterpreterState& st, Value& r, double d) {
  // The one comparison keeps out a NaN as well as the magnitudes beyond the limit.
  if (!(std::fabs(d) <= kFloatHuge)) {
    // A NaN fails the <= test because every comparison with NaN is false, so the one test also
    // catches it; the error then names NaN rather than overflow.
    set_error(st, std::isnan(d) ? kErrFloatNan : kErrFloatOverflow);
    return false;
  }
  // A nonzero result smaller in magnitude than kFloatTiny is stored as 0.0, keeping the sign rule
  // simple for later comparisons.
  if (d != 0.0 && std::fabs(d) < kFloatTiny) d = 0.0;
  r = empty_value();
  r.kind = kind::kFloat;
  r.real = d;
  return true;
}

// Squaring walks the exponent bit by bit: 3^5 with e = 101b takes result 3 and b 9, then b 81,
// then result 3*81 = 243; an exponent of 0 leaves result 1, so 0^0 is 1.
std::int32_t int_power(std::int32_t base, std::int32_t exponent) {
  // Repeated multiplication with wrap-around, by squaring: the same result modulo 2^32.
  std::uint32_t result = 1, b = static_cast<std::uint32_t>(base);
  for (std::uint32_t e = static_cast<std::uint32_t>(exponent); e; e >>= 1) {
    if (e & 1) result *= b;
    b *= b;
  }
  return wrap(result);
}

// Only the arithmetic and bitwise operators: comparisons and the join are sent elsewhere by
// apply_binary, and any other operator reaching here is a syntax error.
bool integer_op(InterpreterState& st, int op, std::int32_t a, std::int32_t b, Value& r) {
  std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  switch (op) {
    case kw::kAmp: set_int(r, a & b); return true;
    case kw::kBar: set_int(r, a | b); return true;
    case kw::kCaret: set_int(r, a ^ b); return true;
    case kw::kAndAnd: set_int(r, (a && b) ? 1 : 0); return true;
    case kw::kOrOr: set_int(r, (a || b) ? 1 : 0); return true;
    case kw::kStar: set_int(r, wrap(ua * ub)); return true;
    case kw::kPlus: set_int(r, wrap(ua + ub)); return true;
    case kw::kMinus: set_int(r, wrap(ua - ub)); return true;
    case kw::kSlash:
    case kw::kMod:
      // Both / and Mod share the zero check, so x Mod 0 raises the same error as x / 0.
      if (b == 0) {
        set_error(st, kErrDivideByZero);
        return false;
      }
      // The one quotient that does not fit: INT_MIN / -1 keeps INT_MIN, its remainder is 0.
      if (a == INT32_MIN && b == -1) {
        set_int(r, op == kw::kSlash ? INT32_MIN : 0);
        return true;
      }
      // C++ division truncates toward zero and the remainder keeps the dividend's sign: -7 / 2 is
      // -3 and -7 Mod 2 is -1.
      set_int(r, op == kw::kSlash ? a / b : a % b);
      return true;
    // The shift count is masked to 0..31, so a shift by 33 acts as a shift by 1 and a negative
    // count uses its low five bits.
    case kw::kShl: set_int(r, wrap(ua << (ub & 31))); return true;
    case kw::kShr: set_int(r, a >> (ub & 31)); return true;
    case kw::kPower:
      // Only negative exponents are refused; int_power treats the exponent as unsigned, so this
      // test keeps it from reading a huge count.
      if (b < 0) {
        set_error(st, kErrNegativeIntPower);
        return false;
      }
      set_int(r, int_power(a, b));
      return true;
    default:
      set_error(st, kErrIllegalSyntax);
      return false;
  }
}

// C pow: a fault that the library reports through the error hook, or that its result shows
// (where the library reports none), is the operation's error; its result is never stored.
bool float_power(InterpreterState& st, double a, double b, Value& r) {
  // Clearing the pending fault first and reading it right after pow ties any fault to this one
  // call.
  take_fp_fault();  // a fault still pending is not this operation's
  double p = std::pow(a, b);
  int fault = take_fp_fault();
  if (!fault) fault = fault_of_result(p, a == 0.0);
  if (fault) {
    set_error(st, fault);
    return false;
  }
  // A result that raised no fault still goes through the range check and the flush of tiny values.
  return set_float(st, r, p);
}

bool float_op(InterpreterState& st, int op, double a, double b, Value& r) {
  switch (op) {
    case kw::kStar: return set_float(st, r, a * b);
    case kw::kPower: return float_power(st, a, b, r);
    case kw::kPlus: return set_float(st, r, a + b);
    case kw::kMinus: return set_float(st, r, a - b);
    case kw::kSlash:
      if (b == 0.0) {
        set_error(st, kErrDivideByZero);
        return false;
      }
      return set_float(st, r, a / b);
    case kw::kMod:
      if (b == 0.0) {
        set_error(st, kErrDivideByZero);
        return false;
      }
      // A truncated quotient keeps the dividend's sign like the integer case: 7.5 Mod 2 is 7.5 -
      // 3*2 = 1.5 and -7.5 Mod 2 is -7.5 + 6 = -1.5.
      return set_float(st, r, a - std::trunc(a / b) * b);
    // Logical And and Or on floats give INT 0 or 1, not a float.
    case kw::kAndAnd: set_int(r, (a != 0.0 && b != 0.0) ? 1 : 0); return true;
    case kw::kOrOr: set_int(r, (a != 0.0 || b != 0.0) ? 1 : 0); return true;
    // Bitwise operators and shifts are not defined for floats, so 1.5 & 1 is a type error rather
    // than a truncation.
    default:
      set_error(st, kErrBinaryType);
      return false;
  }
}

// A value that classify() reads as an integer without looking at any text.
bool plain_int(const Value& v) { return (v.kind & (kind::kInt | kind::kFloat)) == kind::kInt; }

// Two plain INTs go straight to integer_op when fast paths are on; with them off, classify reads
// the same integers, so the result is identical either way.
bool arithmetic(InterpreterState& st, int op, const Value& left, const Value& right, Value& r) {
  if (plain_int(left) && plain_int(right) && fast_paths(st))
    return integer_op(st, op, left.integer, right.integer, r);
  Number a = classify(st, left), b = classify(st, right);
  if (a.kind == NumKind::kBad || b.kind == NumKind::kBad) {
    set_error(st, kErrToNumber);
    return false;
  }
  // A single float operand makes the whole operation float: "3" + 1.5 reads "3" as the integer 3
  // and returns 4.5.
  if (a.kind == NumKind::kFloat || b.kind == NumKind::kFloat)
    return float_op(st, op, as_double(a), as_double(b), r);
  return integer_op(st, op, a.i, b.i, r);
}

// ============================================================================================
// Concatenation
// ============================================================================================

bool utf16_text_of(InterpreterState& st, const Value& v, std::u16string& out) {
  // A UNICODE value gives its own UTF-16 text; any other value is made ANSI text first and
  // converted with the state's code page.
  if (v.kind & kind::kUnicode) {
    out.assign(heap_wtext(st, v.wtext));
    return true;
  }
  std::string text;
  if (!value_as_text(st, v, text)) return false;
  return platform::ansi_to_utf16(text, st.code_page, out);
}

// A VARIANT counts as wide as well, so joining it with any text gives a UNICODE result.
bool is_wide(const Value& v) { return (v.kind & (kind::kUnicode | kind::kVariant)) != 0; }

// The ANSI text concatenation reads from a value: a STRING's own heap text, borrowed; any other
// value's text made in `scratch`.
bool concat_text(InterpreterState& st, const Value& v, std::string& scratch,
                 std::string_view& out) {
  // A plain STRING is read straight from its heap text without a copy; arrays and other kinds are
  // made into text in the caller's scratch string, which must outlive the view.
  if ((v.kind & kind::kString) && !(v.kind & kind::kArray)) {
    out = heap_text(st, v.text);
    return true;
  }
  if (!value_as_text(st, v, scratch)) return false;
  out = scratch;
  return true;
}

// A record with no text, no UTF-16 text and no array: copying it is copying its fields.
bool owns_nothing(const VarRecord& r) {
  return r.text == 0 && r.wtext == 0 && !(r.kind & kind::kArray);
}


bool concatenate(InterpreterState& st, const Value& left, const Value& right, Value& r) {
  // If either side is wide, both are joined in UTF-16 and the result is UNICODE; otherwise both
  // stay ANSI and the result is STRING.
  bool wide = is_wide(left) || is_wide(right);
  r = empty_value();
  if (wide) {
    std::u16string a, b;
    if (!utf16_text_of(st, left, a) || !utf16_text_of(st, right, b)) {
      set_error(st, kErrToString);
      return false;
    }
    a += b;
    // A zero offset means the store failed; r is left empty with no kind and false goes back.
    r.wtext = heap_store_wtext(st, a);
    if (!r.wtext) return false;
    r.kind = kind::kUnicode;
    return true;
  }
  std::string scratch_a, scratch_b;
  std::string_view a, b;
  if (!concat_text(st, left, scratch_a, a) || !concat_text(st, right, scratch_b, b)) {
    set_error(st, kErrToString);
    return false;
  }
  // Both views are stored in one heap text directly, with no intermediate joined std::string.
  r.text = heap_store_joined(st, a, b);
  if (!r.text) return false;
  r.kind = kind::kString;
  return true;
}

// ============================================================================================
// Comparison
// ============================================================================================

enum class CmpClass { kInt, kFloat, kText, kOther };

// As in classify, FLOAT wins over INT, and anything that is neither a number nor a text (an array,
// for one) is kOther.
CmpClass compare_class(const Value& v) {
  if (v.kind & kind::kFloat) return CmpClass::kFloat;
  if (v.kind & kind::kInt) return CmpClass::kInt;
  if (v.kind & (kind::kString | kind::kUnicode)) return CmpClass::kText;
  return CmpClass::kOther;
}

int sign_of(long long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Decimal numbers of any length: sign first, then the longer digit string, then digit by digit.
int compare_big_numbers(std::string_view a, std::string_view b) {
  bool na, nb;
  std::string_view da, db;
  split_long_number(a, na, da);
  split_long_number(b, nb, db);
  // Different signs decide at once; since split_long_number drops leading zeros and the sign of
  // zero, "-0" and "0" never get here with different signs.
  if (na != nb) return na ? -1 : 1;
  // With leading zeros gone, the longer digit string is the larger magnitude ("999" against "1000"
  // gives -1), and equal lengths compare character by character, which is numeric order.
  int magnitude = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1)
                                         : sign_of(da.compare(db));
  // For two negatives the larger magnitude is the smaller number: -5 against -12 gives magnitude
  // -1, turned into 1.
  return na ? -magnitude : magnitude;
}

// The ANSI text is always made; the UTF-16 text only for a value that is UNICODE without the
// STRING bit.
struct TextOperand {
  std::string ansi;
  bool wide = false;
  std::u16string utf16;
};

bool text_operand(InterpreterState& st, const Value& v, TextOperand& t) {
  t.wide = (v.kind & kind::kUnicode) && !(v.kind & kind::kString);
  if (t.wide) t.utf16.assign(heap_wtext(st, v.wtext));
  // The ANSI text is made even for a wide value, because the integer and float parses read only
  // ansi.
  return value_as_text(st, v, t.ansi);
}

// If either side is wide, the ANSI side is converted with the code page and both compare in
// UTF-16; otherwise the platform's ANSI comparison is used; the result is cut to -1, 0 or 1.
int compare_texts(InterpreterState& st, const Value& left, const Value& right) {
  TextOperand a, b;
  text_operand(st, left, a);
  text_operand(st, right, b);
  if (a.wide || b.wide) {
    if (!a.wide) platform::ansi_to_utf16(a.ansi, st.code_page, a.utf16);
    if (!b.wide) platform::ansi_to_utf16(b.ansi, st.code_page, b.utf16);
    return sign_of(platform::compare_text_utf16(a.utf16, b.utf16));
  }
  return sign_of(platform::compare_text_ansi(a.ansi, b.ansi));
}

// Maps an order of -1, 0 or 1 to whether the operator holds; the default treats every other
// operator as >=, so only comparison operators may be passed.
bool comparison_holds(int op, int order) {
  switch (op) {
    case kw::kEqual: return order == 0;
    case kw::kNotEqual:
    case kw::kLessGreater: return order != 0;
    case kw::kLess: return order < 0;
    case kw::kLessEqual: return order <= 0;
    case kw::kGreater: return order > 0;
    default: return order >= 0;  // >=
  }
}

// Float mode: equality compares the texts both values print as; order compares the values.
bool float_comparison(InterpreterState& st, int op, double a, double b, bool& holds) {
  // Equality is decided on the texts both numbers format to at st.decimals, so two floats that
  // differ only beyond the shown decimals are equal.
  if (op == kw::kEqual || op == kw::kNotEqual || op == kw::kLessGreater) {
    std::string ta, tb;
    if (!format_float(a, st.decimals, ta) || !format_float(b, st.decimals, tb)) {
      // A number that cannot be formatted is reported as NaN.
      set_error(st, kErrFloatNan);
      return false;
    }
    holds = comparison_holds(op, ta == tb ? 0 : 1);
    return true;
  }
  // Ordering uses the raw doubles, not the formatted texts.
  holds = comparison_holds(op, a < b ? -1 : a > b ? 1 : 0);
  return true;
}

// A number against a text: the text read as an integer (or a big number when long), else as a
// float, else the number is compared as text.
bool number_with_text(InterpreterState& st, int op, const Value& number, const Value& text,
                      bool number_left, bool& holds) {
  TextOperand t;
  text_operand(st, text, t);
  std::int32_t ti;
  double td;
  bool overflow = false;
  bool number_is_float = compare_class(number) == CmpClass::kFloat;
  // The order is worked out number first and flipped when the number was the right operand: for
  // "5" > 3, the order of 3 against 5 is -1, flipped to 1, so > holds.
  auto ordered = [&](int order) { return comparison_holds(op, number_left ? order : -order); };
  if (parse_integer_text(t.ansi, ti)) {
    // A float against an integer text compares as two doubles, in the operands' own left-right
    // order.
    if (number_is_float) {
      double a = number.real, b = ti;
      return number_left ? float_comparison(st, op, a, b, holds)
                         : float_comparison(st, op, b, a, holds);
    }
    // A long integer text is ordered against the number's decimal digits, so the text's full digit
    // string is used rather than ti.
    if (t.ansi.size() >= kLongText) {
      holds = ordered(compare_big_numbers(std::to_string(number.integer), t.ansi));
    } else {
      holds = ordered(number.integer < ti ? -1 : number.integer > ti ? 1 : 0);
    }
    return true;
  }
  if (parse_float_text(t.ansi, td, overflow)) {
    double a = number_is_float ? number.real : number.integer;
    return number_left ? float_comparison(st, op, a, td, holds)
                       : float_comparison(st, op, td, a, holds);
  }
  // Neither parse worked: the number is compared as text; with the number on the right, the
  // negation here and the flip in ordered cancel, leaving text against number in operand order.
  holds = ordered(number_left ? compare_texts(st, number, text) : -compare_texts(st, text, number));
  return true;
}

bool compare(InterpreterState& st, int op, const Value& left, const Value& right, Value& r) {
  CmpClass a = compare_class(left), b = compare_class(right);
  // An array or any value that is neither number nor text makes every comparison fail.
  if (a == CmpClass::kOther || b == CmpClass::kOther) {
    set_error(st, kErrToNumber);
    return false;
  }
  bool holds = false;
  // Two INTs compare exactly with no conversion.
  if (a == CmpClass::kInt && b == CmpClass::kInt) {
    holds = comparison_holds(op, left.integer < right.integer   ? -1
                                 : left.integer > right.integer ? 1
                                                                : 0);
  } else if (a != CmpClass::kText && b != CmpClass::kText) {
    double x = a == CmpClass::kFloat ? left.real : left.integer;
    double y = b == CmpClass::kFloat ? right.real : right.integer;
    if (!float_comparison(st, op, x, y, holds)) return false;
  } else if (a != CmpClass::kText) {
    if (!number_with_text(st, op, left, right, true, holds)) return false;
  } else if (b != CmpClass::kText) {
    if (!number_with_text(st, op, right, left, false, holds)) return false;
  } else {
    // Two texts compare as integers when both parse as integers ("10" > "9" holds), as floats when
    // both parse as floats, and only otherwise as texts.
    TextOperand ta, tb;
    text_operand(st, left, ta);
    text_operand(st, right, tb);
    std::int32_t ia, ib;
    double da, db;
    bool overflow = false;
    if (parse_integer_text(ta.ansi, ia) && parse_integer_text(tb.ansi, ib)) {
      if (ta.ansi.size() >= kLongText || tb.ansi.size() >= kLongText) {
        holds = comparison_holds(op, compare_big_numbers(ta.ansi, tb.ansi));
      } else {
        holds = comparison_holds(op, ia < ib ? -1 : ia > ib ? 1 : 0);
      }
    } else if (parse_float_text(ta.ansi, da, overflow) && parse_float_text(tb.ansi, db, overflow)) {
      if (!float_comparison(st, op, da, db, holds)) return false;
    } else {
      holds = comparison_holds(op, compare_texts(st, left, right));
    }
  }
  // A comparison always yields INT 1 or 0.
  set_int(r, holds ? 1 : 0);
  return true;
}

bool is_comparison(int op) {
  return op == kw::kEqual || op == kw::kNotEqual || op == kw::kLessGreater || op == kw::kLess ||
         op == kw::kLessEqual || op == kw::kGreater || op == kw::kGreaterEqual;
}

// The operator a compound assignment applies, or -1.
int compound_base(int op) {
  switch (op) {
    case kw::kPlusAssign: return kw::kPlus;
    case kw::kMinusAssign: return kw::kMinus;
    case kw::kStarAssign: return kw::kStar;
    case kw::kSlashAssign: return kw::kSlash;
    case kw::kColonAssign: return kw::kColon;
    case kw::kAmpAssign: return kw::kAmp;
    case kw::kBarAssign: return kw::kBar;
    case kw::kCaretAssign: return kw::kCaret;
    case kw::kShlAssign: return kw::kShl;
    case kw::kShrAssign: return kw::kShr;
    case kw::kModAssign: return kw::kMod;
    default: return -1;
  }
}

// An assignment operator is a keyword token that is either = or one of the compound forms.
bool is_assignment_operator(const TokenState& t) {
  return t.type == token::kEntry && (t.index == kw::kAssign || compound_base(t.index) >= 0);
}

}  // namespace

// Dispatch order: comparisons first, the join next, and everything else to arithmetic, where an
// operator with no meaning raises its own error.
bool apply_binary(InterpreterState& st, int op, const Value& left, const Value& right,
                  Value& result) {
  if (is_comparison(op)) return compare(st, op, left, right, result);
  if (op == kw::kColon) return concatenate(st, left, right, result);
  return arithmetic(st, op, left, right, result);
}

// ============================================================================================
// The ladder
// ============================================================================================

namespace {

// One evaluator per call of ProcessSubExpression: it reads tokens from st.tok and owns nothing but
// the borrowing state of a self-join.
class Evaluator {
 public:
  Evaluator(InterpreterState& st, const NextLineSource* next_line)
      : st_(st), next_line_(next_line) {}

  // Level 1 down to 9. Returns false when the error is set.
  bool expression(Value& out) { return level(1, out); }
  bool statement(Value& out, bool indirect);

 private:
  bool level(int n, Value& out);
  bool climb(int n, Value& out);
  bool operand(Value& out);
  bool unary(int op, Value& out);
  bool dereference(Value& out);
  bool variable_operand(Value& out);
  bool element_of(std::uint32_t array, Value& out);
  bool subscripts(std::uint32_t array, long& position);
  bool constant(int index, Value& out);
  bool multiline(Value& out);
  bool assign(std::uint16_t slot, bool element, std::uint32_t array, long position, int op,
              const std::string& pointer);
  bool store(std::uint16_t slot, bool element, std::uint32_t array, long position, Value& v);
  void note_assignment_target(std::uint16_t slot, const std::string& pointer);
  bool self_concatenation(std::uint16_t slot, Value& out, bool& appended);
  bool append_to(std::uint16_t slot, const Value& piece);
  bool keep_borrowed();
  bool current_target_value(std::uint16_t slot, bool element, std::uint32_t array,
                            long position, Value& v);
  // Every token read goes through here, so a tokenizer error stops the evaluation at once.
  bool next() {
    get_token(st_);
    return st_.error == 0;
  }
  const TokenState& tok() const { return st_.tok; }
  bool at(int index) const { return tok().type == token::kEntry && tok().index == index; }

  InterpreterState& st_;
  // May be null or empty; only a multiline text reads from it.
  const NextLineSource* next_line_;
  // While `v = v : e` reads e, v's value is borrowed, not copied; the first function call in e
  // (which might change v) copies it into *held_ first and ends the borrowing.
  std::uint16_t borrowed_ = kNoSlot;
  // Points at the caller's local while a borrow lasts and is null otherwise.
  Value* held_ = nullptr;
};

// Levels n to 8 of the ladder, by precedence climbing: every level is a left-associative loop,
// and a right operand takes the tighter levels first. The result equals descending the ladder
// one level at a time, without a call per level for every operand.
bool Evaluator::level(int n, Value& out) {
  // A level is its first operand followed by every operator of level n or tighter.
  if (!operand(out)) return false;
  return climb(n, out);
}

bool Evaluator::climb(int n, Value& out) {
  for (;;) {
    if (tok().type != token::kEntry) return true;
    int op = tok().index;
    // At the three loosest levels a single = is refused with the hint to write ==, instead of
    // ending the expression quietly.
    if (n <= 3 && op == kw::kAssign) {
      set_error(st_, kErrAssignmentHere);
      add_error_info(st_, load_message(st_, kMsgUseDoubleEquals));
      return false;
    }
    int lv = operator_level(op);
    // lv 0 marks a token that is no binary operator (a closing parenthesis, a comma); a looser
    // operator ends this level and returns to the caller, which may still take it.
    if (lv == 0 || lv < n) return true;
    if (!next()) return false;
    Value right = empty_value();
    Value combined = empty_value();
    // The right operand is read from lv + 1, so an operator of the same level is taken by this
    // loop afterwards and binds left: 8 - 3 - 2 is (8 - 3) - 2 = 3.
    bool ok = level(lv + 1, right) && apply_binary(st_, op, out, right, combined);
    free_value(st_, right);
    // Both operands are freed and out replaced by the combined value even on failure, so out never
    // holds a freed value.
    free_value(st_, out);
    out = combined;
    if (!ok) return false;
  }
}

bool Evaluator::operand(Value& out) {
  const TokenState& t = tok();
  switch (t.type) {
    // An error already set by the tokenizer is kept; only a bare end of tokens becomes a syntax
    // error.
    case token::kEnd:
      if (!st_.error) set_error(st_, kErrIllegalSyntax);
      return false;
    case token::kInteger:
      set_int(out, t.int_value);
      return next();
    case token::kFloat:
      put_float(out, t.float_value);
      return next();
    case token::kString:
      out = empty_value();
      // A literal is copied into the string heap, so the value owns its text like any other
      // STRING.
      out.text = heap_store_text(st_, std::string_view(t.text, t.text_length));
      if (!out.text) return false;
      out.kind = kind::kString;
      return next();
    case token::kMultiline:
      return multiline(out);
    case token::kVariable:
      return variable_operand(out);
    default:
      break;
  }
  int index = t.index;
  if (index == kw::kLParen) {
    // A parenthesised operand restarts at level 1 and needs its closing parenthesis.
    if (!next() || !expression(out)) return false;
    if (!at(kw::kRParen)) {
      set_error(st_, kErrParenthesis);
      return false;
    }
    return next();
  }
  if (index >= 0 && index < kKeywordCount) {
    std::uint32_t k = keyword_kind(index);
    if (k == kwkind::kUnaryOperator) return unary(index, out);
    if (k == kwkind::kConstant) return constant(index, out) && next();
    // A function call might change the borrowed variable, so its value is copied into the held
    // value before any call is made.
    if (!keep_borrowed()) return false;
    if (k == kwkind::kVariableFunction) return call_variable_function(st_, index, out);
    if (k == kwkind::kFunction) return call_function(st_, index, out);
    set_error(st_, kErrIllegalSyntax);
    return false;
  }
  if (!keep_borrowed()) return false;
  // Indices outside the keyword table are user-defined and extender functions.
  return call_function(st_, index, out);  // user-defined and extender functions
}

bool Evaluator::constant(int index, Value& out) {
  std::uint32_t v = keyword(index).record.count_or_value;
  // String constant codes 0 to 3 give CRLF, tab, CR and LF; any other code in the range gives an
  // empty text.
  if (v >= kStringConstantBase && v < kStringConstantBase + kConstantCodeLimit) {
    static constexpr std::string_view kTexts[] = {"\r\n", "\t", "\r", "\n"};
    std::uint32_t c = v - kStringConstantBase;
    out = empty_value();
    out.text = heap_store_text(st_, c < 4 ? kTexts[c] : std::string_view());
    if (!out.text) return false;
    out.kind = kind::kString;
    return true;
  }
  // A float constant goes through the checked store, like the result of arithmetic.
  if (v >= kFloatConstantBase && v < kFloatConstantBase + kConstantCodeLimit)
    return set_float(st_, out, float_constant(v - kFloatConstantBase));
  // Any other constant is its own value read as an integer.
  set_int(out, static_cast<std::int32_t>(v));
  return true;
}

bool Evaluator::unary(int op, Value& out) {
  // & takes no expression, only a variable name, and gives that variable's pointer text in the
  // current frame.
  if (op == kw::kAmp) {
    // The pointer of the variable that follows; anything else has no address.
    if (!next()) return false;
    if (tok().type != token::kVariable) {
      set_error(st_, kErrBadAmpersand);
      return false;
    }
    std::string p = make_variable_pointer(st_, st_.current_frame, tok().text);
    out = empty_value();
    out.text = heap_store_text(st_, p);
    if (!out.text) return false;
    out.kind = kind::kString;
    return next();
  }
  if (op == kw::kStar) return dereference(out);
  // A unary operator takes one operand and the caller's climb goes on afterwards, so -2 ^ 2 is
  // (-2) ^ 2 and Not 1 + 1 is (Not 1) + 1 = 1.
  if (!next() || !operand(out)) return false;
  // A text operand is read as a number first, so -"5" gives -5.
  Number n = classify(st_, out);
  if (n.kind == NumKind::kBad) {
    set_error(st_, kErrToNumber);
    return false;
  }
  // n already holds the number, so out can be freed before it is overwritten.
  free_value(st_, out);
  if (n.kind == NumKind::kFloat) {
    switch (op) {
      case kw::kNot: set_int(out, n.d == 0.0 ? 1 : 0); return true;
      case kw::kPlus: put_float(out, n.d); return true;
      case kw::kMinus: put_float(out, -n.d); return true;
      // ~ on a float is a type error.
      default: set_error(st_, kErrUnaryType); return false;
    }
  }
  switch (op) {
    case kw::kNot: set_int(out, n.i == 0 ? 1 : 0); return true;
    case kw::kPlus: set_int(out, n.i); return true;
    // Negation is done unsigned, so -(-2147483648) wraps back to -2147483648.
    case kw::kMinus: set_int(out, wrap(0u - static_cast<std::uint32_t>(n.i))); return true;
    default: set_int(out, ~n.i); return true;  // ~
  }
}

bool Evaluator::dereference(Value& out) {
  if (!next() || !operand(out)) return false;
  // Only a text can be a pointer.
  if (!(out.kind & (kind::kString | kind::kUnicode))) {
    free_value(st_, out);
    set_error(st_, kErrUnaryType);
    return false;
  }
  std::string pointer;
  value_as_text(st_, out, pointer);
  free_value(st_, out);
  Value target = empty_value();
  {
    // The pointer target is looked up in a block of its own, so it is released before any element
    // is read.
    PointerTarget t(st_, pointer);
    if (t.slot() == kNoSlot) return false;
    if (!duplicate_value(st_, read_var(st_, t.slot()), target)) return false;
  }
  // A following [ reads an element from the copied array; the copy is freed afterwards, whether
  // the read worked or not.
  if (at(kw::kLBracket) && (target.kind & kind::kArray)) {
    bool ok = element_of(target.text, out);
    free_value(st_, target);
    return ok;
  }
  out = target;
  // The copy is not tied to any variable or frame.
  out.slot = kNoSlot;
  out.frame = -1;
  return true;
}

bool Evaluator::variable_operand(Value& out) {
  // The tokenizer has just found the name's slot; find_var raises the error of a name that is
  // not defined.
  std::uint16_t slot = tok().var_slot;
  // The slot the tokenizer found is used only when it still holds this name and a defined value;
  // otherwise find_var looks the name up and raises the error for an undefined one.
  if (!slot_holds_name(st_, slot, tok().text) || !is_defined_kind(st_.vars[slot].kind)) {
    std::string name(tok().text, tok().text_length);
    slot = find_var(st_, name, true);
    if (slot == kNoSlot) return false;
  }
  if (!next()) return false;
  const VarRecord& r = st_.vars[slot];
  if ((r.kind & kind::kArray) && at(kw::kLBracket)) return element_of(r.text, out);
  // A record with no text or array is copied as its fields, keeping the slot and frame it came
  // from.
  if (owns_nothing(r)) {
    // The copy of a record without text or array is its fields: no heap to touch.
    out = empty_value();
    copy_shared_fields(out, r);
    out.slot = slot;
    out.frame = static_cast<std::int16_t>(st_.current_frame);
    return true;
  }
  if (!duplicate_value(st_, read_var(st_, slot), out)) return false;
  return true;
}

// Reads "[s1, ..., sn]" (the current token is '[') and leaves the token after ']'.
bool Evaluator::subscripts(std::uint32_t array, long& position) {
  std::int32_t subs[kMaxDimensions];
  int count = 0;
  if (!next()) return false;
  for (;;) {
    Value v = empty_value();
    if (!expression(v)) {
      free_value(st_, v);
      return false;
    }
    // Any subscript that cannot be made an integer replaces whatever error to_integer set with the
    // numeric-dimensions error.
    bool numeric = to_integer(st_, v, true);
    std::int32_t s = v.integer;
    free_value(st_, v);
    if (!numeric) {
      st_.error = 0;
      set_error(st_, kErrArrayDimsNumeric);
      return false;
    }
    // Subscripts past kMaxDimensions are counted but not stored, so the whole list is still parsed
    // before the count is refused.
    if (count < kMaxDimensions) subs[count] = s;
    ++count;
    if (at(kw::kComma)) {
      if (!next()) return false;
      continue;
    }
    if (at(kw::kRBracket)) break;
    set_error(st_, kErrArraySyntax);
    return false;
  }
  ArrayView a(array);
  if (!a.header()) {
    set_error(st_, kErrArrayAccess);
    return false;
  }
  if (count > kMaxDimensions) {
    // Too many subscripts names the array as empty when it has no dimensions, else as a wrong
    // count.
    set_error(st_, a.header()->dimensions == 0 ? kErrArrayEmpty : kErrArrayDimCount);
    return false;
  }
  position = element_position(st_, *a.header(), subs, count);
  // A negative position fails without reading the token after ].
  return position >= 0 && next();
}

bool Evaluator::element_of(std::uint32_t array, Value& out) {
  long position = 0;
  if (!subscripts(array, position)) return false;
  return read_element(st_, array, position, out);
}

// $" ... $": the following lines, each with LF, up to the closing pair; ':' and '#' are
// written doubled inside.
bool Evaluator::multiline(Value& out) {
  std::string body;
  std::string line;
  bool closed = false;
  while (!closed) {
    // Each pass reads one more line; running out of lines, or having no source, before the closing
    // pair is an error.
    if (!next_line_ || !*next_line_ || !(*next_line_)(line)) {
      set_error(st_, kErrMultilineEnd);
      return false;
    }
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '$' && i + 1 < line.size() && line[i + 1] == '"') {
        closed = true;
        break;
      }
      // A colon or hash must be doubled and stands for one: "a::b" gives "a:b"; a single one is an
      // error with a hint.
      if (c == ':' || c == '#') {
        if (i + 1 >= line.size() || line[i + 1] != c) {
          set_error(st_, kErrMultilineChar);
          add_error_info(st_, load_message(st_, kMsgMultilineHint));
          return false;
        }
        ++i;
      }
      body += c;
    }
    if (!closed) {
      // Each full line gets an LF; the text before $" on the closing line gets none.
      body += '\n';
    } else {
      // What follows $" is kept in the state, not a local, so the text handed to set_line stays
      // valid while it is tokenized.
      st_.multiline_rest = line.substr(i + 2);
    }
  }
  out = empty_value();
  out.text = heap_store_text(st_, body);
  if (!out.text) return false;
  out.kind = kind::kString;
  // Tokens go on after the closing pair.
  set_line(st_, st_.multiline_rest.c_str());
  return next();
}

// ============================================================================================
// Assignment
// ============================================================================================

bool Evaluator::current_target_value(std::uint16_t slot, bool element, std::uint32_t array,
                                     long position, Value& v) {
  if (element) return read_element(st_, array, position, v);
  // find_var is called only to raise the undefined-variable error for this name.
  if (!is_defined_kind(st_.vars[slot].kind)) {
    find_var(st_, st_.vars[slot].name, true);  // raises 3052 and logs the name
    return false;
  }
  return duplicate_value(st_, read_var(st_, slot), v);
}

bool Evaluator::store(std::uint16_t slot, bool element, std::uint32_t array, long position,
                      Value& v) {
  if (element) return write_element(st_, array, position, v);
  VarRecord& r = st_.vars[slot];
  // When neither the record nor the new value owns heap data, its fields are copied with no heap
  // work.
  if (owns_nothing(r) && v.text == 0 && v.wtext == 0 && !(v.kind & kind::kArray)) {
    copy_shared_fields(r, v);  // nothing on either side for the heap to free
  } else {
    assign_var_value(st_, slot, v);
  }
  // The variable now owns what v held, so v is emptied and the caller's free_value of it frees
  // nothing.
  v = empty_value();
  return true;
}

bool Evaluator::keep_borrowed() {
  // A borrow ends only once: the first call copies the variable, later calls find nothing
  // borrowed.
  if (borrowed_ == kNoSlot) return true;
  std::uint16_t slot = borrowed_;
  borrowed_ = kNoSlot;
  return duplicate_value(st_, read_var(st_, slot), *held_);
}

// The piece's ANSI text is appended to the variable's own heap text, with no copy of the variable.
bool Evaluator::append_to(std::uint16_t slot, const Value& piece) {
  std::string scratch;
  std::string_view tail;
  if (!concat_text(st_, piece, scratch, tail)) {
    set_error(st_, kErrToString);
    return false;
  }
  return append_var_text(st_, slot, tail);
}

// The right side of `v = ...` where it starts with v itself, an ANSI text. `v : e` alone on the
// line appends e to v's block; anything else is evaluated as the ladder would, from v's value as
// it was before e was read.
bool Evaluator::self_concatenation(std::uint16_t slot, Value& out, bool& appended) {
  if (!next()) return false;
  // Without a : after v, v's value is copied and the climb goes on from level 1 as if v were the
  // first operand, so `v = v + 1` is evaluated normally.
  if (!at(kw::kColon)) return duplicate_value(st_, read_var(st_, slot), out) && climb(1, out);
  if (!next()) return false;
  Value held = empty_value();
  borrowed_ = slot;
  held_ = &held;
  Value piece = empty_value();
  // e is read as a level-5 expression; whatever follows it is handled by the final climb.
  bool ok = level(5, piece);
  // kept is true when a call in e copied v into held, so v may have changed since it was read.
  bool kept = borrowed_ == kNoSlot;
  borrowed_ = kNoSlot;
  held_ = nullptr;
  // Appending in place needs e read, no call made, nothing left on the line and a non-wide piece:
  // `s = s : "x"` then adds "x" to s without copying s.
  if (ok && !kept && tok().type == token::kEnd && !is_wide(piece)) {
    ok = append_to(slot, piece);
    free_value(st_, piece);
    appended = ok;
    return ok;
  }
  if (ok) {
    Value combined = empty_value();
    // Otherwise the join is built from held when a call copied v, else from v as it is now.
    ok = apply_binary(st_, kw::kColon, kept ? held : read_var(st_, slot), piece, combined);
    out = combined;
  }
  free_value(st_, piece);
  free_value(st_, held);
  return ok && climb(1, out);
}

bool Evaluator::assign(std::uint16_t slot, bool element, std::uint32_t array, long position,
                       int op, const std::string& pointer) {
  if (!next()) return false;
  Value right = empty_value();
  bool appended = false;
  // The self-join form applies only to a plain =, a non-element target not reached through a
  // pointer, whose right side starts with the same slot and whose record is appendable.
  bool self = op == kw::kAssign && !element && pointer.empty() &&
              tok().type == token::kVariable && tok().var_slot == slot &&
              appendable(st_.vars[slot]);
  if (!(self ? self_concatenation(slot, right, appended) : expression(right))) {
    free_value(st_, right);
    return false;
  }
  if (appended) return true;
  // Tokens left after the right side are an error with the hint to check parentheses.
  if (tok().type != token::kEnd) {
    free_value(st_, right);
    set_error(st_, kErrPastEnd);
    add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
    return false;
  }
  // Through a pointer, the target lives in the pointer's frame.
  bool ok = true;
  // The pointer target stays alive until the assignment returns, so its slot is valid for the
  // store.
  std::optional<PointerTarget> through;
  if (!pointer.empty()) {
    through.emplace(st_, pointer);
    slot = through->slot();
    ok = slot != kNoSlot;
  }
  int base = compound_base(op);
  // `v := e` on an appendable variable with a non-wide e appends in place instead of building a
  // joined copy.
  if (ok && base == kw::kColon && !element && appendable(st_.vars[slot]) && !is_wide(right)) {
    ok = append_to(slot, right);
    free_value(st_, right);
    return ok;
  }
  // A compound assignment reads the target's current value and applies the operator: x += 2 with x
  // 5 stores 7, while x /= 0 raises the error and stores nothing.
  if (ok && base >= 0) {
    Value current = empty_value();
    ok = current_target_value(slot, element, array, position, current);
    Value combined = empty_value();
    ok = ok && apply_binary(st_, base, current, right, combined);
    free_value(st_, current);
    free_value(st_, right);
    right = combined;
  }
  ok = ok && store(slot, element, array, position, right);
  free_value(st_, right);
  return ok;
}

// Only a failed assignment names its target: the error information reads it, and a success
// costs nothing.
void Evaluator::note_assignment_target(std::uint16_t slot, const std::string& pointer) {
  // A direct target is named by its record; a pointer target is named only when the pointer
  // parses, with 0 meaning success.
  if (pointer.empty()) {
    st_.assignment_target = st_.vars[slot].name;
    return;
  }
  int frame = 0;
  std::string name;
  if (parse_variable_pointer(st_, pointer, frame, name) == 0) st_.assignment_target = name;
}

bool Evaluator::statement(Value& out, bool indirect) {
  const TokenState& t = tok();
  if (t.type == token::kVariable) {
    std::size_t start = t.start;
    std::uint16_t slot = t.var_slot;
    std::string pointer;
    // With indirect set, the variable's text is the pointer; a non-STRING variable gives an empty
    // pointer, which an assignment then refuses.
    if (indirect) {
      const VarRecord& r = st_.vars[slot];
      if (r.kind & (kind::kString)) pointer.assign(heap_text(st_, r.text));
    }
    // The token before the variable is saved so the tokenizer can be rewound to it when the line
    // is no assignment.
    int saved_prev_type = t.prev_type, saved_prev_index = t.prev_index;
    if (!next()) return false;
    bool element = false;
    std::uint32_t array = 0;
    long position = 0;
    // Subscripts are read here only for a direct array variable; indirect targets take none.
    if (!indirect && at(kw::kLBracket) && (st_.vars[slot].kind & kind::kArray)) {
      array = st_.vars[slot].text;
      if (!subscripts(array, position)) return false;
      element = true;
    }
    if (is_assignment_operator(tok())) {
      if (indirect && pointer.empty()) {
        set_error(st_, kErrNotPointer);
        return false;
      }
      if (assign(slot, element, array, position, tok().index, pointer)) return true;
      note_assignment_target(slot, pointer);
      return false;
    }
    // Not an assignment: read the line again from the variable as an expression.
    st_.tok.cursor = start;
    st_.tok.type = static_cast<std::uint8_t>(saved_prev_type);
    st_.tok.index = static_cast<std::int16_t>(saved_prev_index);
    if (!next()) return false;
  }
  if (!expression(out)) return false;
  // Leftover tokens are an error; a leftover assignment operator gets the hint to write ==
  // instead.
  if (tok().type != token::kEnd) {
    if (is_assignment_operator(tok())) {
      set_error(st_, kErrAssignmentHere);
      add_error_info(st_, load_message(st_, kMsgUseDoubleEquals));
    } else {
      set_error(st_, kErrPastEnd);
      add_error_info(st_, load_message(st_, kMsgCheckExtraParen));
    }
    return false;
  }
  return true;
}

}  // namespace

// Exposes the compound-assignment mapping outside this file.
int compound_operator(int op) { return compound_base(op); }

void ProcessSubExpression(InterpreterState& st, Value& result, bool statement_level,
                          bool indirect, const NextLineSource* next_line) {
  Evaluator e(st, next_line);
  bool ok = statement_level ? e.statement(result, indirect) : e.expression(result);
  if (!ok) {
    // On failure the partial result is freed, so the caller never gets a half-built value.
    free_value(st, result);
    return;
  }
  // Below statement level an assignment operator after the expression is refused, and the result
  // already made is freed.
  if (!statement_level && is_assignment_operator(st.tok)) {
    free_value(st, result);
    set_error(st, kErrAssignmentHere);
    add_error_info(st, load_message(st, kMsgUseDoubleEquals));
  }
}

}  // namespace tav
