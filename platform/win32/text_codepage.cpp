// Code page conversions and ANSI case mapping through the system's own tables.
#include "platform/text_codepage.h"

#include <array>

#include <windows.h>

#include <climits>

namespace tav::platform {
namespace {

// Code pages for which the conversion calls refuse a default character and any flags.
bool takes_no_default_char(UINT cp) {
  return cp == CP_UTF8 || cp == CP_UTF7 || cp == 42 || cp == 50220 || cp == 50221 || cp == 50222 ||
         cp == 50225 || cp == 50227 || cp == 50229 || cp == 52936 || cp == 54936 ||
         (cp >= 57002 && cp <= 57011);
}

// IsValidCodePage does not know the symbolic code pages, so resolve them first.
bool supported(UINT cp) {
  // The three symbolic values are accepted without asking the system; every other value must pass
  // IsValidCodePage.
  if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP) return true;
  return IsValidCodePage(cp) != 0;
}

}  // namespace

// Used below to pass a null default character instead of "?" for these pages; every page not
// listed gets "?" for characters it cannot map.
bool utf16_to_ansi(std::u16string_view text, unsigned code_page, std::string& out) {
  out.clear();
  if (!supported(code_page)) return false;
  if (text.empty()) return true;
  // The conversion calls take an int length, so longer texts are refused rather than cut.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  int src_len = static_cast<int>(text.size());
  const char* default_char = takes_no_default_char(code_page) ? nullptr : "?";
  // A first call with no buffer returns the byte count needed; the second call fills a string of
  // exactly that size.
  int need = WideCharToMultiByte(code_page, 0, src, src_len, nullptr, 0, default_char, nullptr);
  if (need <= 0) return false;
  out.resize(static_cast<std::size_t>(need));
  int got =
      WideCharToMultiByte(code_page, 0, src, src_len, out.data(), need, default_char, nullptr);
  // On failure out is left empty, so callers never see a partial conversion.
  if (got <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(got));
  return true;
}

bool ansi_to_utf16(std::string_view text, unsigned code_page, std::u16string& out) {
  out.clear();
  if (!supported(code_page)) return false;
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  int src_len = static_cast<int>(text.size());
  int need = MultiByteToWideChar(code_page, 0, text.data(), src_len, nullptr, 0);
  if (need <= 0) return false;
  out.resize(static_cast<std::size_t>(need));
  int got = MultiByteToWideChar(code_page, 0, text.data(), src_len,
                                reinterpret_cast<wchar_t*>(out.data()), need);
  if (got <= 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(got));
  return true;
}

bool default_ansi_code_page(bool user, unsigned& code_page) {
  char digits[8] = {};
  const LCID locale = user ? LOCALE_USER_DEFAULT : LOCALE_SYSTEM_DEFAULT;
  if (GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, digits, sizeof digits) <= 0) return false;
  // Reset only after the locale call succeeds, so a failure leaves the caller's value as it was;
  // digits "1252" accumulate as 1, 12, 125, 1252 and the loop stops at the NUL.
  code_page = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) code_page = code_page * 10 + (*p - '0');
  return true;
}

char ansi_to_lower(char c) {
  CharLowerBuffA(&c, 1);
  return c;
}

const unsigned char* ansi_lower_table() {
  // Built once on first use from ansi_to_lower and indexed by the byte as unsigned, so entry 0x41
  // holds what the system lowers 'A' to.
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<unsigned char>(ansi_to_lower(static_cast<char>(i)));
    return t;
  }();
  return table.data();
}

}  // namespace tav::platform
