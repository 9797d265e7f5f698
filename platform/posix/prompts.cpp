// The standard boxes in the terminal: the box is printed on stdout and answered on stdin.
// The end of input and Ctrl+C are the Cancel button, so a script fed from a pipe or a file
// never waits for an answer that cannot come.
#include "platform/prompts.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/posix/terminal_input.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

// The notice's wait sleeps in slices of at most this many milliseconds, so `still_waiting` is
// asked at least that often; a 250 ms notice waits 100, 100, then 50.
constexpr std::uint32_t kNoticeSliceMs = 100;

// The terminal shows and reads ANSI text, as the rest of the native build does.
std::string ansi(const std::u16string& text) {
  std::string s;
  // When the code page cannot convert the text, each UTF-16 unit is narrowed to one char instead,
  // so something is still shown.
  if (!utf16_to_ansi(text, kCodePageAnsi, s)) s.assign(text.begin(), text.end());
  return s;
}

std::u16string wide(const std::string& text) {
  std::u16string w;
  // If the conversion fails, each byte becomes one code unit as it stands.
  if (!ansi_to_utf16(text, kCodePageAnsi, w)) w.assign(text.begin(), text.end());
  return w;
}

// A button text as the terminal shows it: without the '&' that marks its access key.
std::string plain(const std::u16string& wide_name) {
  const std::string name = ansi(wide_name);
  std::string s;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A lone '&' is dropped, while of "&&" the first stays and the second is dropped as a marker,
    // so "&Save" shows "Save" and "A&&B" shows "A&B".
    if (name[i] == '&' && i + 1 < name.size() && name[i + 1] != '&') continue;
    s += name[i];
  }
  return s;
}

void show(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ask(const std::string& hint, const PromptLook& look) {
  // With buttons "&OK" and "&Cancel" this prints "(Enter: OK | end of input: Cancel) > ", with no
  // line end.
  show("(" + hint + ": " + plain(look.ok_name) + " | end of input: " + plain(look.cancel_name) +
       ") > ");
  // The answer is read from stdin without stdio, so the prompt must reach the terminal before the
  // read waits.
  std::fflush(stdout);
}

// The numbers of an answer such as "1 3,4": false when a word is no number in 1..count.
bool read_choice(const std::string& line, std::size_t count, std::vector<std::size_t>& picks) {
  picks.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == ',' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t n = 0;
    std::size_t start = i;
    // Digits stop being added once n exceeds count, so a long number cannot overflow; with count
    // 3, "12" stops at 12 and is refused as out of range.
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && n <= count) {
      n = n * 10 + static_cast<std::size_t>(line[i] - '0');
      ++i;
    }
    if (i == start || n < 1 || n > count) return false;
    // A word such as "2a" is refused.
    if (i < line.size() && line[i] != ' ' && line[i] != ',' && line[i] != '\t') return false;
    picks.push_back(n - 1);
  }
  // Picks come back in ascending order without repeats: "3 1 3" gives indexes 0 and 2.
  std::sort(picks.begin(), picks.end());
  picks.erase(std::unique(picks.begin(), picks.end()), picks.end());
  return true;
}

}  // namespace

BoxEnd ask_line(std::uintptr_t, const LineAsk& a, const PromptLook& look,
                std::u16string& answer) {
  show("[" + ansi(a.title) + "] " + ansi(a.prompt) + "\n");
  // The default is never shown for a password.
  if (!a.password && !a.default_text.empty()) show("[" + ansi(a.default_text) + "] ");
  ask(a.password ? "Enter" : a.default_text.empty() ? "Enter" : "Enter keeps the default",
      look);
  std::string line;
  // End of input and Ctrl+C both end the box as Cancel.
  if (read_answer_line(line, a.password) != LineRead::kLine) return BoxEnd::kCancel;
  // An empty line keeps the default, except for a password, where the empty line is the answer.
  answer = line.empty() && !a.password ? a.default_text : wide(line);
  return BoxEnd::kOk;
}

BoxEnd ask_text(std::uintptr_t, const TextAsk& a, const PromptLook& look,
                std::u16string& answer) {
  show("[" + ansi(a.title) + "] " + ansi(a.prompt) + "\n");
  if (!a.default_text.empty()) show(ansi(a.default_text) + "\n");
  ask("lines, then a line holding only '.'; '.' at once keeps the text", look);
  std::string text;
  bool first = true;
  for (;;) {
    std::string line;
    if (read_answer_line(line) != LineRead::kLine) return BoxEnd::kCancel;
    if (line == ".") break;
    if (!first) text += "\r\n";
    text += line;
    first = false;
  }
  // `first` still true means the first line was '.', so the default stands; otherwise lines are
  // joined with CRLF and no line end follows the last.
  answer = first ? a.default_text : wide(text);
  return BoxEnd::kOk;
}

BoxEnd ask_list(std::uintptr_t, const ListAsk& a, const PromptLook& look,
                std::vector<std::u16string>& chosen) {
  std::vector<std::u16string> items = a.items;
  // The numbers shown refer to the sorted order; the sort ignores case and keeps equal items in
  // their given order.
  if (a.sorted) {
    std::stable_sort(items.begin(), items.end(),
                     [](const std::u16string& x, const std::u16string& y) {
                       return compare_text_utf16_nocase(x, y) < 0;
                     });
  }
  show("[" + ansi(a.title) + "]\n");
  for (std::size_t i = 0; i < items.size(); ++i) {
    show("  " + std::to_string(i + 1) + ". " + ansi(items[i]) + "\n");
  }
  const bool one = a.select == kSelectSingle;
  std::string hint = one ? "a number" : "numbers separated by blanks";
  if (!a.require_selection) hint += ", or nothing";
  for (;;) {
    ask(hint, look);
    std::string line;
    if (read_answer_line(line) != LineRead::kLine) return BoxEnd::kCancel;
    std::vector<std::size_t> picks;
    // A refused answer prints "?" and asks again, so the loop ends only with a valid answer or a
    // cancel.
    if (!read_choice(line, items.size(), picks) || (one && picks.size() > 1) ||
        (a.require_selection && picks.empty())) {
      show("?\n");
      continue;
    }
    chosen.clear();
    for (std::size_t k : picks) chosen.push_back(items[k]);
    return BoxEnd::kOk;
  }
}

bool show_notice(std::uintptr_t, const Notice& n, bool (*still_waiting)(void*), void* context) {
  if (!n.hidden) {
    show("[" + ansi(n.title) + "] " + ansi(n.text) + "\n");
    std::fflush(stdout);
  }
  const std::uint64_t end = monotonic_ms() + n.ms;
  // The loop ends when the time is up or `still_waiting` returns false; either way the result is
  // false.
  for (std::uint64_t now = monotonic_ms(); now < end; now = monotonic_ms()) {
    if (!still_waiting(context)) break;
    wait_slice(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - now, kNoticeSliceMs)));
  }
  return false;
}

}  // namespace tav::platform
