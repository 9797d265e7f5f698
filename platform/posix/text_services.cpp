// Case mapping and character classes without Windows: our own tables for UTF-16 (Basic Latin,
// Latin-1, Latin Extended-A, Greek, Cyrillic, the common spaces and punctuation) and, through
// them, for code page 1252, which has no lead bytes.
#include "platform/text_services.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

constexpr std::uint16_t kDefinedPunct = kClassPunct | kClassDefined;
constexpr std::uint16_t kDefinedBlank = kClassSpace | kClassBlank | kClassDefined;

bool in(char16_t c, char16_t first, char16_t last) {
  return c >= first && c <= last;
}

// Latin Extended-A pairs its letters upper/lower, upper first, except where a lone letter
// shifts the pairing (U+0138, U+0149, U+0178).
bool extended_a_upper(char16_t c) {
  if (in(c, 0x100, 0x137) || in(c, 0x14A, 0x177)) return c % 2 == 0;
  if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) return c % 2 == 1;
  return false;
}

bool extended_a_lower(char16_t c) {
  if (in(c, 0x100, 0x137) || in(c, 0x14A, 0x177)) return c % 2 == 1;
  if (in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) return c % 2 == 0;
  return false;
}

char16_t upper_of(char16_t c) {
  if (in(c, 'a', 'z') || (in(c, 0xE0, 0xFE) && c != 0xF7)) return c - 32;
  if (c < 0xFF) return c;
  if (c == 0xFF) return 0x178;
  if (extended_a_lower(c) && c != 0x131) return c - 1;
  if (in(c, 0x3B1, 0x3CB) && c != 0x3C2) return c - 32;
  if (c == 0x3AC) return 0x386;
  if (in(c, 0x3AD, 0x3AF)) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (in(c, 0x3CD, 0x3CE)) return c - 63;
  if (in(c, 0x430, 0x44F)) return c - 32;
  if (in(c, 0x450, 0x45F)) return c - 80;
  return c;
}

char16_t lower_of(char16_t c) {
  if (in(c, 'A', 'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7)) return c + 32;
  if (c < 0x100) return c;
  if (c == 0x178) return 0xFF;
  if (extended_a_upper(c) && c != 0x130) return c + 1;
  if (in(c, 0x391, 0x3AB) && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (in(c, 0x388, 0x38A)) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (in(c, 0x38E, 0x38F)) return c + 63;
  if (in(c, 0x410, 0x42F)) return c + 32;
  if (in(c, 0x400, 0x40F)) return c + 80;
  return c;
}

std::uint16_t ascii_class(char16_t c) {
  if (c == '\t') return kClassCntrl | kDefinedBlank;
  if (c == ' ') return kDefinedBlank;
  if (in(c, 0x0A, 0x0D)) return kClassSpace | kClassCntrl | kClassDefined;
  if (c < 0x20 || c == 0x7F) return kClassCntrl | kClassDefined;
  if (in(c, '0', '9')) return kClassDigit | kClassHexDigit | kClassDefined;
  std::uint16_t hex = in(c, 'A', 'F') || in(c, 'a', 'f') ? kClassHexDigit : 0;
  if (in(c, 'A', 'Z')) return kClassUpper | kClassAlpha | hex | kClassDefined;
  if (in(c, 'a', 'z')) return kClassLower | kClassAlpha | hex | kClassDefined;
  return kDefinedPunct;
}

// The letters whose case our tables know; the ones among them without an upper-case partner
// (such as U+00DF) count as lower case. The dotted and dotless i and the long s have partners
// only in some languages, so they map to themselves, as the system does.
bool tabled_letter(char16_t c) {
  if (in(c, 0xC0, 0x17F)) return c != 0xD7 && c != 0xF7;
  if (in(c, 0x386, 0x3CE)) return c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2;
  return in(c, 0x400, 0x45F);
}

bool unassigned(char16_t c) {
  return c == 0x38B || c == 0x38D || c == 0x3A2 || c == 0xFFFE || c == 0xFFFF;
}

std::uint16_t class_of(char16_t c) {
  if (c < 0x80) return ascii_class(c);
  if (c == 0x85) return kClassSpace | kClassCntrl | kClassDefined;
  if (c < 0xA0) return kClassCntrl | kClassDefined;
  if (c == 0xA0) return kDefinedBlank;
  if (c < 0xC0) {
    switch (c) {
      case 0xAA:
      case 0xB5:
      case 0xBA:
        return kClassLower | kClassAlpha | kDefinedPunct;
      case 0xB2:
      case 0xB3:
      case 0xB9:
        return kClassDigit | kDefinedPunct;
      case 0xAD:
        return kClassCntrl | kDefinedPunct;
      default:
        return kDefinedPunct;
    }
  }
  if (c == 0xD7 || c == 0xF7 || c == 0x387) return kDefinedPunct;
  if (unassigned(c)) return 0;
  if (tabled_letter(c)) {
    bool upper = lower_of(c) != c || c == 0x130;
    std::uint16_t letter_case = upper ? kClassUpper : kClassLower;
    return letter_case | kClassAlpha | kClassDefined;
  }
  if (c == 0x3000) return kDefinedBlank;
  if (in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x2029) return kClassSpace | kClassDefined;
  if (in(c, 0x2010, 0x2027) || in(c, 0x2030, 0x205E) || in(c, 0x3001, 0x3003)) return kDefinedPunct;
  if (in(c, 0x3041, 0x30FF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7A3))
    return kClassAlpha | kClassDefined;
  return kClassDefined;  // a character beyond our tables: known, not classified further
}

// Byte-to-byte case tables of code page 1252, made from the UTF-16 tables; a byte whose other
// case the code page lacks maps to itself.
using ByteTable = std::array<char, 256>;

ByteTable make_ansi_table(char16_t (*map)(char16_t)) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    t[b] = byte;
    std::u16string unit;
    std::string back;
    if (!ansi_to_utf16(std::string_view(&byte, 1), kCodePage1252, unit) || unit.size() != 1)
      continue;
    char16_t mapped = map(unit[0]);
    if (mapped == unit[0]) continue;
    if (utf16_to_ansi(std::u16string_view(&mapped, 1), kCodePage1252, back) && back.size() == 1 &&
        back[0] != '?')
      t[b] = back[0];
  }
  return t;
}

// A byte table with what eight bytes at a time need: when the table maps the ASCII letters
// `first`..`first + 25` to the other case and leaves every other ASCII byte as it is, a word
// of eight ASCII bytes is mapped by arithmetic instead of eight look-ups.
struct CaseTable {
  ByteTable bytes;
  bool ascii_letters_only = false;
  std::uint64_t first = 0;  // the first letter mapped
};

CaseTable make_case_table(char16_t (*map)(char16_t), char first) {
  CaseTable t{make_ansi_table(map)};
  bool plain = true;
  for (int b = 0; b < 128; ++b) {
    bool letter = b >= first && b < first + 26;
    plain = plain && t.bytes[b] == static_cast<char>(letter ? b ^ 0x20 : b);
  }
  t.ascii_letters_only = plain;
  t.first = static_cast<unsigned char>(first);
  return t;
}

void map_bytes(char* text, std::size_t n, const CaseTable& table) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  if (table.ascii_letters_only) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text + i, 8);
      if (w & kHigh) break;
      // Per byte (each below 0x80, so no carry crosses into the next): the high bit of `from`
      // is set when the byte is at least the first letter, that of `past` when it is beyond
      // the last; a letter has the one and not the other, and flips its 0x20 bit.
      std::uint64_t from = w + (0x80 - table.first) * kOnes;
      std::uint64_t past = w + (0x80 - table.first - 26) * kOnes;
      w ^= ((from ^ past) & kHigh) >> 2;
      std::memcpy(text + i, &w, 8);
    }
  }
  for (; i < n; ++i) text[i] = table.bytes[static_cast<unsigned char>(text[i])];
}

}  // namespace

void upper_case(char* text, std::size_t n) {
  static const CaseTable table = make_case_table(upper_of, 'a');
  map_bytes(text, n, table);
}

void lower_case(char* text, std::size_t n) {
  static const CaseTable table = make_case_table(lower_of, 'A');
  map_bytes(text, n, table);
}

void upper_case(char16_t* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) text[i] = upper_of(text[i]);
}

void lower_case(char16_t* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) text[i] = lower_of(text[i]);
}

bool char_classes(std::u16string_view text, std::uint16_t* types) {
  for (std::size_t i = 0; i < text.size(); ++i) types[i] = class_of(text[i]);
  return true;
}

bool ansi_has_lead_bytes() {
  return false;
}

bool is_lead_byte(unsigned char) {
  return false;
}

}  // namespace tav::platform
