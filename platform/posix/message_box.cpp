// The console stand-in for message boxes: the box is printed on stdout; boxes that ask a
// question read the answer from stdin. The end of input, like Ctrl+C, answers with Cancel
// where the box has one, else with its last button.
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/posix/terminal_input.h"

namespace tav::platform {

int show_message_box(std::uintptr_t, std::string_view text, std::string_view caption,
                     unsigned flags) {
  std::printf("[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
              static_cast<int>(text.size()), text.data());
  unsigned type = flags & kMbTypeMask;
  if (type == kMbOk) {
    std::fflush(stdout);
    return kIdOk;
  }
  const char* prompt = type == kMbYesNo ? "(y/n) " : type == kMbYesNoCancel ? "(y/n/c) " : "(o/c) ";
  for (;;) {
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    std::string line;
    if (read_answer_line(line) != LineRead::kLine) {
      return type == kMbYesNo ? kIdNo : kIdCancel;
    }
    char c = line.empty() ? '\0' : static_cast<char>(line[0] | 0x20);
    if (type == kMbOkCancel) {
      if (c == 'o') return kIdOk;
      if (c == 'c') return kIdCancel;
    } else {
      if (c == 'y') return kIdYes;
      if (c == 'n') return kIdNo;
      if (c == 'c' && type == kMbYesNoCancel) return kIdCancel;
    }
  }
}

}  // namespace tav::platform
