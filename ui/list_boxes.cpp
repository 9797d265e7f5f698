// The list boxes: a choice among the items of a list (AskItemList, TextSelect, ItemSelect) or
// the lines of a file (AskFileText, TextBox, TextBoxSort), one entry or several.
#include <string>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/item_lists.h"
#include "functions/system/file_contents.h"
#include "ui/prompt_settings.h"

namespace tav {
namespace {

constexpr int kErrSelectKind = 3366;
constexpr int kErrSortKind = 3367;
constexpr int kErrNoMemory = 1588;
constexpr int kErrReadSelection = 1336;
constexpr std::size_t kMaxItem = 2047;
constexpr int kUnsorted = 0;
constexpr int kSorted = 1;
constexpr const char16_t* kOpenFailed = u"Error opening/finding file: ";

struct ListChoice {
  platform::ListAsk ask;
  std::u16string joiner = u"\t";  // joins several selected entries
};

bool check_kinds(InterpreterState& st, int sort, int select, ListChoice& c) {
  if (sort != kUnsorted && sort != kSorted) {
    set_error(st, kErrSortKind);
    return false;
  }
  if (select < platform::kSelectSingle || select > platform::kSelectExtended) {
    set_error(st, kErrSelectKind);
    return false;
  }
  c.ask.sorted = sort == kSorted;
  c.ask.select = select;
  return true;
}

// Items between delimiters, empty ones too, but not an empty last one. An item that reaches the
// length bound is kept cut there and ends the loading. Each item goes to `add`.
template <class Unit, class Add>
void split_list(std::basic_string_view<Unit> list, std::basic_string_view<Unit> delimiter,
                Add add) {
  ItemList<Unit> walk(list, delimiter);
  std::size_t from = 0;
  while (from < list.size()) {
    std::size_t end = walk.next_delimiter(from);
    auto item = list.substr(from, end - from);
    if (item.size() >= kMaxItem) {
      add(item.substr(0, kMaxItem));
      return;
    }
    add(item);
    if (end >= list.size()) return;
    from = end + delimiter.size();
  }
}

// A file that begins with a UTF-16 byte-order mark holds UTF-16 text (either byte order); any
// other file is ANSI text.
std::u16string file_text(const InterpreterState& st, const std::string& bytes) {
  const auto b0 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[0]) : 0;
  const auto b1 = bytes.size() >= 2 ? static_cast<unsigned char>(bytes[1]) : 0;
  const bool little = b0 == 0xFF && b1 == 0xFE;
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return to_wide_text(st, bytes);
  std::u16string wide;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    wide.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  return wide;
}

// CRs are dropped, an LF ends a line (empty lines too), a last line without LF counts when it is
// not empty. With IntControl 65 set, no line is longer than that setting.
void fill_from_file(InterpreterState& st, std::u16string_view path,
                    std::vector<std::u16string>& items) {
  std::string bytes;
  const int saved_error = st.error;
  const std::string saved_info = st.additional_error_info;
  if (!read_file_contents(st, path, bytes, kErrNoMemory)) {
    // A file the box cannot open is shown as a line of the box, not raised.
    const bool no_memory = st.error == kErrNoMemory;
    if (!no_memory) {
      st.error = saved_error;
      st.additional_error_info = saved_info;
      items.push_back(kOpenFailed + std::u16string(path));
    }
    return;
  }
  const std::u16string text = file_text(st, bytes);
  const std::size_t bound = st.file_read_buffer_size >= 1
                                ? static_cast<std::size_t>(st.file_read_buffer_size)
                                : std::u16string::npos;
  std::u16string line;
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      items.push_back(line.substr(0, bound));
      line.clear();
      continue;
    }
    line += c;
  }
  if (!line.empty()) items.push_back(line.substr(0, bound));
}

void run_list_box(InterpreterState& st, CallContext& call, ListChoice& c, bool wide) {
  c.ask.title = box_argument(st, call, 1).substr(0, kMaxTitle);
  platform::PromptLook look = take_prompt_look(st, true);
  std::vector<std::u16string> chosen;
  if (prompt_kept_back(st, u"", c.ask.title)) return raise_user_cancel(st);
  const platform::BoxEnd end = platform::ask_list(st.owner_window, c.ask, look, chosen);
  if (end == platform::BoxEnd::kFailed && c.ask.select != platform::kSelectSingle)
    return set_error(st, kErrReadSelection);
  if (end != platform::BoxEnd::kOk) return raise_user_cancel(st);
  std::u16string answer;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i) answer += c.joiner;
    answer += chosen[i];
  }
  return_answer(st, call, answer, wide);
}

// title, list, delimiter: the list's items, with the delimiter joining several answers. The
// list is split in the call's own form, so a delimiter is found as the script wrote it.
bool list_items(InterpreterState& st, CallContext& call, ListChoice& c) {
  auto add_wide = [&](std::u16string_view item) { c.ask.items.emplace_back(item); };
  if (call.unicode) {
    const std::u16string list = box_argument(st, call, 2);
    const std::u16string given = box_argument(st, call, 3);
    std::u16string_view delimiter;
    if (!item_delimiter(st, given, delimiter)) return false;
    c.joiner.assign(delimiter);
    split_list<char16_t>(list, delimiter, add_wide);
    return true;
  }
  const std::string_view list = heap_text(st, call.args[2].text);
  const std::string_view given = heap_text(st, call.args[3].text);
  std::string_view delimiter;
  if (!item_delimiter(st, given, delimiter)) return false;
  c.joiner = to_wide_text(st, delimiter);
  split_list<char>(list, delimiter,
                   [&](std::string_view item) { c.ask.items.push_back(to_wide_text(st, item)); });
  return true;
}

void ask_item_list(InterpreterState& st, CallContext& call) {
  ListChoice c;
  if (!check_kinds(st, call.args[4].integer, call.args[5].integer, c)) return;
  c.ask.require_selection = call.argc >= 6 && call.args[6].integer != 0;
  if (!list_items(st, call, c)) return;
  run_list_box(st, call, c, call.unicode);
}

void ask_file_text(InterpreterState& st, CallContext& call) {
  ListChoice c;
  if (!check_kinds(st, call.args[3].integer, call.args[4].integer, c)) return;
  c.ask.require_selection = call.argc >= 5 && call.args[5].integer != 0;
  fill_from_file(st, heap_wtext(st, call.args[2].wtext), c.ask.items);
  if (st.error) return;
  run_list_box(st, call, c, call.unicode);
}

// The ANSI-only single-choice forms.
void file_box(InterpreterState& st, CallContext& call, bool sorted) {
  ListChoice c;
  c.ask.sorted = sorted;
  fill_from_file(st, heap_wtext(st, call.args[2].wtext), c.ask.items);
  if (st.error) return;
  run_list_box(st, call, c, false);
}

void item_box(InterpreterState& st, CallContext& call, bool sorted) {
  ListChoice c;
  c.ask.sorted = sorted;
  if (!list_items(st, call, c)) return;
  run_list_box(st, call, c, false);
}

void text_box(InterpreterState& st, CallContext& call) { file_box(st, call, false); }
void text_box_sort(InterpreterState& st, CallContext& call) { file_box(st, call, true); }
void text_select(InterpreterState& st, CallContext& call) { item_box(st, call, false); }
void item_select(InterpreterState& st, CallContext& call) { item_box(st, call, true); }

}  // namespace

extern const BuiltinRow kListBoxBuiltins[] = {
    {"askitemlist", ask_item_list},
    {"askfiletext", ask_file_text},
    {"textbox", text_box},
    {"textboxsort", text_box_sort},
    {"textselect", text_select},
    {"itemselect", item_select},
    {"", nullptr},
};

}  // namespace tav
