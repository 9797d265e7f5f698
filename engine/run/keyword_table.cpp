// The generated keyword table, its first-character index, and lookups in it.
#include "engine/run/keyword_table.h"

#include <array>
#include <cstring>

namespace tav {

// Keyword lookups over the generated table of kKeywordCount entries. A per-first-character range
// is built once, on first use. find_keyword binary-searches the range for the word's first byte,
// case-sensitively, so entries must sit together by first character and be ordered by bytes,
// shorter first. match_keyword_prefix lowercases the text and scans the whole range for the
// longest name the text begins with. float_constant indexes a fixed table.
const KeywordEntry kKeywordTable[] = {
#include "keyword_table.inc"
};
// Compilation fails if the included file yields a different number of entries.
static_assert(std::size(kKeywordTable) == kKeywordCount,
              "the keyword table must hold 767 entries");

namespace {


constexpr double kFloatConstants[20] = {
    3.141592653589793, 2.718281828459045, 0.017453292519943, 57.29577951308232,
    6.6256e-34,        6.6252e-27,        32.174,            9.80665,
    1.66043e-27,       6.02252e+23,       1.38054e-23,       8.8541853e-12,
    0.5772156649015339, 96487.0,          1.618033988749895, 6.67e-11,
    299792500.0,       1.256637,          206.265,           186272.0};

// For each 7-bit first character, the first and last position whose name starts with it
// (kKeywordCount in both when none does).
struct FirstCharIndex {
  std::array<int, 128> first;
  std::array<int, 128> last;
};

FirstCharIndex build_index() {
  FirstCharIndex ix;
  ix.first.fill(kKeywordCount);
  ix.last.fill(kKeywordCount);
  for (int i = 0; i < kKeywordCount; ++i) {
    unsigned char c = static_cast<unsigned char>(kKeywordTable[i].record.name[0]);
    // A name whose first byte is 128 or above gets no range, so neither lookup can find it.
    if (c >= 128) continue;
    // Ascending scan: first is set once, last moves on with each later match.
    if (ix.first[c] == kKeywordCount) ix.first[c] = i;
    ix.last[c] = i;
  }
  return ix;
}

const FirstCharIndex& first_char_index() {
  // Built on the first call only; the static's initialization is thread-safe.
  static const FirstCharIndex ix = build_index();
  return ix;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

int find_keyword(std::string_view word) {
  if (word.empty() || static_cast<unsigned char>(word[0]) >= 128) return -1;
  const FirstCharIndex& ix = first_char_index();
  int lo = ix.first[static_cast<unsigned char>(word[0])];
  int hi = ix.last[static_cast<unsigned char>(word[0])];
  if (lo == kKeywordCount) return -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    std::string_view name = keyword_name(mid);
    // Byte order over the shorter length, then the shorter name first.
    int c = std::memcmp(name.data(), word.data(), std::min(name.size(), word.size()));
    // Equal prefixes: "to" against "top" gives -1, so the search moves right.
    if (c == 0) c = name.size() < word.size() ? -1 : name.size() > word.size() ? 1 : 0;
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

int match_keyword_prefix(std::string_view text, std::size_t& length) {
  length = 0;
  if (text.empty() || static_cast<unsigned char>(text[0]) >= 128) return -1;
  const FirstCharIndex& ix = first_char_index();
  int lo = ix.first[static_cast<unsigned char>(lower(text[0]))];
  if (lo == kKeywordCount) return -1;
  int hi = ix.last[static_cast<unsigned char>(lower(text[0]))];
  int best = -1;
  for (int i = lo; i <= hi; ++i) {
    std::string_view name = keyword_name(i);
    // Names no longer than the best match so far are skipped, so the longest match wins.
    if (name.size() <= length || name.size() > text.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < name.size() && match; ++k) match = lower(text[k]) == name[k];
    if (match) {
      best = i;
      length = name.size();
    }
  }
  return best;
}

// Codes of 20 and above read as 0.0.
double float_constant(std::uint32_t code) { return code < 20 ? kFloatConstants[code] : 0.0; }

}  // namespace tav
