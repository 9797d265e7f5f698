// The To and By parts of a For line when both are integer literals, so that a Next can step and
// test the counter without reading the line again; and the test that a stepped counter wrapped.
#pragma once

#include <cstdint>
#include <string_view>

namespace tav {

// `to_part` starts at the To keyword. True when it reads "To N" or "To N By M" with N and M
// plain decimal integers (M may have a '-' before it) and nothing after them but blanks or a
// comment; `end` and `step` (1 without By) are then the values the expressions would give.
// Anything else, however valid, is false: such a line is read again on every pass.
bool literal_for_bounds(std::string_view to_part, std::int32_t& end, std::int32_t& step);

// Whether `sum`, the 32-bit result of adding `step` to an integer counter, wrapped around past
// the largest or smallest integer. Such a counter has passed every limit its loop can have, so
// the loop ends there instead of starting a second round from the other end of the range.
bool counter_wrapped(std::int32_t sum, std::int32_t step);

}  // namespace tav
