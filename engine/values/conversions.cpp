// Conversions between the representations of a Value: integer, float, ANSI and UTF-16 text.
#include "engine/values/conversions.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/values/array_record.h"
#include "engine/errors/errors.h"
#include "engine/values/number_format.h"
#include "engine/values/string_heap.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_sign(char c) {
  return c == '+' || c == '-';
}
// The blanks that the C library's number readers skip in the "C" locale.
bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool has(const Value& v, std::uint32_t bits) {
  return (v.kind & bits) != 0;
}

// The ANSI text of a STRING or UNICODE value, without touching the value; false when it has
// neither or the code page cannot convert. A text never carries an ARRAY's handle: ARRAY has its
// own bit and no STRING bit.
bool text_of(InterpreterState& st, const Value& v, std::string& out) {
  if (has(v, kind::kString)) {
    out.assign(heap_text(st, v.text));
    return true;
  }
  if (has(v, kind::kUnicode)) {
    return platform::utf16_to_ansi(heap_wtext(st, v.wtext), st.code_page, out);
  }
  return false;
}

// The text of a number (INT first, then FLOAT). A NaN fails with 1599 when `report_nan`.
bool number_text(InterpreterState& st, const Value& v, std::string& out, bool report_nan) {
  if (has(v, kind::kInt)) {
    out = integer_to_base(v.integer, 10);
    return true;
  }
  if (has(v, kind::kFloat)) {
    if (format_float(v.real, st.decimals, out)) return true;
    if (report_nan) set_error(st, kErrFloatNan);
  }
  return false;
}

// Whether the decimal literal whose mantissa digits are `int_digits` '.' `frac_digits` with
// decimal exponent `exponent` is 1 or more in magnitude; from_chars reports overflow and
// underflow alike, and only overflow is an error.
bool magnitude_at_least_one(std::string_view int_digits, std::string_view frac_digits,
                            long long exponent) {
  std::size_t lead = int_digits.find_first_not_of('0');
  long long point;  // the power of ten just above the first significant digit
  if (lead != std::string_view::npos) {
    point = static_cast<long long>(int_digits.size() - lead);
  } else {
    std::size_t first = frac_digits.find_first_not_of('0');
    if (first == std::string_view::npos) return false;  // zero
    point = -static_cast<long long>(first);
  }
  return point + exponent > 0;
}

}  // namespace

bool parse_integer_text(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t signs = i;
  while (i < text.size() && is_sign(text[i])) ++i;
  std::size_t digits = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == digits || i != text.size()) return false;

  // The form allows any run of signs, but the number is read like the C library's atol: one
  // sign, then digits. A second sign ends that read before any digit, so "+-3" and "--3" pass
  // the form check yet are worth 0, while "-3" is -3.
  std::size_t j = signs;
  bool negative = false;
  if (j < digits) negative = text[j++] == '-';
  // Unsigned arithmetic gives the 32-bit wrap-around ("4294967297" is 1) without overflow.
  std::uint32_t value = 0;
  for (; j < text.size() && is_digit(text[j]); ++j) {
    value = value * 10u + static_cast<std::uint32_t>(text[j] - '0');
  }
  if (negative) value = 0u - value;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool parse_float_text(std::string_view text, double& out, bool& overflow) {
  overflow = false;
  // Only decimal literals count: optional sign, digits with an optional '.', an optional
  // exponent. Hexadecimal floats, "inf" and "nan" are left out, as are 'd'/'D' exponents that
  // some C runtimes accept: a script's number text means the same on every system.
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && is_sign(text[i])) negative = text[i++] == '-';
  std::size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  std::string_view int_digits = text.substr(int_start, i - int_start);
  std::string_view frac_digits;
  if (i < text.size() && text[i] == '.') {
    std::size_t frac_start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    frac_digits = text.substr(frac_start, i - frac_start);
  }
  if (int_digits.empty() && frac_digits.empty()) return false;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && is_sign(text[i])) exp_negative = text[i++] == '-';
    std::size_t exp_start = i;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      // Saturate: any exponent this large already decides overflow or underflow.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == exp_start) return false;  // "1e" would leave the 'e' unread
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return false;

  // from_chars reads the validated literal without regard to the locale; it takes no '+' and
  // no leading blanks, so the sign was consumed above.
  double value = 0.0;
  auto [end, ec] = std::from_chars(text.data() + int_start, text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(int_digits, frac_digits, exponent)) {
      overflow = true;
      return false;
    }
    value = 0.0;  // underflow reads as zero, as strtod gives it
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

bool to_integer(InterpreterState& st, Value& v, bool allow_rounding) {
  if (has(v, kind::kInt)) return true;
  if (has(v, kind::kFloat)) {
    // The bound is checked on the double before converting: an out-of-range conversion is
    // undefined behaviour. The negated test also rejects a NaN.
    if (!allow_rounding || !(std::fabs(v.real) <= kIntFromFloatLimit)) return false;
    v.integer = static_cast<std::int32_t>(std::round(v.real));  // half away from zero
    v.kind |= kind::kInt;
    return true;
  }
  // A UNICODE text is read through its ANSI form, held here rather than stored in the value, so
  // that a text that is no integer leaves the value exactly as it was.
  // VARIANT values wait for the variant conversion and fail here.
  std::string text;
  if (!text_of(st, v, text)) return false;
  std::int32_t n = 0;
  if (!parse_integer_text(text, n)) return false;
  v.integer = n;
  v.kind |= kind::kInt;
  return true;
}

bool to_float(InterpreterState& st, Value& v) {
  if (has(v, kind::kFloat)) return true;
  if (has(v, kind::kInt)) {
    v.real = static_cast<double>(v.integer);  // every 32-bit integer is exact in a double
    v.kind |= kind::kFloat;
    return true;
  }
  std::string text;
  if (!text_of(st, v, text)) return false;
  double d = 0.0;
  bool overflow = false;
  if (!parse_float_text(text, d, overflow)) {
    if (overflow) set_error(st, kErrFloatOverflow);
    return false;
  }
  v.real = d;
  v.kind |= kind::kFloat;
  return true;
}

bool to_ansi(InterpreterState& st, Value& v) {
  if (has(v, kind::kString)) return true;
  if (has(v, kind::kArray)) return false;  // its text field is a handle and must stay
  std::string text;
  // A UNICODE text is the value's own source; a number gained beside it came from it, so the
  // text wins over the number.
  if (has(v, kind::kUnicode)) {
    if (!platform::utf16_to_ansi(heap_wtext(st, v.wtext), st.code_page, text)) return false;
  } else if (!number_text(st, v, text, true)) {
    return false;
  }
  HeapOffset offset = heap_store_text(st, text);  // sets 3096 itself
  if (!offset) return false;
  v.text = offset;
  v.kind |= kind::kString;
  return true;
}

bool to_unicode(InterpreterState& st, Value& v) {
  if (has(v, kind::kUnicode)) return true;
  if (has(v, kind::kArray)) return false;
  // The ANSI form of a number is made here and not stored, so a failure changes nothing.
  std::string text;
  if (!text_of(st, v, text) && !number_text(st, v, text, true)) return false;
  std::u16string wide;
  if (!platform::ansi_to_utf16(text, st.code_page, wide)) return false;
  HeapOffset offset = heap_store_wtext(st, wide);
  if (!offset) return false;
  v.wtext = offset;
  v.kind |= kind::kUnicode;
  return true;
}

bool value_as_text(InterpreterState& st, const Value& v, std::string& out) {
  // The same precedence as to_ansi, so a dump shows what a conversion would produce.
  if (has(v, kind::kArray)) return false;
  if (has(v, kind::kString | kind::kUnicode)) return text_of(st, v, out);
  return number_text(st, v, out, false);
}

void free_value_text(InterpreterState& st, Value& v) {
  if (has(v, kind::kArray)) return;
  VFree(st, v.text);
  v.text = 0;
  v.kind &= ~kind::kString;
}

void free_value_payload(InterpreterState& st, Value& v) {
  release_payload(st, v.kind, v.text, v.wtext);
  v = empty_value();
}

}  // namespace tav
