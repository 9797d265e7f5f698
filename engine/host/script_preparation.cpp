// UTF-16 conversion, line-end normalisation and scrambling of script text.
#include "engine/host/script_preparation.h"

#include <cstring>

#include "platform/text_codepage.h"

namespace tav {
namespace {

ScrambleTables g_tables;
bool g_tables_drawn = false;  // set once; type-1 initialisation is serialised

}  // namespace

bool starts_with_utf16_bom(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  unsigned mark = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
  return mark == 0xFEFF || mark == 0xFFFE;
}

bool convert_utf16_script(std::string_view bytes, std::size_t limit, unsigned code_page,
                          std::string& out) {
  // Read as little-endian units whichever mark is present. NUL units at the end terminate the
  // text; one inside it stays, to end its line as a NUL byte does.
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  while (!units.empty() && units.back() == 0) units.pop_back();
  if (units.empty()) return false;
  if (!platform::utf16_to_ansi(units, code_page, out)) return false;
  if (out.empty() || out.size() + 1 > limit) return false;
  return true;
}

void normalize_line_ends(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    text[i] = (i + 1 < text.size() && text[i + 1] == '\n') ? ' ' : '\n';
  }
}

void wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

void draw_permutation(RandomGenerator& random, ScrambleTables& t) {
  // The values not yet used, in increasing order: the one at position `pick` is read at once
  // and taken out by moving the rest down.
  std::uint8_t unused[256];
  for (int v = 0; v < 256; ++v) unused[v] = static_cast<std::uint8_t>(v);
  for (int i = 0; i < 256; ++i) {
    const int left = 256 - i;
    const int pick = random.next() % left;
    const std::uint8_t value = unused[pick];
    std::memmove(unused + pick, unused + pick + 1, static_cast<std::size_t>(left - pick - 1));
    t.p[i] = value;
    t.q[value] = static_cast<std::uint8_t>(i);
  }
}

void draw_scramble_tables(RandomGenerator& random) {
  if (g_tables_drawn) return;
  g_tables_drawn = true;
  draw_permutation(random, g_tables);
}

const ScrambleTables& scramble_tables() {
  // Hosts draw the tables at the first instance; anything running earlier still gets a
  // permutation rather than all zeros.
  RandomGenerator fallback;
  draw_scramble_tables(fallback);
  return g_tables;
}

void scramble(std::uint8_t* data, std::size_t size) {
  const ScrambleTables& t = scramble_tables();
  for (std::size_t k = 0; k < size; ++k)
    data[k] = t.p[data[k]] ^ static_cast<std::uint8_t>(k & 0xFF);
}

}  // namespace tav
