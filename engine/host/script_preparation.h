// Turning a script buffer into runnable text: UTF-16 conversion, line-end normalisation and the
// in-memory scrambling that keeps script text out of memory in the clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/random.h"

namespace tav {

// True when the text starts with a UTF-16 byte-order mark (either byte order).
bool starts_with_utf16_bom(std::string_view bytes);
// Converts UTF-16LE text after its mark to the code page; NUL units at its end are dropped, NUL
// units inside it kept. Fails when the result is empty or,
// with its NUL, longer than `limit` bytes.
bool convert_utf16_script(std::string_view bytes, std::size_t limit, unsigned code_page,
                          std::string& out);

// CR LF becomes space LF, a lone CR becomes LF: every line ends at LF, and a line that ended in
// CR LF keeps one trailing space.
void normalize_line_ends(std::string& text);

// Overwrites text before the memory goes back to the allocator.
void wipe(std::string& text);

// The per-process byte permutation P and its inverse Q.
struct ScrambleTables {
  std::uint8_t p[256];
  std::uint8_t q[256];
};
// Draws a permutation P of the byte values and its inverse Q: for i from 0 to 255, P[i] is the
// value at position (next random number modulo 256 - i) among those not yet used, in
// increasing order.
void draw_permutation(RandomGenerator& random, ScrambleTables& t);
// Draws the tables from `random` on the first call in the process; later calls keep them.
void draw_scramble_tables(RandomGenerator& random);
const ScrambleTables& scramble_tables();

// Byte k becomes P[b] XOR (k AND 0xFF).
void scramble(std::uint8_t* data, std::size_t size);
// Restores byte k of a body scrambled with `key` (0 for the main script).
inline std::uint8_t unscramble_byte(const ScrambleTables& t, std::uint8_t stored, std::size_t k,
                                    std::uint8_t key) {
  return t.q[stored ^ static_cast<std::uint8_t>((key + k) & 0xFF)];
}

}  // namespace tav
