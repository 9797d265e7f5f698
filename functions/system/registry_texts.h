// The registry family's texts, apart from the system: the subkey-and-value notation, the view
// flags of a call, values shown as text and texts read as values. Portable and tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::registry {

inline constexpr int kErrBadDataItem = 1402;
inline constexpr int kErrWowNode = 1458;
inline constexpr int kErrSubkeyTooLong = 1460;
inline constexpr int kErrInvalidFlags = 1822;
inline constexpr std::size_t kMaxSubkey = 2049;

// Registry value types.
inline constexpr std::uint32_t kNone = 0, kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4,
                               kDwordBigEndian = 5, kMultiSz = 7, kQword = 11;

// Access bits that choose a view.
inline constexpr std::uint32_t kWow64Key64 = 0x0100;
inline constexpr std::uint32_t kWow64Key32 = 0x0200;

struct ValueName {
  std::u16string subkey;
  std::u16string value;
};

// "sub\key[value]": the subkey before the first "[" (a trailing backslash dropped), the value
// between it and the final "]". Without "[" the whole text is the subkey. 0, or the error.
int split_value_name(std::u16string_view text, ValueName& out);
// A subkey alone, checked for length. 0, or the error.
int check_subkey(std::u16string_view subkey);

// The view bits of a call: `view` is the call's argument (0, 32, 64), `setting` the default
// view setting, `remote_kind` that of the key the call starts from. 0, or 1822; `explicit_view`
// tells whether a view was chosen, which forbids "WOW6432Node" in the subkey.
int view_access(int view, int setting, int remote_kind, bool local_64, std::uint32_t& access,
                bool& explicit_view);
bool names_wow_node(std::u16string_view subkey);

// A value as text: `hex` shows DWORDs in hexadecimal, `delimiter` joins the strings of a
// REG_MULTI_SZ. False for a type without a text form.
bool value_text(std::uint32_t type, const std::uint8_t* data, std::size_t size, bool hex,
                char16_t delimiter, std::u16string& out);

// Pairs of hexadecimal digits separated by blanks or TABs, one byte each.
bool parse_hex_bytes(std::u16string_view text, std::vector<std::uint8_t>& out);
bool parse_dword(std::u16string_view text, bool hex, std::uint32_t& out);
// Each delimiter ends a string; the list ends with two zero characters.
std::u16string multi_sz(std::u16string_view text, char16_t delimiter);

}  // namespace tav::registry
