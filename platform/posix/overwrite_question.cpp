// The overwrite question in the terminal: the two files, the eight answers numbered, one line
// of standard input. An empty line takes the first answer, as Enter takes a dialog's default
// button; the end of input and Ctrl+C are Cancel.
#include "platform/overwrite_question.h"

#include <cstdio>
#include <string>

#include "platform/posix/terminal_input.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

std::string ansi(const std::u16string& text) {
  std::string s;
  if (!utf16_to_ansi(text, kCodePageAnsi, s)) s.assign(text.begin(), text.end());
  return s;
}

// A button text without the '&' that marks its access key ("&&" stays one '&').
std::string plain(const std::u16string& button) {
  const std::string name = ansi(button);
  std::string s;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '&' && i + 1 < name.size()) ++i;
    s += name[i];
  }
  return s;
}

void show(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void show_question(const OverwriteAsk& a) {
  show("[" + ansi(a.title) + "]\n" + ansi(a.replace_line) + " " + ansi(a.target) + "   " +
       ansi(a.target_size) + "\n" + ansi(a.with_line) + " " + ansi(a.source) + "   " +
       ansi(a.source_size) + "\n");
  for (int i = 0; i < kOverwriteButtons; ++i)
    show("  " + std::to_string(i + 1) + ". " + plain(a.buttons[i]) + "\n");
}

// The button a line names: its number, or the first one for an empty line; -1 for anything else.
int chosen_button(const std::string& line) {
  if (line.empty()) return 0;
  if (line.size() != 1 || line[0] < '1' || line[0] > '0' + kOverwriteButtons) return -1;
  return line[0] - '1';
}

}  // namespace

bool ask_overwrite(std::uintptr_t, const OverwriteAsk& a, int& answer) {
  show_question(a);
  for (;;) {
    show("(a number, Enter: " + plain(a.buttons[0]) + " | end of input: " +
         plain(a.buttons[kOverwriteButtons - 1]) + ") > ");
    std::fflush(stdout);
    std::string line;
    if (read_answer_line(line) != LineRead::kLine) {
      answer = kOverwriteCancel;
      return true;
    }
    const int button = chosen_button(line);
    if (button >= 0) {
      answer = kOverwriteAnswers[button];
      return true;
    }
    show("?\n");
  }
}

}  // namespace tav::platform
