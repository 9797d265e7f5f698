// Code pages and the Chr functions: the engine's code page setting, conversions through it, and
// text to and from hexadecimal notation.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "functions/data/text_forms.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kErrGettingCodePage = 1763;
constexpr int kErrInvalidRequest = 1809;
constexpr int kErrInvalidHex = 1819;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `hex` is hexadecimal digits only, in whole groups of `group` digits.
bool is_hex_groups(std::string_view hex, std::size_t group) {
  if (hex.size() % group != 0) return false;
  for (char c : hex)
    if (hex_value(c) < 0) return false;
  return true;
}

unsigned byte_at(std::string_view hex, std::size_t i) {
  return static_cast<unsigned>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
}

void append_hex(std::string& out, unsigned byte) {
  out += kHexDigits[(byte >> 4) & 0xF];
  out += kHexDigits[byte & 0xF];
}

// Request 1 reads the system's locale, 2 the user's.
void chr_get_code_page(InterpreterState& st, CallContext& call) {
  const std::int32_t request = call.args[1].integer;
  if (request == 0) return return_int(call, static_cast<std::int32_t>(st.code_page));
  if (request != 1 && request != 2) return set_error(st, kErrInvalidRequest);
  unsigned code_page = 0;
  if (!platform::default_ansi_code_page(request == 2, code_page))
    return set_error(st, kErrGettingCodePage);
  return_int(call, static_cast<std::int32_t>(code_page));
}

// Any number is taken: a code page the system lacks shows itself at the next conversion.
void chr_set_code_page(InterpreterState& st, CallContext& call) {
  const unsigned previous = st.code_page;
  st.code_page = static_cast<std::uint32_t>(call.args[1].integer);
  return_int(call, static_cast<std::int32_t>(previous));
}

// A 00 pair ends the text, as the zero byte ends any text.
void chr_hex_to_string(InterpreterState& st, CallContext& call) {
  const std::string_view hex = ansi_arg(st, call, 1);
  if (!is_hex_groups(hex, 2)) return set_error(st, kErrInvalidHex);
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const unsigned b = byte_at(hex, i);
    if (b == 0) break;
    bytes += static_cast<char>(b);
  }
  return_in_form(st, call, std::string_view(bytes));
}

// Order 0: each group's first pair is the low byte, as the bytes lie in memory.
void chr_hex_to_unicode(InterpreterState& st, CallContext& call) {
  const std::string_view hex = ansi_arg(st, call, 1);
  const bool high_first = call.argc >= 2 && call.args[2].integer != 0;
  if (!is_hex_groups(hex, 4)) return set_error(st, kErrInvalidHex);
  std::u16string units;
  units.reserve(hex.size() / 4);
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    const unsigned first = byte_at(hex, i);
    const unsigned second = byte_at(hex, i + 2);
    const auto unit = static_cast<char16_t>(high_first ? first << 8 | second : second << 8 | first);
    if (unit == 0) break;
    units += unit;
  }
  return_in_form(st, call, std::u16string_view(units));
}

void chr_string_to_hex(InterpreterState& st, CallContext& call) {
  const std::string_view text = ansi_arg(st, call, 1);
  if (!result_fits<char>(st, std::uint64_t{text.size()} * 2)) return;
  std::string hex;
  hex.reserve(text.size() * 2);
  for (char c : text) append_hex(hex, static_cast<unsigned char>(c));
  return_in_form(st, call, std::string_view(hex));
}

// Order 0 writes each code unit's low byte first.
void chr_unicode_to_hex(InterpreterState& st, CallContext& call) {
  const std::u16string_view text = wide_arg(st, call, 1);
  const bool high_first = call.argc >= 2 && call.args[2].integer != 0;
  if (!result_fits<char>(st, std::uint64_t{text.size()} * 4)) return;
  std::string hex;
  hex.reserve(text.size() * 4);
  for (char16_t u : text) {
    const unsigned low = u & 0xFF;
    const unsigned high = u >> 8;
    append_hex(hex, high_first ? high : low);
    append_hex(hex, high_first ? low : high);
  }
  return_in_form(st, call, std::string_view(hex));
}

// The argument's type code already converted an ANSI text through the code page.
void chr_string_to_unicode(InterpreterState& st, CallContext& call) {
  return_in_form(st, call, wide_arg(st, call, 1));
}

void chr_unicode_to_string(InterpreterState& st, CallContext& call) {
  std::string text;
  if (!platform::utf16_to_ansi(wide_arg(st, call, 1), st.code_page, text))
    return set_error(st, kErrToString);
  return_in_form(st, call, std::string_view(text));
}

}  // namespace

extern const BuiltinRow kCharSetBuiltins[] = {
    {"chrgetcodepage", chr_get_code_page},
    {"chrhextostring", chr_hex_to_string},
    {"chrhextounicode", chr_hex_to_unicode},
    {"chrsetcodepage", chr_set_code_page},
    {"chrstringtohex", chr_string_to_hex},
    {"chrstringtounicode", chr_string_to_unicode},
    {"chrunicodetohex", chr_unicode_to_hex},
    {"chrunicodetostring", chr_unicode_to_string},
    {"", nullptr},
};

}  // namespace tav
