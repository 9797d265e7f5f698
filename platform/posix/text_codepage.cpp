// Code pages without Windows: every conversion goes through glibc's iconv, so any code page the
// C library knows works; 0 (the ANSI code page) stands for 1252 here, 1 (OEM) for 437.
#include "platform/text_codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tav::platform {
namespace {

constexpr unsigned kCodePageOem = 1;
constexpr unsigned kCodePageMac = 2;
constexpr unsigned kCodePageThreadAnsi = 3;
constexpr char16_t kReplacementChar = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The names iconv knows a Windows code page number by; the plain "CPnnn" and "IBMnnn" forms
// are tried after these.
struct PageName {
  unsigned code_page;
  const char* name;
};
constexpr PageName kPageNames[] = {
    {936, "GBK"},
    {949, "UHC"},
    {950, "BIG5"},
    {1361, "JOHAB"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10029, "MAC-CENTRALEUROPE"},
    {20127, "ASCII"},
    {20866, "KOI8-R"},
    {20932, "EUC-JP"},
    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {52936, "HZ"},
    {54936, "GB18030"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
};

unsigned resolve(unsigned code_page) {
  switch (code_page) {
    case kCodePageAnsi:
    case kCodePageThreadAnsi:
      return kCodePage1252;
    case kCodePageOem:
      return 437;
    case kCodePageMac:
      return 10000;
    default:
      return code_page;
  }
}

// The UTF-16 and UTF-32 "code pages" are not byte code pages: the system's conversion calls
// refuse them, and so do we.
bool is_utf16_page(unsigned cp) {
  return cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001;
}

// The two directions between one code page and UTF-16LE, and what the page does with ASCII
// and with the bytes it leaves undefined.
struct Converter {
  unsigned code_page = 0;
  iconv_t to_utf16 = kNoConverter;
  iconv_t from_utf16 = kNoConverter;
  bool ascii_same = false;            // bytes 0..0x7F are the code units 0..0x7F both ways
  bool single_byte = false;           // every byte is a character of its own
  std::array<bool, 256> undefined{};  // single-byte pages: bytes with no character
  std::string replacement = "?";      // what an unmappable character becomes
  // Single-byte pages: what the converter gives for each byte, learnt from it once, and the
  // way back for every code unit some byte gives, so that most texts need no converter call.
  std::array<char16_t, 256> byte_unit{};
  std::vector<std::uint8_t> unit_byte_known;
  std::vector<std::uint8_t> unit_byte;

  ~Converter() {
    if (to_utf16 != kNoConverter) iconv_close(to_utf16);
    if (from_utf16 != kNoConverter) iconv_close(from_utf16);
  }
};

// One pass of iconv over `in`, output appended to `out`; returns the errno that stopped it (0
// when all input was consumed). `in` is advanced past what was converted.
template <class OutUnit>
int run(iconv_t cd, const char*& in, std::size_t& in_left, std::basic_string<OutUnit>& out) {
  const std::size_t chunk = (in_left + 16) * 4;
  for (;;) {
    const std::size_t used = out.size();
    out.resize(used + chunk / sizeof(OutUnit) + 1);
    char* dst = reinterpret_cast<char*>(out.data() + used);
    std::size_t dst_left = (out.size() - used) * sizeof(OutUnit);
    const std::size_t dst_size = dst_left;
    char* src = const_cast<char*>(in);
    std::size_t r = iconv(cd, in_left ? &src : nullptr, &in_left, &dst, &dst_left);
    int err = r == static_cast<std::size_t>(-1) ? errno : 0;
    in = src;
    out.resize(used + (dst_size - dst_left) / sizeof(OutUnit));
    if (err != E2BIG) return err;
  }
}

// Ends a conversion: the shift back of UTF-7 or ISO-2022, or the last character of a page that
// holds a base letter back to see whether a combining mark follows (1255, 1258).
template <class OutUnit>
void finish(iconv_t cd, std::basic_string<OutUnit>& out) {
  char tail[32];
  char* dst = tail;
  std::size_t left = sizeof tail;
  if (iconv(cd, nullptr, nullptr, &dst, &left) == static_cast<std::size_t>(-1)) return;
  const std::size_t used = (sizeof tail - left) / sizeof(OutUnit);
  const std::size_t at = out.size();
  out.resize(at + used);
  std::memcpy(out.data() + at, tail, used * sizeof(OutUnit));
}

bool convert_bytes(Converter& c, std::string_view bytes, std::u16string& out) {
  iconv(c.to_utf16, nullptr, nullptr, nullptr, nullptr);
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  while (left) {
    int err = run(c.to_utf16, in, left, out);
    if (err == 0) break;
    if (err != EILSEQ && err != EINVAL) return false;
    // A byte the page leaves undefined keeps its value, as the system's tables do; anything
    // else malformed, or a sequence cut off at the end, becomes the replacement character.
    finish(c.to_utf16, out);
    const unsigned char b = static_cast<unsigned char>(*in);
    out += c.single_byte && c.undefined[b] ? static_cast<char16_t>(b) : kReplacementChar;
    ++in;
    --left;
  }
  finish(c.to_utf16, out);
  return true;
}

bool convert_units(Converter& c, std::u16string_view units, std::string& out) {
  iconv(c.from_utf16, nullptr, nullptr, nullptr, nullptr);
  const char* in = reinterpret_cast<const char*>(units.data());
  std::size_t left = units.size() * sizeof(char16_t);
  while (left) {
    int err = run(c.from_utf16, in, left, out);
    if (err == 0) break;
    if (err != EILSEQ && err != EINVAL) return false;
    char16_t u;
    std::memcpy(&u, in, sizeof u);
    std::size_t skip = sizeof(char16_t);
    if (u >= 0xD800 && u < 0xDC00 && left >= 2 * sizeof(char16_t)) {
      char16_t next;
      std::memcpy(&next, in + sizeof u, sizeof next);
      if (next >= 0xDC00 && next < 0xE000) skip *= 2;  // a whole pair the page lacks
    }
    finish(c.from_utf16, out);
    if (c.single_byte && u < 0x100 && c.undefined[u]) {
      out += static_cast<char>(u);  // the reverse of keeping an undefined byte's value
    } else {
      out += c.replacement;
    }
    in += std::min(skip, left);
    left -= std::min(skip, left);
  }
  finish(c.from_utf16, out);
  return true;
}

void learn_page(Converter& c) {
  c.single_byte = true;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const char* in = &byte;
    std::size_t left = 1;
    std::u16string unit;
    iconv(c.to_utf16, nullptr, nullptr, nullptr, nullptr);
    int err = run(c.to_utf16, in, left, unit);
    if (err == 0) finish(c.to_utf16, unit);
    if (err == EILSEQ) {
      c.undefined[b] = true;
      c.byte_unit[b] = static_cast<char16_t>(b);
    } else if (err != 0 || unit.size() != 1) {
      c.single_byte = false;
    } else {
      c.byte_unit[b] = unit[0];
    }
    if (b < 0x80 && (err != 0 || unit.size() != 1 || unit[0] != b)) c.ascii_same = false;
  }
  if (c.single_byte) {
    c.unit_byte_known.assign(0x10000, 0);
    c.unit_byte.assign(0x10000, 0);
    for (int b = 255; b >= 0; --b) {  // where two bytes give one unit, the lower byte wins
      c.unit_byte_known[c.byte_unit[b]] = 1;
      c.unit_byte[c.byte_unit[b]] = static_cast<std::uint8_t>(b);
    }
  }
  for (char16_t probe : {kReplacementChar, u'?'}) {
    const char* in = reinterpret_cast<const char*>(&probe);
    std::size_t left = sizeof probe;
    std::string bytes;
    iconv(c.from_utf16, nullptr, nullptr, nullptr, nullptr);
    if (run(c.from_utf16, in, left, bytes) == 0 && !bytes.empty()) {
      finish(c.from_utf16, bytes);
      c.replacement = bytes;
      break;
    }
  }
}

std::unique_ptr<Converter> open_converter(unsigned cp) {
  auto c = std::make_unique<Converter>();
  c->code_page = cp;
  c->ascii_same = true;
  char numbered[24];
  std::vector<std::string> names;
  for (const PageName& p : kPageNames)
    if (p.code_page == cp) names.emplace_back(p.name);
  std::snprintf(numbered, sizeof numbered, "CP%u", cp);
  names.emplace_back(numbered);
  if (cp < 20000) {  // IBM's pages (the EBCDIC ones among them) under IBM's own number
    std::snprintf(numbered, sizeof numbered, "IBM%03u", cp);
    names.emplace_back(numbered);
  } else if (cp < 21000) {  // the same, numbered 20000 above IBM's own
    std::snprintf(numbered, sizeof numbered, "IBM%03u", cp - 20000);
    names.emplace_back(numbered);
  }
  for (const std::string& name : names) {
    c->to_utf16 = iconv_open("UTF-16LE", name.c_str());
    if (c->to_utf16 == kNoConverter) continue;
    c->from_utf16 = iconv_open(name.c_str(), "UTF-16LE");
    if (c->from_utf16 != kNoConverter) break;
    iconv_close(c->to_utf16);
    c->to_utf16 = kNoConverter;
  }
  if (c->from_utf16 == kNoConverter) return nullptr;
  learn_page(*c);
  return c;
}

// The converters this thread has opened (iconv descriptors carry state, so no sharing).
// nullptr entries remember code pages iconv does not know.
struct ConverterCache {
  std::vector<std::pair<unsigned, std::unique_ptr<Converter>>> pages;
  Converter* last = nullptr;
};

Converter* converter_for(unsigned code_page) {
  thread_local ConverterCache cache;
  const unsigned cp = resolve(code_page);
  if (cache.last && cache.last->code_page == cp) return cache.last;
  if (is_utf16_page(cp)) return nullptr;
  for (auto& [page, conv] : cache.pages) {
    if (page != cp) continue;
    if (conv) cache.last = conv.get();
    return conv.get();
  }
  cache.pages.emplace_back(cp, open_converter(cp));
  Converter* c = cache.pages.back().second.get();
  if (c) cache.last = c;
  return c;
}

template <class Unit>
bool all_ascii(std::basic_string_view<Unit> text) {
  for (Unit u : text)
    if (static_cast<std::uint32_t>(u) >= 0x80) return false;
  return true;
}

// A text whose every code unit some byte of the page gives; false (with `out` cleared) at the
// first that none does, leaving the text to the converter and its default character.
bool by_table(const Converter& c, std::u16string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!c.unit_byte_known[text[i]]) {
      out.clear();
      return false;
    }
    out[i] = static_cast<char>(c.unit_byte[text[i]]);
  }
  return true;
}

}  // namespace

bool utf16_to_ansi(std::u16string_view text, unsigned code_page, std::string& out) {
  out.clear();
  Converter* c = converter_for(code_page);
  if (!c) return false;
  if (c->single_byte && by_table(*c, text, out)) return true;
  if (c->ascii_same && all_ascii(text)) {
    out.assign(text.begin(), text.end());
    return true;
  }
  if (!convert_units(*c, text, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool ansi_to_utf16(std::string_view text, unsigned code_page, std::u16string& out) {
  out.clear();
  Converter* c = converter_for(code_page);
  if (!c) return false;
  if (c->single_byte) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
      out[i] = c->byte_unit[static_cast<unsigned char>(text[i])];
    return true;
  }
  if (c->ascii_same && all_ascii(text)) {
    out.assign(text.begin(), text.end());
    return true;
  }
  if (!convert_bytes(*c, text, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool default_ansi_code_page(bool, unsigned& code_page) {
  code_page = kCodePage1252;
  return true;
}

char ansi_to_lower(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  switch (b) {
    case 0x8A:
      return static_cast<char>(0x9A);
    case 0x8C:
      return static_cast<char>(0x9C);
    case 0x8E:
      return static_cast<char>(0x9E);
    case 0x9F:
      return static_cast<char>(0xFF);
    default:
      return c;
  }
}

const unsigned char* ansi_lower_table() {
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<unsigned char>(ansi_to_lower(static_cast<char>(i)));
    return t;
  }();
  return table.data();
}

}  // namespace tav::platform
