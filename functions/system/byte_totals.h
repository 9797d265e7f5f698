// Byte totals as DirSize, DiskFree and DiskSize return them: a decimal STRING of the exact
// 64-bit sum when asked, otherwise the floating sum as an INT while it fits, else a FLOAT.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/calls/builtins.h"

namespace tav {

struct ByteTotal {
  std::uint64_t whole = 0;
  double sum = 0;
  void add(std::uint64_t bytes) {
    whole += bytes;
    sum += static_cast<double>(bytes);
  }
};

inline void return_byte_total(InterpreterState& st, CallContext& call, const ByteTotal& total,
                              std::int32_t format) {
  constexpr double kLargestIntResult = 2147483645.0;
  if (format == 1) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(total.whole));
    return_text(st, call, digits);
  } else if (total.sum <= kLargestIntResult) {
    return_int(call, static_cast<std::int32_t>(total.sum));
  } else {
    return_float(call, total.sum);
  }
}

}  // namespace tav
