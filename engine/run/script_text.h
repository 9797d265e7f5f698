// Small helpers for reading script text: blanks, case-insensitive prefixes, ASCII lower case.
#pragma once

#include <string>
#include <string_view>

namespace tav {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether nothing but blanks and a comment follows `at` in `raw`, as the rest of a line that is
// read as empty.
inline bool blank_from(std::string_view raw, std::size_t at) {
  while (at < raw.size() && is_blank(raw[at])) ++at;
  return at >= raw.size() || raw[at] == ';';
}

// `prefix` must be lower case.
inline bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

inline std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace tav
