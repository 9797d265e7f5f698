// Item lists: texts whose items are separated by a one-character delimiter. The walker and the
// delimiter rule are shared with the array functions that split lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/calls/builtins.h"
#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrInvalidDelimiter = 1705;

// The delimiter argument as it is used: empty means the tab; more than one character raises
// 1705 and gives false. In ANSI text a delimiter may be a double-byte character.
bool item_delimiter(InterpreterState& st, std::string_view arg, std::string_view& delimiter);
bool item_delimiter(InterpreterState& st, std::u16string_view arg, std::u16string_view& delimiter);

// Walks the items of a list. Delimiters are found character by character in ANSI text of a
// double-byte code page, so a trail byte never passes for a delimiter.
template <class Unit>
class ItemList {
 public:
  using View = std::basic_string_view<Unit>;

  ItemList(View list, View delimiter);

  View text() const { return list_; }
  View delimiter() const { return delimiter_; }
  // 0 for an empty list, else the number of delimiters plus one.
  std::size_t count() const;
  // The unit offset of the first delimiter at or after `from` (a character boundary), or the
  // length of the list when there is none.
  std::size_t next_delimiter(std::size_t from) const;
  // The unit range [begin, end) of item k (1-based); false when there is no such item.
  bool find(std::int64_t k, std::size_t& begin, std::size_t& end) const;

 private:
  View list_;
  View delimiter_;
  bool by_chars_;
};

extern template class ItemList<char>;
extern template class ItemList<char16_t>;

// csv_fields.cpp
void item_count_csv(InterpreterState& st, CallContext& call);
void item_extract_csv(InterpreterState& st, CallContext& call);

}  // namespace tav
