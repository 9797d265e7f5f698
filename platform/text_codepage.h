// Code pages and ANSI character services. Windows: the system's conversions and case tables;
// elsewhere the C library's conversions (1252 is the native build's ANSI code page) and our own
// case table for 1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::platform {

inline constexpr unsigned kCodePageAnsi = 0;  // CP_ACP
inline constexpr unsigned kCodePage1252 = 1252;
inline constexpr unsigned kCodePageUtf8 = 65001;

// UTF-16 (little-endian code units) to the given code page. Unmappable characters become the
// page's default character ('?'). Returns false when the code page is not supported.
bool utf16_to_ansi(std::u16string_view text, unsigned code_page, std::string& out);
// The reverse conversion.
bool ansi_to_utf16(std::string_view text, unsigned code_page, std::u16string& out);

// The default ANSI code page of the system's locale, or of the user's when `user`. False when
// the system cannot say.
bool default_ansi_code_page(bool user, unsigned& code_page);

// The system's lower-casing of one ANSI character.
char ansi_to_lower(char c);
// The same for all 256 byte values at once, built on first use: name lookups lower-case every
// character they see.
const unsigned char* ansi_lower_table();

}  // namespace tav::platform

namespace tav::platform {
// The system's locale-aware, case-sensitive string comparison (lstrcmpA / lstrcmpW on Windows):
// negative, 0 or positive.
int compare_text_ansi(std::string_view a, std::string_view b);
int compare_text_utf16(std::u16string_view a, std::u16string_view b);
// The same comparison ignoring case (lstrcmpiA / lstrcmpiW on Windows).
int compare_text_ansi_nocase(std::string_view a, std::string_view b);
int compare_text_utf16_nocase(std::u16string_view a, std::u16string_view b);
}  // namespace tav::platform

namespace tav::platform {
// Logical order, as file browsers sort names: runs of digits compare as numbers, everything else
// without regard to case. False, with `order` untouched, where the system offers no such
// comparison (on Windows it comes from a library loaded on demand).
bool compare_text_logical(std::u16string_view a, std::u16string_view b, int& order);
}  // namespace tav::platform

namespace tav::platform {
// A key of an ANSI text for sorting many texts: where the keys of two texts differ, their byte
// order (shorter first on a common prefix) is the order compare_text_ansi and
// compare_text_ansi_nocase give the texts; equal keys leave the order to those comparisons.
// False where the system offers no such key: then compare the texts themselves.
bool ansi_sort_key(std::string_view text, std::string& key);
}  // namespace tav::platform
