// The To and By parts of a For line read as integer literals, and the wrap test of a stepped
// counter.
#include "engine/run/for_bounds.h"

#include "engine/run/script_text.h"

namespace tav {
namespace {

constexpr std::size_t kMaxLiteralDigits = 9;  // fits 32 bits, so the tokenizer reads an INT

void skip_blanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && is_blank(s[i])) ++i;
}

bool at_line_end(std::string_view s, std::size_t i) { return i == s.size() || s[i] == ';'; }

// A keyword of letters, in any case, followed by a blank.
bool word(std::string_view s, std::size_t& i, std::string_view lower) {
  if (s.size() - i <= lower.size()) return false;
  for (std::size_t k = 0; k < lower.size(); ++k)
    if ((s[i + k] | 0x20) != lower[k]) return false;
  if (!is_blank(s[i + lower.size()])) return false;
  i += lower.size();
  return true;
}

// Decimal digits without a leading zero (or a lone 0), ended by a blank, a comment or the end.
bool literal(std::string_view s, std::size_t& i, std::int32_t& value) {
  std::size_t start = i;
  std::int32_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (i - start == kMaxLiteralDigits) return false;
    v = v * 10 + (s[i++] - '0');
  }
  std::size_t digits = i - start;
  if (digits == 0 || (digits > 1 && s[start] == '0')) return false;
  if (!at_line_end(s, i) && !is_blank(s[i])) return false;
  value = v;
  return true;
}

}  // namespace

bool literal_for_bounds(std::string_view to_part, std::int32_t& end, std::int32_t& step) {
  std::size_t i = 0;
  skip_blanks(to_part, i);
  if (!word(to_part, i, "to")) return false;
  skip_blanks(to_part, i);
  std::int32_t e = 0, s = 1;
  if (!literal(to_part, i, e)) return false;
  skip_blanks(to_part, i);
  if (!at_line_end(to_part, i)) {
    if (!word(to_part, i, "by")) return false;
    skip_blanks(to_part, i);
    bool negative = i < to_part.size() && to_part[i] == '-';
    if (negative) ++i;
    if (!literal(to_part, i, s)) return false;
    if (negative) s = -s;
    skip_blanks(to_part, i);
    if (!at_line_end(to_part, i)) return false;
  }
  end = e;
  step = s;
  return true;
}

bool counter_wrapped(std::int32_t sum, std::int32_t step) {
  // The counter the sum came from is recovered modulo 2^32, then added again without wrapping.
  auto counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) -
                                           static_cast<std::uint32_t>(step));
  return static_cast<std::int64_t>(counter) + step != sum;
}

}  // namespace tav
