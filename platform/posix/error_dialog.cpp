// The console stand-in for the error dialogs: the dialog's fields are printed on stdout and the
// continue dialog reads its answer from stdin (end of input answers Exit).
#include "platform/error_dialog.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tav::platform {
namespace {

void print_line(const std::string& text) {
  if (!text.empty()) std::printf("%s\n", text.c_str());
}

}  // namespace

ErrorDialogAnswer show_error_dialog(std::uintptr_t, const ErrorDialogContent& content) {
  std::printf("[%s]\n", content.caption.c_str());
  print_line(content.error_text);
  print_line(content.where_line);
  print_line(content.where_in);
  print_line(content.failing_line);
  if (!content.additional_info.empty()) {
    print_line(content.more_info_title);
    print_line(content.additional_info);
  }
  if (!content.can_continue) {
    std::fflush(stdout);
    return ErrorDialogAnswer::kExit;
  }
  // A script run unattended with stdin closed must end, not loop on the question.
  for (;;) {
    std::fputs("(c)ontinue or (e)xit? ", stdout);
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) return ErrorDialogAnswer::kExit;
    // The rest of an overlong answer must not be read as the next one.
    if (!std::strchr(line, '\n')) {
      int rest;
      while ((rest = std::getchar()) != EOF && rest != '\n') {
      }
    }
    char c = static_cast<char>(line[0] | 0x20);
    if (c == 'c') return ErrorDialogAnswer::kContinue;
    if (c == 'e') return ErrorDialogAnswer::kExit;
  }
}

}  // namespace tav::platform
