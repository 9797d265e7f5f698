// Arrays searched and sorted: ArrayLocate, ArraySearch and ArraySort, comparing elements the way
// the script's operators do, as Unicode text by logical order, or code unit by code unit.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/run/keyword_table.h"
#include "engine/values/string_heap.h"
#include "functions/data/array_family.h"
#include "functions/data/stable_sort.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kErrNotSupported = 1193;
constexpr int kErrSortColumn = 1830;
constexpr int kErrSortRange = 1831;
constexpr int kErrSortOption = 1832;
constexpr int kErrSearchColumn = 1834;
constexpr int kErrSearchRange = 1835;
constexpr int kErrSearchOption = 1836;

constexpr std::int32_t kSearchBinary = 1;
constexpr std::int32_t kSearchIgnoreCase = 2;
constexpr std::int32_t kSearchLogical = 4;
constexpr std::int32_t kSearchCodeUnits = 8;
constexpr std::int32_t kSortLogical = 4;
constexpr std::int32_t kSortCodeUnits = 8;
constexpr std::int32_t kSortDescending = 16;

enum class Order { kOperators, kLogical, kCodeUnits };

bool is_text_only(const Value& v) {
  return (v.kind & (kind::kString | kind::kUnicode)) && !(v.kind & (kind::kInt | kind::kFloat));
}

bool reads_as_number(InterpreterState& st, const Value& v) {
  std::string text;
  if (!value_as_text(st, v, text)) return false;
  std::int32_t i;
  double d;
  bool overflow = false;
  return parse_integer_text(text, i) || parse_float_text(text, d, overflow);
}

bool utf16_of(InterpreterState& st, const Value& v, std::u16string& out) {
  if ((v.kind & kind::kUnicode) && !(v.kind & kind::kString)) {
    out.assign(heap_wtext(st, v.wtext));
    return true;
  }
  std::string ansi;
  if (!value_as_text(st, v, ansi)) {
    set_error(st, kErrToString);
    return false;
  }
  return platform::ansi_to_utf16(ansi, st.code_page, out);
}

// Compares two values by one of the orders; every failure is a numbered error.
class Comparer {
 public:
  Comparer(InterpreterState& st, Order order, bool ignore_case)
      : st_(st), order_(order), ignore_case_(ignore_case) {}

  // Whether the relation `op` (a comparison operator) holds between a and b.
  bool holds(int op, const Value& a, const Value& b, bool& result) {
    int sign = 0;
    if (order_ == Order::kOperators && !caseless_texts(a, b)) {
      Value r = empty_value();
      if (!apply_binary(st_, op, a, b, r)) return false;
      result = r.integer != 0;
      free_value(st_, r);
      return true;
    }
    if (!compare(a, b, sign)) return false;
    result = op == kw::kLess ? sign < 0 : op == kw::kGreater ? sign > 0 : sign == 0;
    return true;
  }

 private:
  bool caseless_texts(const Value& a, const Value& b) {
    return ignore_case_ && is_text_only(a) && is_text_only(b) && !reads_as_number(st_, a) &&
           !reads_as_number(st_, b);
  }

  bool compare(const Value& a, const Value& b, int& sign) {
    std::u16string ta, tb;
    if (!utf16_of(st_, a, ta) || !utf16_of(st_, b, tb)) return false;
    if (order_ == Order::kCodeUnits) {
      sign = ta.compare(tb);
    } else if (order_ == Order::kLogical) {
      if (!platform::compare_text_logical(ta, tb, sign)) {
        set_error(st_, kErrNotSupported);
        return false;
      }
    } else {
      sign = platform::compare_text_utf16_nocase(ta, tb);
    }
    return true;
  }

  InterpreterState& st_;
  Order order_;
  bool ignore_case_;
};

// Rows (first subscript) and columns of a one- or two-dimensional array.
std::uint32_t columns_of(const ArrayArg& a) {
  return a.dimensions() == 2 ? a.size(1) : 1;
}

// start < 0 is the first row, end < 0 the last; false when the range is not within the rows.
bool row_range(std::int32_t start, std::int32_t end, std::uint32_t rows, std::uint32_t& first,
               std::uint32_t& last) {
  std::int64_t s = start < 0 ? 0 : start;
  std::int64_t e = end < 0 ? std::int64_t{rows} - 1 : end;
  if (s >= rows || e >= rows || e < s) return false;
  first = static_cast<std::uint32_t>(s);
  last = static_cast<std::uint32_t>(e);
  return true;
}

std::int32_t optional_arg(const CallContext& call, int k, std::int32_t fallback) {
  return call.argc >= k ? call.args[k].integer : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArrayLocate

void array_locate(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a) return;
  if (a.dimensions() == 0) return set_error(st, kErrArrayEmpty);
  const int given = call.argc - 2;
  if (given > a.dimensions()) return set_error(st, kErrBadDimensionCount);
  const Value& wanted = call.args[2];
  if (wanted.kind & kind::kArray) return set_error(st, kErrArrayNeedsDimensions);
  const int dims = a.dimensions();
  std::int64_t subs[kMaxDimensions] = {};
  for (int d = 0; d < given; ++d) subs[d] = call.args[d + 3].integer;
  bool inside = true, one_past = true;
  for (int d = 0; d < dims; ++d) {
    if (subs[d] < 0 || subs[d] >= a.size(d)) inside = false;
    const std::int64_t allowed = d + 1 < dims ? std::int64_t{a.size(d)} - 1 : a.size(d);
    if (subs[d] != allowed) one_past = false;
  }
  if (!inside && !one_past) return set_error(st, kErrArrayBounds);
  std::uint64_t start = 0;
  for (int d = 0; d < dims; ++d) start = start * a.size(d) + static_cast<std::uint64_t>(subs[d]);
  if (!inside) start = a.count();
  Comparer comparer(st, Order::kOperators, false);
  std::int64_t found = -1;
  for (std::uint64_t p = start; p < a.count() && found < 0; ++p) {
    const ArrayElement& e = a.elements()[p];
    if (e.kind == 0) continue;
    bool equal = false;
    if (!comparer.holds(kw::kEqual, element_view(e), wanted, equal)) return;
    if (equal) found = static_cast<std::int64_t>(p);
  }
  std::uint32_t where[kMaxDimensions] = {};
  if (found >= 0) position_subscripts(a.header(), static_cast<std::uint32_t>(found), where);
  std::uint32_t size = static_cast<std::uint32_t>(dims);
  Value result = empty_value();
  if (CreateMyArray(st, result, &size, 1, 0) < 0) return;
  {
    ArrayView view(result.text);
    for (int d = 0; d < dims; ++d) {
      view.elements()[d].kind = kind::kInt;
      view.elements()[d].integer = found < 0 ? -1 : static_cast<std::int32_t>(where[d]);
    }
  }
  call.result = result;
}

// ---------------------------------------------------------------------------------------------
// ArraySearch

namespace {

bool search_options(std::int32_t options, Order& order) {
  constexpr std::int32_t known =
      kSearchBinary | kSearchIgnoreCase | kSearchLogical | kSearchCodeUnits;
  if (options & ~known) return false;
  if ((options & kSearchBinary) && (options & (kSearchLogical | kSearchCodeUnits))) return false;
  if ((options & kSearchIgnoreCase) && (options & kSearchCodeUnits)) return false;
  if ((options & kSearchLogical) && (options & kSearchCodeUnits)) return false;
  order = options & kSearchLogical     ? Order::kLogical
          : options & kSearchCodeUnits ? Order::kCodeUnits
                                       : Order::kOperators;
  return true;
}

}  // namespace

void array_search(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a || !dimensions_within(st, a, 2)) return;
  const Value& wanted = call.args[2];
  if (wanted.kind & kind::kArray) return set_error(st, kErrArrayNeedsDimensions);
  const std::int32_t options = optional_arg(call, 3, 0);
  Order order;
  if (!search_options(options, order)) return set_error(st, kErrSearchOption);
  std::int32_t column = optional_arg(call, 4, -1);
  if (column < 0) column = 0;
  const std::uint32_t columns = columns_of(a);
  if (static_cast<std::uint32_t>(column) >= columns) return set_error(st, kErrSearchColumn);
  std::uint32_t first = 0, last = 0;
  if (!row_range(optional_arg(call, 5, -1), optional_arg(call, 6, -1), a.size(0), first, last))
    return set_error(st, kErrSearchRange);
  Comparer comparer(st, order, (options & kSearchIgnoreCase) != 0);
  auto element = [&](std::uint32_t row) -> const ArrayElement& {
    return a.elements()[std::uint64_t{row} * columns + static_cast<std::uint32_t>(column)];
  };
  const bool binary = options & (kSearchBinary | kSearchLogical | kSearchCodeUnits);
  if (!binary) {
    for (std::uint32_t row = first; row <= last; ++row) {
      if (element(row).kind == 0) continue;
      bool equal = false;
      if (!comparer.holds(kw::kEqual, wanted, element_view(element(row)), equal)) return;
      if (equal) return return_int(call, static_cast<std::int32_t>(row));
    }
    return return_int(call, -1);
  }
  std::int64_t lo = first, hi = last;
  while (lo <= hi) {
    const std::int64_t mid = (lo + hi) / 2;
    const ArrayElement& e = element(static_cast<std::uint32_t>(mid));
    if (e.kind == 0) return set_error(st, kErrArrayElementUninitialized);
    bool greater = false, less = false;
    if (!comparer.holds(kw::kGreater, wanted, element_view(e), greater)) return;
    if (greater) {
      lo = mid + 1;
      continue;
    }
    if (!comparer.holds(kw::kLess, wanted, element_view(e), less)) return;
    if (!less) return return_int(call, static_cast<std::int32_t>(mid));
    hi = mid - 1;
  }
  return_int(call, -1);
}

// ---------------------------------------------------------------------------------------------
// ArraySort

namespace {

// A sort key as the comparison operators see it, classified once: the operators read a text
// as a number where it reads as one, and compare the remaining texts by the locale's order.
struct Operand {
  enum class Class : std::uint8_t { kInt, kFloat, kText };
  Class cls = Class::kText;
  bool text_int = false;    // the text reads as an integer
  bool text_float = false;  // the text reads as a float (every integer text does too)
  bool long_text = false;   // an integer text this long compares digit by digit
  bool wide = false;        // UTF-16 only
  bool has_text = true;     // false: a kind only the operators know how to compare
  bool negative = false;    // the integer text (or the INT) as a number of any length
  std::string_view digits;
  std::int32_t i = 0;
  double d = 0;
  std::string ansi;  // never moved once made: `digits` looks into it
  std::u16string_view utf16;
};

constexpr std::size_t kLongNumberText = 10;

template <class T>
int order_of(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

int long_number_order(const Operand& a, const Operand& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1)
                                                     : a.digits.compare(b.digits);
  magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
  return a.negative ? -magnitude : magnitude;
}

double number_of(const Operand& o) {
  return o.cls == Operand::Class::kFloat ? o.d : o.i;
}

// A number against a text, as the operators compare them; false when only they can tell.
bool number_against_text(const Operand& number, const Operand& text, int& sign) {
  if (text.text_int) {
    if (number.cls == Operand::Class::kFloat) {
      sign = order_of(number.d, static_cast<double>(text.i));
    } else if (text.long_text) {
      sign = long_number_order(number, text);
    } else {
      sign = order_of(number.i, text.i);
    }
    return true;
  }
  if (!text.text_float) return false;  // the number would be compared as text
  sign = order_of(number_of(number), text.d);
  return true;
}

// The order of two keys as the operators give it; false when only the operators can tell.
bool quick_order(const Operand& a, const Operand& b, int& sign) {
  using C = Operand::Class;
  if (!a.has_text || !b.has_text) return false;
  if (a.cls != C::kText && b.cls != C::kText) {
    sign = a.cls == C::kInt && b.cls == C::kInt ? order_of(a.i, b.i)
                                                : order_of(number_of(a), number_of(b));
    return true;
  }
  if (a.cls != C::kText) return number_against_text(a, b, sign);
  if (b.cls != C::kText) {
    if (!number_against_text(b, a, sign)) return false;
    sign = -sign;
    return true;
  }
  if (a.text_int && b.text_int) {
    sign = a.long_text || b.long_text ? long_number_order(a, b) : order_of(a.i, b.i);
    return true;
  }
  if (a.text_float && b.text_float) {
    sign = order_of(a.d, b.d);
    return true;
  }
  if (a.wide != b.wide) return false;
  sign = a.wide ? platform::compare_text_utf16(a.utf16, b.utf16)
                : platform::compare_text_ansi(a.ansi, b.ansi);
  return true;
}

// The sort keys of the rows, prepared once so that comparing them converts nothing.
class SortKeys {
 public:
  SortKeys(InterpreterState& st, Order order)
      : st_(st), order_(order), comparer_(st, order, false) {}

  bool prepare(const ArrayElement* const* keys, std::size_t n) {
    keys_ = keys;
    try {
      if (order_ != Order::kOperators) {
        wide_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
          if (!utf16_of(st_, element_view(*keys[i]), wide_[i])) return false;
        return true;
      }
      // Keys all of one simple sort are sorted as compact records (below); only a mix needs
      // every key's full classification kept.
      bool numbers = true, texts = true, any_float = false, any_long = false;
      for (std::size_t i = 0; i < n && (numbers || texts); ++i) {
        Operand o;
        if (!classify(*keys[i], o)) return false;
        any_float = any_float || o.cls == Operand::Class::kFloat;
        any_long = any_long || (o.text_int && o.long_text);
        // A float against a long integer text is compared with the text's 32-bit reading.
        numbers = numbers && plain_number(o) && !(any_float && any_long);
        texts = texts && o.has_text && o.cls == Operand::Class::kText && !o.wide && !o.text_int &&
                !o.text_float;
        if (numbers) numbers_.push_back(number_value(o));
      }
      if (numbers) {
        simple_ = Simple::kNumbers;
        return true;
      }
      numbers_.clear();
      numbers_.shrink_to_fit();
      if (texts) {
        simple_ = Simple::kTexts;
        return true;
      }
      operands_.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        if (!classify(*keys[i], operands_[i])) return false;
      return true;
    } catch (const std::bad_alloc&) {
      set_error(st_, kErrOutOfStrings);
      return false;
    }
  }

  // Puts rows (indexes of the keys) in order; false with the error set when that fails.
  bool sort(std::vector<std::uint32_t>& rows, bool descending) {
    try {
      if (simple_ == Simple::kNumbers) {
        return sort_records<double>(
            rows, descending, [&](std::uint32_t k) { return numbers_[k]; },
            [](double a, double b) { return a < b; });
      }
      if (simple_ == Simple::kTexts && platform::ansi_sort_key({}, scratch_))
        return sort_by_keys(rows, descending);
      if (simple_ == Simple::kTexts) {
        return sort_records<std::string_view>(
            rows, descending, [&](std::uint32_t k) { return heap_text(st_, keys_[k]->text); },
            [](std::string_view a, std::string_view b) {
              return platform::compare_text_ansi(a, b) < 0;
            });
      }
    } catch (const std::bad_alloc&) {
      set_error(st_, kErrArrayAlloc);
      return false;
    }
    if (!merge_sort(rows.data(), rows.size(),
                    [&](std::uint32_t i, std::uint32_t j) { return before(i, j, descending); })) {
      set_error(st_, kErrArrayAlloc);
      return false;
    }
    return st_.error == 0;
  }

  // Whether row i's key sorts before row j's: ascending a < b, descending a > b.
  bool before(std::size_t i, std::size_t j, bool descending) {
    if (order_ == Order::kCodeUnits) {
      int sign = wide_[i].compare(wide_[j]);
      return descending ? sign > 0 : sign < 0;
    }
    if (order_ == Order::kLogical) {
      int sign = 0;
      platform::compare_text_logical(wide_[i], wide_[j], sign);
      return descending ? sign > 0 : sign < 0;
    }
    int sign = 0;
    if (quick_order(operands_[i], operands_[j], sign)) return descending ? sign > 0 : sign < 0;
    bool holds = false;
    if (st_.error) return false;  // an earlier comparison failed: the sort only finishes
    comparer_.holds(descending ? kw::kGreater : kw::kLess, element_view(*keys_[i]),
                    element_view(*keys_[j]), holds);
    return holds;
  }

 private:
  enum class Simple { kNone, kNumbers, kTexts };

  // A number, or a text that reads as one: the operators compare every pair of these by value
  // (an integer text too long for 32 bits digit by digit, which is by value as well), and a
  // double holds each value exactly as long as such texts have at most 15 digits.
  static constexpr std::size_t kExactDigits = 15;
  static bool plain_number(const Operand& o) {
    if (!o.has_text) return false;
    if (o.cls != Operand::Class::kText) return true;
    return o.text_float && !(o.text_int && o.long_text && o.digits.size() > kExactDigits);
  }

  static double number_value(const Operand& o) {
    if (o.cls != Operand::Class::kText) return number_of(o);
    if (!o.text_int) return o.d;
    if (!o.long_text) return o.i;
    double v = 0;
    for (char c : o.digits) v = v * 10 + (c - '0');
    return o.negative ? -v : v;
  }

  // Sorts (key, row) records that sit side by side in memory, then reads the rows back.
  template <class K, class KeyOf, class Less>
  bool sort_records(std::vector<std::uint32_t>& rows, bool descending, KeyOf key_of, Less less) {
    struct Record {
      K key;
      std::uint32_t row;
    };
    std::vector<Record> records(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) records[k] = {key_of(rows[k]), rows[k]};
    auto before = [&](const Record& a, const Record& b) {
      return descending ? less(b.key, a.key) : less(a.key, b.key);
    };
    if (!merge_sort(records.data(), records.size(), before)) {
      set_error(st_, kErrArrayAlloc);
      return false;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = records[k].row;
    return true;
  }

  // Plain ANSI texts with sort keys: most pairs are told apart by comparing the keys' bytes.
  bool sort_by_keys(std::vector<std::uint32_t>& rows, bool descending) {
    struct Sortable {
      std::string_view key;
      std::string_view text;
    };
    std::string keys;
    std::vector<std::size_t> ends(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      platform::ansi_sort_key(heap_text(st_, keys_[k]->text), scratch_);
      keys += scratch_;
      ends[k] = keys.size();
    }
    return sort_records<Sortable>(
        rows, descending,
        [&](std::uint32_t k) {
          std::size_t begin = k ? ends[k - 1] : 0;
          return Sortable{std::string_view(keys).substr(begin, ends[k] - begin),
                          heap_text(st_, keys_[k]->text)};
        },
        [](const Sortable& a, const Sortable& b) {
          if (int c = a.key.compare(b.key)) return c < 0;
          return platform::compare_text_ansi(a.text, b.text) < 0;
        });
  }

  bool classify(const ArrayElement& e, Operand& o) {
    if (e.kind & kind::kFloat) {
      o.cls = Operand::Class::kFloat;
      o.d = e.real;
      return true;
    }
    if (e.kind & kind::kInt) {
      o.cls = Operand::Class::kInt;
      o.i = e.integer;
      o.ansi = std::to_string(e.integer);
      split_long_number(o.ansi, o.negative, o.digits);
      return true;
    }
    const Value v = element_view(e);
    o.wide = (e.kind & kind::kUnicode) && !(e.kind & kind::kString);
    if (o.wide) o.utf16 = heap_wtext(st_, e.wtext);
    o.has_text = value_as_text(st_, v, o.ansi);
    if (!o.has_text) return true;
    bool overflow = false;
    o.text_int = parse_integer_text(o.ansi, o.i);
    o.text_float = parse_float_text(o.ansi, o.d, overflow);
    o.long_text = o.ansi.size() >= kLongNumberText;
    if (o.text_int) split_long_number(o.ansi, o.negative, o.digits);
    return true;
  }

  InterpreterState& st_;
  Order order_;
  Comparer comparer_;
  const ArrayElement* const* keys_ = nullptr;
  Simple simple_ = Simple::kNone;
  std::string scratch_;
  std::vector<double> numbers_;
  std::vector<Operand> operands_;
  std::vector<std::u16string> wide_;
};

// Puts the rows first..first+n-1 into the order `rows` gives (rows[k] is the row that goes to
// place k, counted from `first`).
bool permute_rows(ArrayElement* e, std::uint32_t first, std::uint32_t columns,
                  const std::vector<std::uint32_t>& rows) {
  const std::size_t n = rows.size();
  std::unique_ptr<ArrayElement[]> moved(new (std::nothrow) ArrayElement[n * columns]);
  if (!moved) return false;
  ArrayElement* base = e + std::size_t{first} * columns;
  for (std::size_t k = 0; k < n; ++k)
    for (std::uint32_t c = 0; c < columns; ++c)
      moved[k * columns + c] = base[std::size_t{rows[k]} * columns + c];
  for (std::size_t i = 0; i < n * columns; ++i) base[i] = moved[i];
  return true;
}

}  // namespace

void array_sort(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 1);
  if (!a || !dimensions_within(st, a, 2)) return;
  const std::int32_t options = optional_arg(call, 2, 0);
  if ((options & ~(kSortLogical | kSortCodeUnits | kSortDescending)) ||
      ((options & kSortLogical) && (options & kSortCodeUnits)))
    return set_error(st, kErrSortOption);
  std::int32_t column = optional_arg(call, 3, -1);
  if (column < 0) column = 0;
  const std::uint32_t columns = columns_of(a);
  if (static_cast<std::uint32_t>(column) >= columns) return set_error(st, kErrSortColumn);
  std::uint32_t first = 0, last = 0;
  if (!row_range(optional_arg(call, 4, -1), optional_arg(call, 5, -1), a.size(0), first, last))
    return set_error(st, kErrSortRange);
  const Order order = options & kSortLogical     ? Order::kLogical
                      : options & kSortCodeUnits ? Order::kCodeUnits
                                                 : Order::kOperators;
  if (order == Order::kLogical) {
    int probe = 0;
    if (!platform::compare_text_logical(u"", u"", probe)) return set_error(st, kErrNotSupported);
  }
  const std::size_t n = std::size_t{last} - first + 1;
  std::vector<const ArrayElement*> keys;
  std::vector<std::uint32_t> rows;
  try {
    keys.resize(n);
    rows.resize(n);
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrArrayAlloc);
  }
  // Every key is looked at before anything moves: a bad one leaves the array as it was.
  for (std::size_t k = 0; k < n; ++k) {
    keys[k] = &a.elements()[(first + k) * columns + static_cast<std::uint32_t>(column)];
    if (keys[k]->kind == 0) return set_error(st, kErrArrayElementUninitialized);
    rows[k] = static_cast<std::uint32_t>(k);
  }
  SortKeys sort_keys(st, order);
  if (!sort_keys.prepare(keys.data(), n)) return;
  if (!sort_keys.sort(rows, (options & kSortDescending) != 0)) return;
  if (!permute_rows(a.elements(), first, columns, rows)) return set_error(st, kErrArrayAlloc);
  return_int(call, 1);
}

}  // namespace tav
