// Text services of the system: case mapping, character classes and double-byte lead bytes.
// Windows: the system's own tables; elsewhere our tables for code page 1252 and UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tav::platform {

// Character-class bits, as the system's CT_CTYPE1 classification reports them.
inline constexpr std::uint16_t kClassUpper = 0x001;
inline constexpr std::uint16_t kClassLower = 0x002;
inline constexpr std::uint16_t kClassDigit = 0x004;
inline constexpr std::uint16_t kClassSpace = 0x008;
inline constexpr std::uint16_t kClassPunct = 0x010;
inline constexpr std::uint16_t kClassCntrl = 0x020;
inline constexpr std::uint16_t kClassBlank = 0x040;
inline constexpr std::uint16_t kClassHexDigit = 0x080;
inline constexpr std::uint16_t kClassAlpha = 0x100;
inline constexpr std::uint16_t kClassDefined = 0x200;

// Locale-aware case mapping in place. Each character maps by itself, so the text keeps its
// length; an ANSI character whose other case the code page cannot hold stays as it is.
void upper_case(char* text, std::size_t n);
void lower_case(char* text, std::size_t n);
void upper_case(char16_t* text, std::size_t n);
void lower_case(char16_t* text, std::size_t n);

// The class bits of every code unit of `text` into types[0..text.size()). False when the
// system cannot classify the text.
bool char_classes(std::u16string_view text, std::uint16_t* types);

// Whether the system ANSI code page is a double-byte one at all, and whether `b` begins a
// two-byte character in it.
bool ansi_has_lead_bytes();
bool is_lead_byte(unsigned char b);

}  // namespace tav::platform
