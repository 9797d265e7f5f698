// Numbers as text: the float format controlled by the decimals setting, and integers in any
// base from 2 to 36.
#pragma once

#include <cstdint>
#include <string>

namespace tav {

inline constexpr int kErrFloatNan = 1599;

// The text of a FLOAT under decimals setting `decimals` (-1 automatic, -2 "%g", -3 "%e",
// 0 and above: that many fraction digits). Returns false for a NaN (error 1599 for the caller).
bool format_float(double value, int decimals, std::string& out);

// `value` in `base` (2..36) with digits 0-9A-Z and a leading '-' for negatives. An empty string
// for a base out of range.
std::string integer_to_base(std::int32_t value, int base);

}  // namespace tav
