// Code pages without Windows: tables for 1252 (the native build's ANSI code page) and Latin-1,
// and UTF-8.
#include "platform/text_codepage.h"

#include <array>

#include <cstdint>

namespace tav::platform {
namespace {

constexpr unsigned kCodePageLatin1 = 28591;

// Windows-1252 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool is_table_page(unsigned cp) {
  return cp == kCodePageAnsi || cp == kCodePage1252 || cp == kCodePageLatin1;
}

char16_t byte_to_unit(unsigned char b, unsigned cp) {
  if (cp != kCodePageLatin1 && b >= 0x80 && b < 0xA0) {
    char16_t u = kCp1252High[b - 0x80];
    return u ? u : b;  // unassigned bytes map to the control code of the same value
  }
  return b;
}

int unit_to_byte(char32_t u, unsigned cp) {
  if (u < 0x80) return static_cast<int>(u);
  if (cp != kCodePageLatin1) {
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == u) return 0x80 + i;
    if (u >= 0x80 && u < 0xA0) {
      return kCp1252High[u - 0x80] ? -1 : static_cast<int>(u);
    }
  }
  if (u < 0x100) return static_cast<int>(u);
  return -1;
}

void put_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void put_utf16(char32_t c, std::u16string& out) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// One code point from UTF-8; malformed sequences yield U+FFFD and advance one byte.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (t & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

bool utf16_to_ansi(std::u16string_view text, unsigned code_page, std::string& out) {
  out.clear();
  if (!is_table_page(code_page) && code_page != kCodePageUtf8) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (code_page == kCodePageUtf8) {
      put_utf8(c, out);
    } else {
      int b = unit_to_byte(c, code_page);
      out += b < 0 ? '?' : static_cast<char>(b);
    }
  }
  return true;
}

bool ansi_to_utf16(std::string_view text, unsigned code_page, std::u16string& out) {
  out.clear();
  if (code_page == kCodePageUtf8) {
    for (std::size_t i = 0; i < text.size();) put_utf16(next_utf8(text, i), out);
    return true;
  }
  if (!is_table_page(code_page)) return false;
  for (char c : text) out += byte_to_unit(static_cast<unsigned char>(c), code_page);
  return true;
}

char ansi_to_lower(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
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
