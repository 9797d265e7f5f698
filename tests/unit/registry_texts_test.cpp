// The registry family's portable parts: notation, views, value texts, and the key table.
#include <gtest/gtest.h>

#include "engine/values/registry_key_table.h"
#include "functions/system/registry_texts.h"

namespace tav::registry {
namespace {

// The text before the first opening bracket is the subkey, with one trailing backslash dropped.
// The text up to the final closing bracket is the value name, so "a[b[c]]" keeps "b[c]". No
// bracket means an empty value name, and an unclosed bracket fails.
TEST(RegistryNotation, SplitsSubkeyAndValue) {
  struct Case {
    std::u16string_view text;
    int error;
    std::u16string_view subkey, value;
  } cases[] = {
      {u"Software\\Example[Version]", 0, u"Software\\Example", u"Version"},
      {u"[Version]", 0, u"", u"Version"},
      {u"Software\\Example[]", 0, u"Software\\Example", u""},
      {u"Software\\Example\\[v]", 0, u"Software\\Example", u"v"},
      {u"Software\\Example", 0, u"Software\\Example", u""},
      {u"a[b[c]]", 0, u"a", u"b[c]"},
      {u"Software\\Example[Version", kErrBadDataItem, u"", u""},
  };
  for (const Case& c : cases) {
    ValueName n;
    int e = split_value_name(c.text, n);
    EXPECT_EQ(e, c.error) << std::string(c.text.begin(), c.text.end());
    // The fields are checked only on success, since the rows give none for a failed split.
    if (e == 0) {
      EXPECT_EQ(n.subkey, c.subkey);
      EXPECT_EQ(n.value, c.value);
    }
  }
  ValueName n;
  // A subkey one unit longer than kMaxSubkey gets its own error, while one of exactly kMaxSubkey
  // units is accepted. This pins the bound as inclusive.
  std::u16string long_key(kMaxSubkey + 1, u'k');
  EXPECT_EQ(split_value_name(long_key + u"[v]", n), kErrSubkeyTooLong);
  EXPECT_EQ(split_value_name(long_key.substr(1) + u"[v]", n), 0);
}

// A view of 0 takes the setting (2 gives the 64-bit bit, 1 or 32 the 32-bit bit) and does not
// count as chosen; 32 or 64 overrides the setting. Remote kind 1 gets no bit, and a 64-bit request
// from a non-64-bit local system gets none unless remote kind is 2. A view of 16 is refused.
TEST(RegistryViews, AccessBitsFollowViewSettingAndRemoteKind) {
  struct Case {
    int view, setting, remote;
    bool local_64;
    int error;
    std::uint32_t access;
    bool explicit_view;
  } cases[] = {
      {0, 2, 0, true, 0, kWow64Key64, false},   {0, 1, 0, true, 0, kWow64Key32, false},
      {0, 32, 0, true, 0, kWow64Key32, false},  {32, 2, 0, true, 0, kWow64Key32, true},
      {64, 32, 0, true, 0, kWow64Key64, true},  {32, 0, 1, true, 0, 0, true},
      {64, 0, 0, false, 0, 0, true},            {64, 0, 2, false, 0, kWow64Key64, true},
      {16, 0, 0, true, kErrInvalidFlags, 0, false},
  };
  for (const Case& c : cases) {
    // Starting access at 99 proves that the call writes 0 for the rows expecting no view bit,
    // rather than leaving the variable untouched.
    std::uint32_t access = 99;
    bool chosen = false;
    EXPECT_EQ(view_access(c.view, c.setting, c.remote, c.local_64, access, chosen), c.error);
    if (!c.error) {
      EXPECT_EQ(access, c.access) << c.view << " " << c.setting << " " << c.remote;
      EXPECT_EQ(chosen, c.explicit_view);
    }
  }
  // Wow6432Node is matched regardless of case, whether as a part inside the path or as the whole
  // text. A shortened spelling is not matched.
  EXPECT_TRUE(names_wow_node(u"Software\\Wow6432Node\\x"));
  EXPECT_TRUE(names_wow_node(u"WOW6432NODE"));
  EXPECT_FALSE(names_wow_node(u"Software\\Wow6432Nod"));
}

// Renders raw value bytes as text, failing the test if value_text refuses them. The hex flag and
// the delimiter are passed straight through.
std::u16string text_of(std::uint32_t type, std::vector<std::uint8_t> bytes, bool hex = false,
                       char16_t delimiter = u'|') {
  std::u16string out;
  EXPECT_TRUE(value_text(type, bytes.data(), bytes.size(), hex, delimiter, out));
  return out;
}

TEST(RegistryValueTexts, EachTypeAsText) {
  // DWORD data is read as four little-endian bytes and shown as unsigned decimal, or as uppercase
  // hex when asked. The big-endian type reads 0,0,1,2 as 0x0102, which is 258.
  EXPECT_EQ(text_of(kDword, {255, 0, 0, 0}), u"255");
  EXPECT_EQ(text_of(kDword, {255, 0, 0, 0}, true), u"FF");
  EXPECT_EQ(text_of(kDword, {0xFF, 0xFF, 0xFF, 0xFF}), u"4294967295");
  EXPECT_EQ(text_of(kDwordBigEndian, {0, 0, 1, 2}), u"258");
  // Binary and QWORD data both show as two-digit uppercase hex bytes separated by spaces, and no
  // bytes give an empty text.
  EXPECT_EQ(text_of(kBinary, {0x01, 0x0A, 0xFF}), u"01 0A FF");
  EXPECT_EQ(text_of(kBinary, {}), u"");
  EXPECT_EQ(text_of(kQword, {1, 2, 3, 4, 5, 6, 7, 8}), u"01 02 03 04 05 06 07 08");
  // String data are UTF-16 units, low byte first. The text stops at a zero unit or at the end of
  // the data.
  EXPECT_EQ(text_of(kSz, {'h', 0, 'i', 0, 0, 0}), u"hi");
  EXPECT_EQ(text_of(kSz, {'h', 0, 'i', 0}), u"hi");  // stored without its zero
  // Multi-string items are joined with the delimiter, which text_of sets to '|' by default. A
  // block holding only the terminator gives empty text.
  EXPECT_EQ(text_of(kMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}), u"a|b");
  EXPECT_EQ(text_of(kMultiSz, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}, false, u','), u"a,b");
  EXPECT_EQ(text_of(kMultiSz, {0, 0}), u"");
  std::u16string out;
  // kNone is refused with false, even when there are no bytes to read.
  EXPECT_FALSE(value_text(kNone, nullptr, 0, false, u'|', out));
}

TEST(RegistryValueTexts, TextsReadAsValues) {
  std::vector<std::uint8_t> bytes;
  // Spaces and tabs separate bytes and may surround them, and each byte must be exactly two hex
  // digits of either case. One digit, four digits run together, a non-hex letter or a comma all
  // fail.
  EXPECT_TRUE(parse_hex_bytes(u" \t01 0a\tFF", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 10, 255}));
  EXPECT_TRUE(parse_hex_bytes(u"", bytes));
  EXPECT_TRUE(bytes.empty());
  for (std::u16string_view bad : {u"1 0A", u"010A", u"0G", u"01 0", u"01,02"})
    EXPECT_FALSE(parse_hex_bytes(bad, bytes)) << std::string(bad.begin(), bad.end());
  std::uint32_t n = 0;
  // Decimal reads the full unsigned 32-bit range, and "ff" passes only with the hex flag. An empty
  // text, one past the maximum, trailing junk or a sign all fail.
  EXPECT_TRUE(parse_dword(u"255", false, n));
  EXPECT_EQ(n, 255u);
  EXPECT_TRUE(parse_dword(u"ff", true, n));
  EXPECT_EQ(n, 255u);
  EXPECT_TRUE(parse_dword(u"4294967295", false, n));
  EXPECT_EQ(n, 0xFFFFFFFFu);
  for (std::u16string_view bad : {u"", u"4294967296", u"ff", u"12x", u"-1"})
    EXPECT_FALSE(parse_dword(bad, false, n));
  // multi_sz splits at the delimiter, ends each item with a zero unit and adds one more zero, so
  // "a|b" becomes five units.
  EXPECT_EQ(multi_sz(u"a|b", u'|'), std::u16string(u"a\0b\0\0", 5));
}

TEST(RegistryKeyTable, NumbersAreCheckedAndNotReusedForAnotherKey) {
  // Handles are stored under numbers that add hands out. find gives back the handle and kind only
  // for a number that is still live.
  RegistryKeyTable t;
  std::int32_t a = t.add(0x1234, 0);
  std::int32_t b = t.add(0x5678, 2);
  ASSERT_GT(a, 0);
  ASSERT_NE(a, b);
  std::uintptr_t h = 0;
  int kind = -1;
  ASSERT_TRUE(t.find(b, h, kind));
  EXPECT_EQ(h, 0x5678u);
  EXPECT_EQ(kind, 2);
  // Numbers never handed out, among them zero, negatives and one far past a, are all rejected by
  // find.
  for (std::int32_t made_up : {0, -1, 12345, a + 1000, -2147483647}) EXPECT_FALSE(t.find(made_up, h, kind));
  EXPECT_TRUE(t.remove(a));
  // A second remove of the same number returns false.
  EXPECT_FALSE(t.remove(a));
  EXPECT_FALSE(t.find(a, h, kind));
  std::int32_t c = t.add(0x9999, 0);  // takes a's slot under a new number
  EXPECT_NE(c, a);
  // Even after its slot is reused, a still finds nothing, so a stale number cannot reach the new
  // key.
  EXPECT_FALSE(t.find(a, h, kind));
  EXPECT_TRUE(t.find(c, h, kind));
  // open_handles lists the two live entries, b and c, and not the one removed.
  EXPECT_EQ(t.open_handles().size(), 2u);
}

}  // namespace
}  // namespace tav::registry
