// The item-list functions: counting, extracting, finding, inserting, removing, replacing and
// sorting the items of a delimited list; and the family's registration table.
#include "functions/data/item_lists.h"

#include <string>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/stable_sort.h"
#include "functions/data/text_forms.h"
#include "functions/data/wildcards.h"
#include "platform/text_codepage.h"
#include "platform/text_services.h"

namespace tav {

template <class Unit>
using View = std::basic_string_view<Unit>;

// ---------------------------------------------------------------------------------------------
// Delimiters and the walker

namespace {

template <class Unit>
bool checked_delimiter(InterpreterState& st, View<Unit> arg, View<Unit>& delimiter) {
  // The array is static, so the returned view stays valid after the call.
  static constexpr Unit kTab[] = {'\t', 0};
  if (arg.empty()) {
    delimiter = View<Unit>(kTab, 1);
    return true;
  }
  // CharText counts characters rather than units, so a double-byte ANSI character passes as one.
  if (CharText<Unit>(arg).count() > 1) {
    set_error(st, kErrInvalidDelimiter);
    return false;
  }
  delimiter = arg;
  return true;
}

}  // namespace

bool item_delimiter(InterpreterState& st, std::string_view arg, std::string_view& delimiter) {
  return checked_delimiter<char>(st, arg, delimiter);
}

bool item_delimiter(InterpreterState& st, std::u16string_view arg, std::u16string_view& delimiter) {
  return checked_delimiter<char16_t>(st, arg, delimiter);
}

template <class Unit>
ItemList<Unit>::ItemList(View list, View delimiter)
    : list_(list),
      delimiter_(delimiter),
      by_chars_(sizeof(Unit) == 1 && platform::ansi_has_lead_bytes()) {}

template <class Unit>
std::size_t ItemList<Unit>::next_delimiter(std::size_t from) const {
  if (!by_chars_) {
    std::size_t at = list_.find(delimiter_, from);
    return at == View::npos ? list_.size() : at;
  }
  // The delimiter is tried only at character starts, and a lead byte skips its trail byte. A lead
  // byte in the last unit advances by one, so the loop always ends.
  for (std::size_t i = from; i < list_.size();) {
    if (list_.compare(i, delimiter_.size(), delimiter_) == 0) return i;
    bool pair =
        platform::is_lead_byte(static_cast<unsigned char>(list_[i])) && i + 1 < list_.size();
    i += pair ? 2 : 1;
  }
  return list_.size();
}

template <class Unit>
std::size_t ItemList<Unit>::count() const {
  if (list_.empty()) return 0;
  // Every delimiter found adds one item. "a,,b" gives 3, and "a," gives 2 because it ends with an
  // empty item.
  std::size_t n = 1;
  for (std::size_t at = next_delimiter(0); at < list_.size();
       at = next_delimiter(at + delimiter_.size()))
    ++n;
  return n;
}

template <class Unit>
bool ItemList<Unit>::find(std::int64_t k, std::size_t& begin, std::size_t& end) const {
  // Each list has at least one item, so an empty list has none.
  if (k < 1 || list_.empty()) return false;
  std::size_t from = 0;
  for (std::int64_t i = 1;; ++i) {
    std::size_t at = next_delimiter(from);
    if (i == k) {
      begin = from;
      end = at;
      return true;
    }
    // Item k lies past the last item, so it does not exist.
    if (at == list_.size()) return false;
    // Steps over the whole delimiter, which may be two bytes. For example, "a,bc" with k = 2
    // yields [2, 4).
    from = at + delimiter_.size();
  }
}

template class ItemList<char>;
template class ItemList<char16_t>;

namespace {

// The list and delimiter arguments at positions `list_arg` and `list_arg + 1`; false with 1705.
template <class Unit>
bool list_args(InterpreterState& st, CallContext& call, int list_arg, View<Unit>& list,
               View<Unit>& delimiter) {
  list = text_arg<Unit>(st, call, list_arg);
  return checked_delimiter<Unit>(st, text_arg<Unit>(st, call, list_arg + 1), delimiter);
}

// Item number -1 stands for the last item.
std::int64_t item_number(std::int32_t index, std::size_t count) {
  // Other negative numbers pass through unchanged; find rejects every k below 1.
  return index == -1 ? static_cast<std::int64_t>(count) : index;
}

// The pieces of a rebuilt list, joined into a work buffer (1588 when it cannot be had) and
// returned as the result.
template <class Unit>
void return_joined(InterpreterState& st, CallContext& call,
                   std::initializer_list<View<Unit>> parts) {
  // The total length is summed in 64 bits. The buffer is reserved before appending, so a failure
  // raises the given code and returns nothing.
  std::uint64_t units = 0;
  for (View<Unit> p : parts) units += p.size();
  std::basic_string<Unit> out;
  if (!reserve_units(st, out, units, kErrWorkBuffer)) return;
  for (View<Unit> p : parts) out += p;
  return_in_form(st, call, View<Unit>(out));
}

// ---------------------------------------------------------------------------------------------
// ItemCount, ItemExtract, ItemLocate, ItemLocateWild

template <class Unit>
void item_count(InterpreterState& st, CallContext& call) {
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 1, list, delimiter)) return;
  // The count is narrowed to the 32-bit integer result.
  return_int(call, static_cast<std::int32_t>(ItemList<Unit>(list, delimiter).count()));
}

template <class Unit>
void item_extract(InterpreterState& st, CallContext& call) {
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 2, list, delimiter)) return;
  ItemList<Unit> items(list, delimiter);
  std::int32_t index = call.args[1].integer;
  std::int64_t k = index == -1 ? static_cast<std::int64_t>(items.count()) : index;
  std::size_t begin = 0, end = 0;
  // A missing item gives an empty text, not an error.
  if (!items.find(k, begin, end)) return void(return_in_form(st, call, View<Unit>()));
  return_in_form(st, call, list.substr(begin, end - begin));
}

template <class Unit>
void item_locate(InterpreterState& st, CallContext& call) {
  View<Unit> wanted = text_arg<Unit>(st, call, 1);
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 2, list, delimiter)) return;
  // An empty list has no items, so even an empty wanted text is not found there.
  if (list.empty()) return return_int(call, 0);
  ItemList<Unit> items(list, delimiter);
  std::size_t from = 0;
  for (std::int32_t k = 1;; ++k) {
    std::size_t at = items.next_delimiter(from);
    // The comparison is exact and case-sensitive. An empty item matches an empty wanted text, so
    // "a,,b" with "" gives 2.
    if (list.substr(from, at - from) == wanted) return return_int(call, k);
    if (at == list.size()) return return_int(call, 0);
    from = at + delimiter.size();
  }
}

template <class Unit>
bool wild_item_match(View<Unit> item, const KeyedText<Unit>& pattern, bool pattern_matches_empty) {
  // An empty item matches only when the pattern is empty or a lone star, as computed by the
  // caller.
  if (item.empty()) return pattern_matches_empty;
  KeyedText<Unit> text(item, true);
  // The match must cover the whole item, not just a prefix of it.
  return wild_prefix_match_at(text, 0, pattern) == item.size();
}

template <class Unit>
void item_locate_wild(InterpreterState& st, CallContext& call) {
  View<Unit> pattern_text = text_arg<Unit>(st, call, 1);
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 2, list, delimiter)) return;
  const std::int32_t start = call.args[4].integer;
  // Items before `start` are walked but not tested; a start below 1 finds nothing.
  if (list.empty() || start < 1) return return_int(call, 0);
  KeyedText<Unit> pattern(pattern_text, true);
  const bool matches_empty =
      pattern_text.empty() || (pattern_text.size() == 1 && pattern_text[0] == '*');
  ItemList<Unit> items(list, delimiter);
  std::size_t from = 0;
  for (std::int32_t k = 1;; ++k) {
    std::size_t at = items.next_delimiter(from);
    if (k >= start && wild_item_match(list.substr(from, at - from), pattern, matches_empty))
      return return_int(call, k);
    if (at == list.size()) return return_int(call, 0);
    from = at + delimiter.size();
  }
}

// ---------------------------------------------------------------------------------------------
// ItemInsert, ItemRemove, ItemReplace

template <class Unit>
void item_insert(InterpreterState& st, CallContext& call) {
  View<Unit> item = text_arg<Unit>(st, call, 1);
  const std::int32_t k = call.args[2].integer;
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 3, list, delimiter)) return;
  // Inserting into an empty list gives the item alone, with no delimiter.
  if (list.empty()) return return_joined<Unit>(st, call, {item});
  ItemList<Unit> items(list, delimiter);
  const std::int64_t n = static_cast<std::int64_t>(items.count());
  std::size_t begin = 0, end = 0;
  // Placed before item k + 1 when there is one, else appended after the last item.
  if (k >= 0 && k < n && items.find(k + 1, begin, end))
    return return_joined<Unit>(st, call,
                               {list.substr(0, begin), item, delimiter, list.substr(begin)});
  return_joined<Unit>(st, call, {list, delimiter, item});
}

template <class Unit>
void item_remove(InterpreterState& st, CallContext& call) {
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 2, list, delimiter)) return;
  ItemList<Unit> items(list, delimiter);
  const std::size_t n = items.count();
  const std::int64_t k = item_number(call.args[1].integer, n);
  std::size_t begin = 0, end = 0;
  // A missing item returns the list unchanged.
  if (!items.find(k, begin, end)) return return_joined<Unit>(st, call, {list});
  // Removing the only item leaves an empty text rather than a lone delimiter.
  if (n == 1) return return_joined<Unit>(st, call, {});
  // The delimiter after the item goes with it; the last item takes the one before it.
  if (end < list.size()) {
    end += delimiter.size();
  } else {
    begin -= delimiter.size();
  }
  return_joined<Unit>(st, call, {list.substr(0, begin), list.substr(end)});
}

template <class Unit>
void item_replace(InterpreterState& st, CallContext& call) {
  View<Unit> item = text_arg<Unit>(st, call, 1);
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 3, list, delimiter)) return;
  ItemList<Unit> items(list, delimiter);
  const std::int64_t k = item_number(call.args[2].integer, items.count());
  std::size_t begin = 0, end = 0;
  // A missing item returns the list unchanged. Otherwise only the item's range is swapped: "a,b"
  // with item 2 replaced by X gives "a,X".
  if (!items.find(k, begin, end)) return return_joined<Unit>(st, call, {list});
  return_joined<Unit>(st, call, {list.substr(0, begin), item, list.substr(end)});
}

// ---------------------------------------------------------------------------------------------
// ItemSort, ItemSortNc

template <class Unit>
int compare_exact_case(View<Unit> a, View<Unit> b) {
  if constexpr (sizeof(Unit) == 1) {
    return platform::compare_text_ansi(a, b);
  } else {
    return platform::compare_text_utf16(a, b);
  }
}

// Case decides only between items that are equal without it.
int compare_ignoring_case(std::string_view a, std::string_view b) {
  int r = platform::compare_text_ansi_nocase(a, b);
  // The exact comparison orders items that differ only in case, so "A" and "a" always sort the
  // same way.
  return r != 0 ? r : platform::compare_text_ansi(a, b);
}

// Empty items all come first; the others follow in order, equal ones as they stood.
template <class Unit, class Compare>
void sort_items(InterpreterState& st, CallContext& call, View<Unit> list, View<Unit> delimiter,
                Compare compare) {
  // An empty list is returned as it is.
  if (list.empty()) return void(return_in_form(st, call, list));
  ItemList<Unit> items(list, delimiter);
  std::vector<View<Unit>> filled;
  std::size_t total = 0;
  try {
    // Every item counts toward `total`, but only non-empty items are collected for sorting.
    for (std::size_t from = 0;;) {
      std::size_t at = items.next_delimiter(from);
      ++total;
      if (at > from) filled.push_back(list.substr(from, at - from));
      if (at == list.size()) break;
      from = at + delimiter.size();
    }
  } catch (const std::bad_alloc&) {
    // Growing the vector may throw; the throw becomes the out-of-strings error.
    return set_error(st, kErrOutOfStrings);
  }
  auto before = [&](View<Unit> a, View<Unit> b) { return compare(a, b) < 0; };
  // merge_sort takes a strict less-than and returns false when it cannot get memory.
  if (!merge_sort(filled.data(), filled.size(), before)) return set_error(st, kErrOutOfStrings);
  std::basic_string<Unit> out;
  // The result has the same items and the same number of delimiters as the input, so its length
  // equals the list's.
  if (!reserve_units(st, out, list.size(), kErrOutOfStrings)) return;
  // Each empty item becomes one leading delimiter. "b,,a" gives ",a,b". With no filled items, no
  // join follows, so ",," (3 empty items) gives 2 delimiters back.
  const std::size_t leading = filled.empty() ? total - 1 : total - filled.size();
  for (std::size_t i = 0; i < leading; ++i) out += delimiter;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (i) out += delimiter;
    out += filled[i];
  }
  return_in_form(st, call, View<Unit>(out));
}

template <class Unit>
void item_sort(InterpreterState& st, CallContext& call) {
  View<Unit> list, delimiter;
  if (!list_args<Unit>(st, call, 1, list, delimiter)) return;
  sort_items<Unit>(st, call, list, delimiter, compare_exact_case<Unit>);
}

// Only narrow text is handled here, and it is registered without by_form.
void item_sort_nc(InterpreterState& st, CallContext& call) {
  View<char> list, delimiter;
  if (!list_args<char>(st, call, 1, list, delimiter)) return;
  sort_items<char>(st, call, list, delimiter, compare_ignoring_case);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kItemListBuiltins[] = {
    {"itemcount", by_form<item_count<char>, item_count<char16_t>>},
    {"itemcountcsv", item_count_csv},
    {"itemextract", by_form<item_extract<char>, item_extract<char16_t>>},
    {"itemextractcsv", item_extract_csv},
    {"iteminsert", by_form<item_insert<char>, item_insert<char16_t>>},
    {"itemlocate", by_form<item_locate<char>, item_locate<char16_t>>},
    {"itemlocatewild", by_form<item_locate_wild<char>, item_locate_wild<char16_t>>},
    {"itemremove", by_form<item_remove<char>, item_remove<char16_t>>},
    {"itemreplace", by_form<item_replace<char>, item_replace<char16_t>>},
    {"itemsort", by_form<item_sort<char>, item_sort<char16_t>>},
    {"itemsortnc", item_sort_nc},
    {"", nullptr},
};

}  // namespace tav
