// The engine's error dialogs: the stop dialog (one button), the continue dialog (Continue and
// Exit), the traceback list and the "more information" box. Windows: real dialogs from the
// library's resources; elsewhere a console stand-in on stdout and stdin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tav::platform {

struct ErrorDialogContent {
  std::string caption;          // "Error:  " and the host window's title
  std::string heading;          // field 100 ("Error:")
  std::string script_path;      // field 101
  std::string error_text;       // field 102: number, ":  ", message
  std::string where_line;       // field 110: "On line 12 of x.tav" / "Near line ..."
  std::string where_in;         // field 111: "In ..." (source file or function)
  std::string failing_line;     // field 120
  std::string product_info;     // field 130 (may hold a line break)
  std::string additional_info;  // shown by the More Error Info button; empty disables it
  std::string more_info_title;  // title of that box
  std::vector<std::string> traceback_rows;  // the traceback list, already formatted
  std::string traceback_title;
  std::string support_url;  // the support button shows only when set
  bool can_continue = false;  // the continue dialog instead of the stop dialog
  // Button captions (with their '&' accelerators).
  std::string continue_label, exit_label, ok_label, more_info_label, traceback_label,
      support_label;
};

enum class ErrorDialogAnswer { kExit, kContinue };

ErrorDialogAnswer show_error_dialog(std::uintptr_t owner, const ErrorDialogContent& content);

}  // namespace tav::platform
