// Lines of comma-separated values: counting their fields and taking one field's text, with the
// quoting rules shared by the CSV item functions and the CSV array files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Whether `delimiter` may separate CSV fields: exactly one unit, and not a space, a double
// quote, a carriage return or a line feed.
template <class Unit>
bool csv_delimiter_ok(std::basic_string_view<Unit> delimiter) {
  if (delimiter.size() != 1) return false;
  Unit c = delimiter[0];
  return c != ' ' && c != '"' && c != '\r' && c != '\n';
}

// The number of fields of a line (0 for an empty line); false when the line is invalid.
template <class Unit>
bool csv_field_count(std::basic_string_view<Unit> line, Unit delimiter, std::size_t& count);

// Field k (1-based) of a line, read only as far as its end: unquoted, and without the blanks
// around an unquoted field unless `keep_blanks`. An empty text when the line has no field k;
// false when an invalid field is met on the way or the line ends inside quotes.
template <class Unit>
bool csv_field(std::basic_string_view<Unit> line, Unit delimiter, std::size_t k, bool keep_blanks,
               std::basic_string<Unit>& out);

// Every field of a valid line, each as csv_field gives it (a line of 0 fields gives none).
bool csv_split(std::string_view line, char delimiter, bool keep_blanks,
               std::vector<std::string>& fields);

extern template bool csv_field_count(std::string_view, char, std::size_t&);
extern template bool csv_field_count(std::u16string_view, char16_t, std::size_t&);
extern template bool csv_field(std::string_view, char, std::size_t, bool, std::string&);
extern template bool csv_field(std::u16string_view, char16_t, std::size_t, bool, std::u16string&);

}  // namespace tav
