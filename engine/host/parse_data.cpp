// ParseData for ANSI and UTF-16 parameter texts.
#include "engine/host/parse_data.h"

#include "engine/values/variable_table.h"

namespace tav {
namespace {

// Splits at spaces and tabs. A word that opens with ", ' or ` ends at the next quote of the same
// kind, and the quotes are dropped; with no closing quote it runs to the end of the text. Scanning
// goes on right after the closing quote, so `a "b c"d` gives a, b c and d, and `""` gives one
// empty word.
template <class Char>
std::vector<std::basic_string<Char>> split_words(std::basic_string_view<Char> text) {
  std::vector<std::basic_string<Char>> words;
  auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    Char c = text[i];
    if (c == Char('"') || c == Char('\'') || c == Char('`')) {
      std::size_t close = text.find(c, i + 1);
      if (close == std::basic_string_view<Char>::npos) close = text.size();
      words.emplace_back(text.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < text.size() && !blank(text[end])) ++end;
      words.emplace_back(text.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// Drops param1..param<old count>, where the old count is param0's integer.
void drop_old_parameters(InterpreterState& st) {
  // Only an integer param0 is trusted as the old count. A negative count drops nothing, and the
  // 65536 cap bounds the loop when param0 holds a huge value.
  std::uint16_t count_slot = lookup_var(st, "param0");
  if (count_slot == kNoSlot || !(st.vars[count_slot].kind & kind::kInt)) return;
  std::int32_t old = st.vars[count_slot].integer;
  for (std::int32_t i = 1; i <= old && i < 65536; ++i) {
    std::uint16_t slot = lookup_var(st, "param" + std::to_string(i));
    if (slot != kNoSlot) drop_var(st, slot);
  }
}

template <class Char, class Assign>
int assign_parameters(InterpreterState& st, const std::vector<std::basic_string<Char>>& words,
                      Assign assign) {
  // The old parameters are dropped before the new ones are made, so a shorter list leaves no stale
  // param<N+1> and above behind.
  drop_old_parameters(st);
  if (words.empty()) {
    // Nothing is created; an existing count must not keep naming the dropped variables.
    std::uint16_t count_slot = lookup_var(st, "param0");
    if (count_slot != kNoSlot) assign_var_int(st, count_slot, 0);
    return 0;
  }
  // Parameters are made in order param1..paramN and param0 comes last. A failure part way returns
  // -1 with the earlier words already assigned and param0 not yet rewritten; drop_old_parameters
  // does not touch param0.
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::uint16_t slot = create_var(st, "param" + std::to_string(i + 1), false);
    if (slot == kNoSlot || !assign(slot, words[i])) return -1;
  }
  std::uint16_t count_slot = create_var(st, "param0", false);
  if (count_slot == kNoSlot) return -1;
  assign_var_int(st, count_slot, static_cast<std::int32_t>(words.size()));
  return static_cast<int>(words.size());
}

}  // namespace

std::vector<std::string> split_parameter_words(std::string_view text) {
  return split_words<char>(text);
}

std::vector<std::u16string> split_parameter_words(std::u16string_view text) {
  return split_words<char16_t>(text);
}

// The ANSI and UTF-16 forms split alike and differ only in the text assignment used for each word.
int parse_data(InterpreterState& st, std::string_view text) {
  return assign_parameters<char>(st, split_parameter_words(text),
                                 [&st](std::uint16_t slot, const std::string& w) {
                                   return assign_var_text(st, slot, w);
                                 });
}

int parse_data(InterpreterState& st, std::u16string_view text) {
  return assign_parameters<char16_t>(st, split_parameter_words(text),
                                     [&st](std::uint16_t slot, const std::u16string& w) {
                                       return assign_var_wtext(st, slot, w);
                                     });
}

}  // namespace tav
