// The To and By parts of a For line read as integer literals, and the wrap test of a stepped
// counter.
#include "engine/run/for_bounds.h"

#include "engine/run/script_text.h"
#include "engine/values/value.h"

namespace tav {
namespace {

constexpr std::size_t kMaxLiteralDigits = 9;  // fits 32 bits, so the tokenizer reads an INT

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

// A name where a literal may stand: ended, like a literal, by a blank, a comment or the end.
bool name(std::string_view s, std::size_t& i, ForBound& out) {
  std::size_t start = i;
  if (i >= s.size() || !(is_ascii_letter(s[i]) || s[i] == '_')) return false;
  while (i < s.size() && (is_ascii_letter(s[i]) || s[i] == '_' || s[i] == '@' ||
                          (s[i] >= '0' && s[i] <= '9')))
    ++i;
  if (i - start > static_cast<std::size_t>(kMaxNameLength) || (!at_line_end(s, i) && !is_blank(s[i]))) return false;
  out.is_name = true;
  out.name_at = start;
  out.name_length = i - start;
  return true;
}

bool bound(std::string_view s, std::size_t& i, ForBound& out, bool signed_literal) {
  out = ForBound{};
  bool negative = signed_literal && i < s.size() && s[i] == '-';
  if (negative) {
    ++i;
  } else if (name(s, i, out)) {
    return true;
  }
  if (!literal(s, i, out.value)) return false;
  if (negative) out.value = -out.value;
  return true;
}

}  // namespace

bool simple_for_bounds(std::string_view to_part, ForBound& end, ForBound& step) {
  std::size_t i = 0;
  skip_blanks(to_part, i);
  if (!word(to_part, i, "to")) return false;
  skip_blanks(to_part, i);
  ForBound e, s;
  s.value = 1;
  if (!bound(to_part, i, e, false)) return false;
  skip_blanks(to_part, i);
  if (!at_line_end(to_part, i)) {
    if (!word(to_part, i, "by")) return false;
    skip_blanks(to_part, i);
    if (!bound(to_part, i, s, true)) return false;
    skip_blanks(to_part, i);
    if (!at_line_end(to_part, i)) return false;
  }
  end = e;
  step = s;
  return true;
}

bool literal_for_bounds(std::string_view to_part, std::int32_t& end, std::int32_t& step) {
  ForBound e, s;
  if (!simple_for_bounds(to_part, e, s) || e.is_name || s.is_name) return false;
  end = e.value;
  step = s.value;
  return true;
}

}  // namespace tav
