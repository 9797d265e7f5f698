// The To and By parts of a For line when each is an integer literal or a variable, so that a Next can step and
// test the counter without reading the line again; and the test that a stepped counter wrapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/run/compiled_lines.h"

namespace tav {

// `to_part` starts at the To keyword. True when it reads "To N" or "To N By M" with N and M
// plain decimal integers (M may have a '-' before it) and nothing after them but blanks or a
// comment; `end` and `step` (1 without By) are then the values the expressions would give.
// Anything else, however valid, is false: such a line is read again on every pass.
bool literal_for_bounds(std::string_view to_part, std::int32_t& end, std::int32_t& step);

// One of the To and By parts when it is an integer literal (`value`) or a lone name: where the
// name starts within the To part and how long it is. Whether the name reads as a variable is
// for the line's tokens to tell.
struct ForBound {
  bool is_name = false;
  std::int32_t value = 0;
  std::size_t name_at = 0;
  std::size_t name_length = 0;
};

// As literal_for_bounds, and either part may also be a lone name (a letter or '_' first, name
// characters after it) where the literal would stand; By's '-' goes only before a literal.
// `step` is 1 without By.
bool simple_for_bounds(std::string_view to_part, ForBound& end, ForBound& step);

// The parts of a counted loop that are variables: read at each step, as the To part reads
// them, while the line's names mean what they meant when its tokens were read.
struct ForBoundNames {
  std::uint32_t generation = 0;
  bool end_is_name = false;
  bool step_is_name = false;
  CompiledName end{};
  CompiledName step{};
};

// Whether `sum`, the 32-bit result of adding `step` to an integer counter, wrapped around past
// the largest or smallest integer. Such a counter has passed every limit its loop can have, so
// the loop ends there instead of starting a second round from the other end of the range.
inline bool counter_wrapped(std::int32_t sum, std::int32_t step) {
  // The counter the sum came from is recovered modulo 2^32, then added again without wrapping.
  auto counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) -
                                           static_cast<std::uint32_t>(step));
  return static_cast<std::int64_t>(counter) + step != sum;
}

}  // namespace tav
