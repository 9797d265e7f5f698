// CSV lines: the quoting rules, and the functions ItemCountCsv and ItemExtractCsv.
#include "functions/data/csv_fields.h"

#include <cstdint>
#include <utility>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/item_lists.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

// The count and extract functions each raise their own code for an invalid line and for an invalid
// delimiter, so the caller can tell which function failed and why.
constexpr int kErrCountInvalidLine = 1706;
constexpr int kErrExtractInvalidLine = 1707;
constexpr int kErrCountInvalidDelimiter = 1712;
constexpr int kErrExtractInvalidDelimiter = 1713;

// Blanks are spaces and tabs, except that a tab delimiter is no blank.
template <class Unit>
bool is_blank(Unit c, Unit delimiter) {
  // With a tab delimiter, tabs separate fields and are kept out of trimming; with any other
  // delimiter, tabs around an unquoted field are trimmed like spaces.
  return c == ' ' || (c == '\t' && delimiter != '\t');
}

// The reading state of one field; `step` takes one character outside the field's end.
template <class Unit>
struct FieldReader {
  Unit delimiter;
  bool in_quotes = false;
  // Set once a field's quoted part has ended; after that, only blanks may come before the
  // delimiter.
  bool quote_closed = false;
  // Set by a non-blank outside quotes; a quote after such text makes the line invalid, as in a"b".
  bool unquoted_text = false;

  // in_quotes is left alone: a delimiter only ends a field when it is met outside quotes.
  void next_field() {
    quote_closed = false;
    unquoted_text = false;
  }
};

}  // namespace

// Validates the whole line while counting. For example, a,"b,c" gives 2 because the comma inside
// quotes is skipped. "x"y and a"b" are both invalid.
template <class Unit>
bool csv_field_count(std::basic_string_view<Unit> line, Unit delimiter, std::size_t& count) {
  count = 0;
  // A line of blanks only is not empty, so it counts as one field.
  if (line.empty()) return true;
  FieldReader<Unit> r{delimiter};
  std::size_t fields = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    Unit c = line[i];
    if (r.in_quotes) {
      if (c != '"') continue;
      // A doubled quote inside quotes is an escaped quote. The second one is skipped so that it
      // neither closes nor reopens the quote.
      if (i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
      } else {
        r.in_quotes = false;
        r.quote_closed = true;
      }
    } else if (c == delimiter) {
      ++fields;
      r.next_field();
    } else if (c == '"') {
      if (r.unquoted_text) return false;
      r.in_quotes = true;
    } else if (!is_blank(c, delimiter)) {
      if (r.quote_closed) return false;
      r.unquoted_text = true;
    }
  }
  // An unclosed quote makes the line invalid, and count stays 0.
  if (r.in_quotes) return false;
  count = fields;
  return true;
}

template <class Unit>
bool csv_field(std::basic_string_view<Unit> line, Unit delimiter, std::size_t k, bool keep_blanks,
               std::basic_string<Unit>& out) {
  out.clear();
  if (k < 1) return true;
  FieldReader<Unit> r{delimiter};
  std::size_t field = 1;
  bool quoted = false;  // the wanted field had a quoted part
  for (std::size_t i = 0; i < line.size(); ++i) {
    Unit c = line[i];
    // This is decided before a delimiter moves `field` on, so the delimiter that ends field k is
    // seen as part of it.
    const bool wanted = field == k;
    if (r.in_quotes) {
      if (c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"') {
          ++i;
        } else {
          r.in_quotes = false;
          r.quote_closed = true;
          continue;
        }
      }
      if (wanted) out += c;
    } else if (c == delimiter) {
      // Reading stops at the end of field k, so invalid text in later fields is never checked.
      if (wanted) break;
      ++field;
      r.next_field();
    } else if (c == '"') {
      if (r.unquoted_text) return false;
      r.in_quotes = true;
      if (wanted) {
        // Drops the blanks that came before the opening quote.
        out.clear();
        quoted = true;
      }
    } else if (!is_blank(c, delimiter)) {
      if (r.quote_closed) return false;
      r.unquoted_text = true;
      if (wanted) out += c;
    } else if (wanted && !r.quote_closed) {
      out += c;
    }
  }
  if (r.in_quotes) return false;
  // A line with fewer than k fields is not an error: "a,b" with k = 3 gives an empty text.
  if (field < k) {
    out.clear();
    return true;
  }
  // A quoted field is returned exactly as written between its quotes. Only an unquoted field is
  // trimmed, so " a b " becomes "a b".
  if (quoted || keep_blanks) return true;
  std::size_t first = 0, end = out.size();
  while (first < end && is_blank(out[first], delimiter)) ++first;
  while (end > first && is_blank(out[end - 1], delimiter)) --end;
  out = out.substr(first, end - first);
  return true;
}

bool csv_split(std::string_view line, char delimiter, bool keep_blanks,
               std::vector<std::string>& fields) {
  fields.clear();
  std::size_t count = 0;
  // Validating first guarantees balanced quotes, so the simple toggle below finds the same field
  // ends. A doubled quote toggles twice and leaves the state unchanged.
  if (!csv_field_count(line, delimiter, count)) return false;
  // Each field ends at a delimiter outside quotes: cut there and read the field by itself.
  std::size_t from = 0;
  bool in_quotes = false;
  // The loop runs to line.size() so that the last field is cut at the end of the line.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') in_quotes = !in_quotes;
    if (i < line.size() && (in_quotes || line[i] != delimiter)) continue;
    // An empty line has 0 fields and gives no fields.
    if (count == 0) break;
    std::string field;
    // Each piece is read as field 1 of itself. For example, a,"b,c" is cut into a and "b,c", which
    // give a and b,c.
    if (!csv_field(line.substr(from, i - from), delimiter, 1, keep_blanks, field)) return false;
    fields.push_back(std::move(field));
    from = i + 1;
  }
  return true;
}

template bool csv_field_count(std::string_view, char, std::size_t&);
template bool csv_field_count(std::u16string_view, char16_t, std::size_t&);
template bool csv_field(std::string_view, char, std::size_t, bool, std::string&);
template bool csv_field(std::u16string_view, char16_t, std::size_t, bool, std::u16string&);

namespace {

// The optional delimiter argument; the comma when omitted.
template <class Unit>
bool csv_delimiter_arg(InterpreterState& st, CallContext& call, int k, int error, Unit& delimiter) {
  delimiter = ',';
  // An argument count below k means the delimiter was omitted.
  if (call.argc < k) return true;
  std::basic_string_view<Unit> arg = text_arg<Unit>(st, call, k);
  if (!csv_delimiter_ok(arg)) {
    set_error(st, error);
    return false;
  }
  // csv_delimiter_ok has confirmed exactly one unit, so arg[0] is the whole delimiter.
  delimiter = arg[0];
  return true;
}

template <class Unit>
void count_csv(InterpreterState& st, CallContext& call) {
  Unit delimiter;
  // The delimiter is checked before the line, so a bad delimiter is reported even if the line is
  // also bad.
  if (!csv_delimiter_arg(st, call, 3, kErrCountInvalidDelimiter, delimiter)) return;
  std::size_t count = 0;
  if (!csv_field_count(text_arg<Unit>(st, call, 1), delimiter, count))
    return set_error(st, kErrCountInvalidLine);
  return_int(call, static_cast<std::int32_t>(count));
}

template <class Unit>
void extract_csv(InterpreterState& st, CallContext& call) {
  Unit delimiter;
  if (!csv_delimiter_arg(st, call, 4, kErrExtractInvalidDelimiter, delimiter)) return;
  std::basic_string_view<Unit> line = text_arg<Unit>(st, call, 2);
  // Field number -1 selects the last field, found by counting first; that count reports a bad line
  // with the count function's code.
  std::int64_t k = call.args[1].integer;
  if (k == -1) {
    std::size_t count = 0;
    if (!csv_field_count(line, delimiter, count)) return set_error(st, kErrCountInvalidLine);
    k = static_cast<std::int64_t>(count);
  }
  std::basic_string<Unit> field;
  // Bit 0 of the fourth argument keeps blanks. A k below 1, including 0 from an empty line,
  // returns an empty text without reading the line.
  if (k >= 1 && !csv_field(line, delimiter, static_cast<std::size_t>(k),
                           (call.args[3].integer & 1) != 0, field))
    return set_error(st, kErrExtractInvalidLine);
  return_in_form(st, call, std::basic_string_view<Unit>(field));
}

}  // namespace

void item_count_csv(InterpreterState& st, CallContext& call) {
  by_form<count_csv<char>, count_csv<char16_t>>(st, call);
}

void item_extract_csv(InterpreterState& st, CallContext& call) {
  try {
    by_form<extract_csv<char>, extract_csv<char16_t>>(st, call);
  } catch (const std::bad_alloc&) {
    set_error(st, kErrOutOfStrings);
  }
}

}  // namespace tav
