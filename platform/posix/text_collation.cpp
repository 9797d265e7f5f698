// Locale-style string comparison without Windows, after the system's word sort: symbols before
// digits before letters, letters compared without case and accents first, then by accent, then
// lower case before upper case (a tier the case-insensitive comparison skips); hyphens and
// apostrophes only break ties.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_codepage.h"
#include "platform/text_services.h"

namespace tav::platform {
namespace {

struct Key {
  int group;          // 0 symbol, 1 digit, 2 letter
  char32_t base;      // the character without case and accent
  char32_t accented;  // without case only
  int upper;          // 1 for an upper-case letter
};

// Latin-1 letters folded to their base letter (lower case); 0 for non-letters.
char32_t latin_base(char32_t c) {
  static const char* kBase =
      // 0xC0..0xFF
      "aaaaaaaceeeeiiii"
      "dnooooo\0ouuuuyts"
      "aaaaaaaceeeeiiii"
      "dnooooo\0ouuuuyty";
  if (c >= 'a' && c <= 'z') return c;
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xFF) return static_cast<unsigned char>(kBase[c - 0xC0]);
  switch (c) {
    case 0x160:
    case 0x161:
      return 's';
    case 0x17D:
    case 0x17E:
      return 'z';
    case 0x152:
    case 0x153:
      return 'o';
    case 0x178:
      return 'y';
    case 0x192:
      return 'f';
    default:
      return 0;
  }
}

bool is_upper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x160 ||
         c == 0x17D || c == 0x152 || c == 0x178;
}

char32_t lower_of(char32_t c) {
  if (c > 0xFFFF) return c;
  char16_t unit = static_cast<char16_t>(c);
  lower_case(&unit, 1);
  return unit;
}

bool ignorable(char32_t c) {
  return c == '-' || c == '\'';
}

Key key_of(char32_t c) {
  if (c >= '0' && c <= '9') return {1, c, c, 0};
  if (char32_t b = latin_base(c)) return {2, b, lower_of(c), is_upper(c) ? 1 : 0};
  if (c > 0x17F && c != 0xFFFD) {  // other scripts: by the code of the lower-case form
    char32_t lower = lower_of(c);
    return {2, lower, lower, lower != c ? 1 : 0};
  }
  return {0, c, c, 0};
}

int compare_units(std::u32string a, std::u32string b, bool ignore_case) {
  std::vector<Key> ka, kb;
  for (char32_t c : a)
    if (!ignorable(c)) ka.push_back(key_of(c));
  for (char32_t c : b)
    if (!ignorable(c)) kb.push_back(key_of(c));
  std::size_t n = std::min(ka.size(), kb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ka[i].group != kb[i].group) return ka[i].group < kb[i].group ? -1 : 1;
    if (ka[i].base != kb[i].base) return ka[i].base < kb[i].base ? -1 : 1;
  }
  if (ka.size() != kb.size()) return ka.size() < kb.size() ? -1 : 1;
  for (std::size_t i = 0; i < n; ++i)
    if (ka[i].accented != kb[i].accented) return ka[i].accented < kb[i].accented ? -1 : 1;
  if (ignore_case) {
    for (char32_t& c : a) c = lower_of(c);
    for (char32_t& c : b) c = lower_of(c);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (ka[i].upper != kb[i].upper) return ka[i].upper < kb[i].upper ? -1 : 1;
  }
  if (a == b) return 0;
  // Otherwise equal, a text with hyphens or apostrophes sorts after the one without them.
  std::size_t ignorables_a = a.size() - ka.size(), ignorables_b = b.size() - kb.size();
  if ((ignorables_a == 0) != (ignorables_b == 0)) return ignorables_a ? 1 : -1;
  return a < b ? -1 : 1;
}

// The first tier alone: group and base letter of the characters that count, then length. Most
// pairs of different texts are told apart here, without building the keys of the later tiers;
// 0 means only the full comparison can decide. `key` gives a character's Key, `skip` whether
// it is ignorable.
template <class Char, class KeyOf, class Skip>
int first_tier(const Char* a, std::size_t na, const Char* b, std::size_t nb, KeyOf key, Skip skip) {
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < na && skip(a[i])) ++i;
    while (j < nb && skip(b[j])) ++j;
    if (i == na || j == nb) return (i == na) == (j == nb) ? 0 : (i == na ? -1 : 1);
    const Key ka = key(a[i]);
    const Key kb = key(b[j]);
    if (ka.group != kb.group) return ka.group < kb.group ? -1 : 1;
    if (ka.base != kb.base) return ka.base < kb.base ? -1 : 1;
    ++i;
    ++j;
  }
}

// The UTF-16 unit, the Key and whether it is ignorable, of every ANSI byte: ANSI texts are
// compared without converting them whole.
struct AnsiTable {
  char16_t unit[256];
  Key key[256];
  bool skip[256];
  unsigned char rank[256];  // the first-tier order of the byte's key, from 1; 0 when ignorable
};

const AnsiTable& ansi_table() {
  static const AnsiTable table = [] {
    AnsiTable t{};
    for (int b = 0; b < 256; ++b) {
      std::u16string one;
      char c = static_cast<char>(b);
      t.unit[b] = ansi_to_utf16(std::string_view(&c, 1), kCodePageAnsi, one) && one.size() == 1
                      ? one[0]
                      : u'?';
      t.key[b] = key_of(t.unit[b]);
      t.skip[b] = ignorable(t.unit[b]);
    }
    // Bytes whose keys tie in the first tier share a rank, so comparing ranks is that tier.
    auto before = [](const Key& a, const Key& b) {
      return a.group != b.group ? a.group < b.group : a.base < b.base;
    };
    std::vector<Key> distinct;
    for (int b = 0; b < 256; ++b)
      if (!t.skip[b]) distinct.push_back(t.key[b]);
    std::sort(distinct.begin(), distinct.end(), before);
    distinct.erase(
        std::unique(distinct.begin(), distinct.end(),
                    [&](const Key& a, const Key& b) { return !before(a, b) && !before(b, a); }),
        distinct.end());
    for (int b = 0; b < 256; ++b) {
      if (t.skip[b]) continue;
      auto at = std::lower_bound(distinct.begin(), distinct.end(), t.key[b], before);
      t.rank[b] = static_cast<unsigned char>(at - distinct.begin() + 1);
    }
    return t;
  }();
  return table;
}

int compare_ansi(std::string_view a, std::string_view b, bool ignore_case) {
  const AnsiTable& t = ansi_table();
  auto key = [&t](char c) { return t.key[static_cast<unsigned char>(c)]; };
  auto skip = [&t](char c) { return t.skip[static_cast<unsigned char>(c)]; };
  if (int r = first_tier(a.data(), a.size(), b.data(), b.size(), key, skip)) return r;
  std::u32string ua, ub;
  for (char c : a) ua.push_back(t.unit[static_cast<unsigned char>(c)]);
  for (char c : b) ub.push_back(t.unit[static_cast<unsigned char>(c)]);
  return compare_units(ua, ub, ignore_case);
}

int compare_utf16(std::u16string_view a, std::u16string_view b, bool ignore_case) {
  auto key = [](char16_t c) { return key_of(c); };
  auto skip = [](char16_t c) { return ignorable(c); };
  if (int r = first_tier(a.data(), a.size(), b.data(), b.size(), key, skip)) return r;
  std::u32string ua(a.begin(), a.end()), ub(b.begin(), b.end());
  return compare_units(ua, ub, ignore_case);
}

}  // namespace

bool ansi_sort_key(std::string_view text, std::string& key) {
  const AnsiTable& t = ansi_table();
  key.clear();
  for (char c : text)
    if (unsigned char r = t.rank[static_cast<unsigned char>(c)]) key += static_cast<char>(r);
  return true;
}

int compare_text_ansi(std::string_view a, std::string_view b) {
  return compare_ansi(a, b, false);
}

int compare_text_utf16(std::u16string_view a, std::u16string_view b) {
  return compare_utf16(a, b, false);
}

int compare_text_ansi_nocase(std::string_view a, std::string_view b) {
  return compare_ansi(a, b, true);
}

int compare_text_utf16_nocase(std::u16string_view a, std::u16string_view b) {
  return compare_utf16(a, b, true);
}

bool compare_text_logical(std::u16string_view a, std::u16string_view b, int& order) {
  auto digit = [](char16_t c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Leading zeros do not count: the longer remaining run is the larger number.
      std::size_t zi = i, zj = j;
      while (zi + 1 < ei && a[zi] == '0') ++zi;
      while (zj + 1 < ej && b[zj] == '0') ++zj;
      std::u16string_view na = a.substr(zi, ei - zi), nb = b.substr(zj, ej - zj);
      if (na.size() != nb.size()) {
        order = na.size() < nb.size() ? -1 : 1;
        return true;
      }
      if (int c = na.compare(nb)) {
        order = c < 0 ? -1 : 1;
        return true;
      }
      i = ei;
      j = ej;
      continue;
    }
    char16_t ca = a[i], cb = b[j];
    lower_case(&ca, 1);
    lower_case(&cb, 1);
    if (ca != cb) {
      order = ca < cb ? -1 : 1;
      return true;
    }
    ++i;
    ++j;
  }
  order = (a.size() - i) == (b.size() - j) ? 0 : (a.size() - i) < (b.size() - j) ? -1 : 1;
  return true;
}

}  // namespace tav::platform
