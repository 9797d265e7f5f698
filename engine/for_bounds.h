// The To and By parts of a For line when both are integer literals, so that a Next can step and
// test the counter without reading the line again.
#pragma once

#include <cstdint>
#include <string_view>

namespace tav {

// `to_part` starts at the To keyword. True when it reads "To N" or "To N By M" with N and M
// plain decimal integers (M may have a '-' before it) and nothing after them but blanks or a
// comment; `end` and `step` (1 without By) are then the values the expressions would give.
// Anything else, however valid, is false: such a line is read again on every pass.
bool literal_for_bounds(std::string_view to_part, std::int32_t& end, std::int32_t& step);

}  // namespace tav
