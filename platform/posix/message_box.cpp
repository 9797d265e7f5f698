// The console stand-in for message boxes: the box is printed on stdout; boxes that ask a
// question read the answer from stdin (end of input answers with the last button).
#include "platform/message_box.h"

#include <cstdio>
#include <string>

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
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
      return type == kMbYesNo ? kIdNo : kIdCancel;
    }
    char c = line[0] | 0x20;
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
