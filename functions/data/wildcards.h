// The wildcard matcher shared by the string, item-list and file families: `*` matches any run
// of characters, `?` one character, anything else one character regardless of case.
#pragma once

#include <cstddef>
#include <string_view>

#include "functions/data/text_forms.h"

namespace tav {

// The length of the prefix of `text` that `pattern` matches, or 0 for no match (an empty text
// or pattern never matches). ANSI lengths count bytes, UTF-16 lengths code units.
//
// The matcher never backtracks: a literal run after `*` binds to its leftmost occurrence and a
// later failure does not move it, so "*ab?c" does not match "abxabyc". Scripts rely on that
// outcome; do not "fix" it.
std::size_t wild_prefix_match(std::string_view text, std::string_view pattern);
std::size_t wild_prefix_match(std::u16string_view text, std::u16string_view pattern);

// The same for prepared texts (both case-insensitive), matching from character `first` of the
// text, for callers that try one text at many positions or against many patterns.
template <class Unit>
std::size_t wild_prefix_match_at(const KeyedText<Unit>& text, std::size_t first,
                                 const KeyedText<Unit>& pattern);

extern template std::size_t wild_prefix_match_at(const KeyedText<char>&, std::size_t,
                                                 const KeyedText<char>&);
extern template std::size_t wild_prefix_match_at(const KeyedText<char16_t>&, std::size_t,
                                                 const KeyedText<char16_t>&);

}  // namespace tav
