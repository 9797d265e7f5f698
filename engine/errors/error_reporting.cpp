// Reporting errors (the dialogs, or the quiet log), and the built-ins ErrorMode, LastError and
// ErrorEvent.
#include "engine/errors/error_reporting.h"

#include <cstdio>

#include "engine/calls/builtins.h"
#include "engine/errors/engine_message_box.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/string_heap.h"
#include "platform/error_dialog.h"
#include "platform/message_box.h"

namespace tav {
namespace {

constexpr int kMsgErrorCaption = 230;
constexpr int kMsgNearLine = 226;
constexpr int kMsgOf = 227;
constexpr int kMsgIn = 229;
constexpr int kMsgOnLine = 231;
constexpr int kMsgSupportButton = 232;
constexpr int kMsgContinueButton = 233;
constexpr int kMsgExitButton = 234;
constexpr int kMsgMoreInfoButton = 245;
constexpr int kMsgMoreInfoTitle = 246;
constexpr int kMsgTracebackButton = 247;
constexpr int kMsgTracebackTitle = 248;
constexpr int kMsgVersionLabel = 849;
constexpr int kMsgUserDefinedError = 879;
// Numbers raised by ErrorEvent: two for bad arguments, and three, one per severity, that fall in
// the minor, moderate and severe ranges of error_class.
constexpr int kErrInvalidSeverity = 1666;
constexpr int kErrInvalidUserCode = 1667;
constexpr int kErrUserMinor = 1668;
constexpr int kErrUserModerate = 2669;
constexpr int kErrUserSevere = 3670;

// The three ErrorEvent numbers and three further numbers count as user-defined; for these,
// error_text shows the user's code and text, and LastError may return that code, when one is
// stored.
bool is_user_error(int number) {
  return number == kErrUserMinor || number == kErrUserModerate || number == kErrUserSevere ||
         number == 1213 || number == 2214 || number == 3215;
}

std::string file_name_of(const std::string& path) {
  // Both '/' and '\\' separate directories, so "C:\\s\\a.tav" gives "a.tav".
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

platform::ErrorDialogContent dialog_content(InterpreterState& st, const std::string& text,
                                            bool can_continue) {
  const ErrorLocation& where = st.last_error_location;
  platform::ErrorDialogContent c;
  c.heading = load_message(st, kMsgErrorCaption);
  c.caption = c.heading + "  " + st.host_window_title;
  c.script_path = st.main_script_path;
  c.error_text = text;
  // The "on/near line N of file" text is built only when a line number is known; exact chooses
  // between the on-line and the near-line message.
  if (where.line) {
    c.where_line = std::string(load_message(st, where.exact ? kMsgOnLine : kMsgNearLine)) + " " +
                   std::to_string(where.line);
    if (!where.file.empty())
      c.where_line += " " + std::string(load_message(st, kMsgOf)) + " " + file_name_of(where.file);
  }
  c.where_in = std::string(load_message(st, kMsgIn)) + " " + file_name_of(where.file);
  c.failing_line = where.text;
  c.product_info = std::string("TAV interpreter\n") + std::string(load_message(st, kMsgVersionLabel)) +
                   " " + TAV_VERSION_TEXT;
  c.additional_info = st.additional_error_info;
  c.more_info_title = load_message(st, kMsgMoreInfoTitle);
  c.traceback_title = load_message(st, kMsgTracebackTitle);
  char row[512];
  std::snprintf(row, sizeof row, "%3s %-14s %6s %-32s %s", "#", "Type", "Line#", "Error Line",
                "Source File");
  c.traceback_rows.push_back(row);
  c.traceback_rows.push_back("");
  // Long failing lines are cut to 29 characters plus "...", which exactly fills the 32-wide
  // column.
  std::string shown = where.text.size() > 32 ? where.text.substr(0, 29) + "..." : where.text;
  // The single error row is numbered st.structs.size() + 1.
  std::snprintf(row, sizeof row, "%3d %-14s %6ld %-32s %s",
                static_cast<int>(st.structs.size() + 1), "<error>",
                static_cast<long>(where.line), shown.c_str(), file_name_of(where.file).c_str());
  c.traceback_rows.push_back(row);
  c.support_url = st.support_url;
  c.can_continue = can_continue;
  c.continue_label = load_message(st, kMsgContinueButton);
  c.exit_label = load_message(st, kMsgExitButton);
  c.ok_label = "OK";
  c.more_info_label = load_message(st, kMsgMoreInfoButton);
  c.traceback_label = load_message(st, kMsgTracebackButton);
  c.support_label = load_message(st, kMsgSupportButton);
  return c;
}

// Shows the dialog, or logs it in quiet mode (where the answer counts as Exit).
platform::ErrorDialogAnswer show_dialog(InterpreterState& st, const std::string& text,
                                        const std::string& title, bool can_continue) {
  // In quiet mode the box goes through engine_message_box, which logs it, and the answer is always
  // Exit, so report_error stops the run for every error that reaches a dialog.
  if (st.quiet) {
    engine_message_box(st, text, title, platform::kMbOk | platform::kMbIconHand);
    return platform::ErrorDialogAnswer::kExit;
  }
  platform::ErrorDialogContent c = dialog_content(st, text, can_continue);
  return platform::show_error_dialog(st.owner_window, c);
}

}  // namespace

int error_class(int number) {
  // Up to 2000 is minor (1), 2001 to 3000 moderate (0), above 3000 severe (13): 1668 gives 1, 2669
  // gives 0, 3670 gives 13.
  if (number <= 2000) return 1;
  if (number <= 3000) return 0;
  return 13;
}

std::string error_text(InterpreterState& st, int number) {
  std::string text = std::to_string(number) + ":  ";
  // A user error with a stored code reads "number:  code: text", e.g. "1668:  7001: Disk full";
  // without a stored code the library message is used.
  if (is_user_error(number) && st.user_error_code) {
    text += std::to_string(st.user_error_code) + ": " + st.user_error_text;
  } else {
    text += load_message(st, number);
  }
  return text;
}

bool report_error(InterpreterState& st, int number) {
  // Both are recorded before any filtering, so LastError also sees the errors that ErrorMode off
  // suppresses.
  st.last_error = number;
  st.last_reported_error = number;
  int cls = error_class(number);
  // With ErrorMode off, minor errors are cleared without a dialog and the run continues.
  if (st.error_mode == kErrorModeOff && cls == 1) {
    st.error = 0;
    return true;
  }
  // A severe error, or ErrorMode cancel, offers no Continue and stops the run whatever the answer.
  bool stop_dialog = st.error_mode == kErrorModeCancel || cls == 13;
  std::string text = error_text(st, number);
  std::string title = st.last_error_location.text;
  platform::ErrorDialogAnswer answer = show_dialog(st, text, title, !stop_dialog);
  if (stop_dialog || answer == platform::ErrorDialogAnswer::kExit) return false;
  // Continuing clears the error so the next statement starts without one.
  st.error = 0;
  return true;
}

// ---- built-ins ---------------------------------------------------------------------------

namespace {

void error_mode_builtin(InterpreterState& st, CallContext& call) {
  int previous = st.error_mode;
  int mode = call.args[1].integer;
  // 0 selects off, 1 cancel, and any other value notify; the previous mode is returned so a script
  // can restore it.
  st.error_mode = mode == 0 ? kErrorModeOff : mode == 1 ? kErrorModeCancel : kErrorModeNotify;
  return_int(call, previous);
}

void last_error_builtin(InterpreterState& st, CallContext& call) {
  int e = st.last_error;
  // For user errors and for 9013 to 9016, the user's ErrorEvent code is returned in place of the
  // error number when one is stored.
  if ((is_user_error(e) || (e >= 9013 && e <= 9016)) && st.user_error_code) e = st.user_error_code;
  // Reading clears both, so a second LastError with no new error in between returns 0.
  st.last_error = 0;
  st.user_error_code = 0;
  return_int(call, e);
}

void error_event_builtin(InterpreterState& st, CallContext& call) {
  int severity = call.args[1].integer;
  int code = call.args[2].integer;
  // Severity -1, -2 and -3 select minor, moderate and severe; any other value raises
  // kErrInvalidSeverity.
  int number = severity == -1 ? kErrUserMinor : severity == -2 ? kErrUserModerate
               : severity == -3 ? kErrUserSevere : 0;
  if (!number) {
    set_error(st, kErrInvalidSeverity);
    return;
  }
  if (code < 7000 || code > 7999) {
    set_error(st, kErrInvalidUserCode);
    return;
  }
  std::string text(heap_text(st, call.args[3].text));
  // Texts longer than 255 characters are cut to 255.
  if (text.size() > 255) text.resize(255);
  st.user_error_code = code;
  st.user_error_text = text;
  // A minor event under ErrorMode off, or any event while an error handler mode is set, is only
  // raised as an error and left to the normal error path, so no dialog is shown here.
  bool handled_later = (st.error_mode == kErrorModeOff && number == kErrUserMinor) ||
                       st.error_handler_mode != 0;
  if (handled_later) {
    set_error(st, number);
    return;
  }
  // Shown now, so the dialog's location is this line, not the last one that failed.
  if (st.running_line) st.running_line->locate_current_line(st.last_error_location);
  std::string shown = std::string(load_message(st, kMsgUserDefinedError)) + "  " +
                      std::to_string(code) + ": " + text;
  // As in report_error, a severe event or cancel mode stops the run regardless of the answer; the
  // stop is signalled by setting kErrUserErrorShown.
  bool stop_dialog = st.error_mode == kErrorModeCancel || severity == -3;
  st.last_error = number;
  st.last_reported_error = number;
  platform::ErrorDialogAnswer answer = show_dialog(st, shown, text, !stop_dialog);
  if (stop_dialog || answer == platform::ErrorDialogAnswer::kExit) {
    st.error = kErrUserErrorShown;
    return;
  }
  // Continuing returns 0 to the script with no error set.
  return_int(call, 0);
}

// Terminate(condition, title, message): when the condition holds, shows the message (if any)
// and ends the run the way Exit does.
void terminate_builtin(InterpreterState& st, CallContext& call) {
  // A zero condition returns 0 and does nothing else.
  if (call.args[1].integer == 0) {
    return_int(call, 0);
    return;
  }
  std::string_view title = heap_text(st, call.args[2].text);
  std::string_view message = heap_text(st, call.args[3].text);
  // The box is skipped only when both the title and the message are empty.
  if (!title.empty() || !message.empty())
    engine_message_box(st, message, title, platform::kMbOk | platform::kMbIconExclamation);
  // kErrorExit ends the run; no return value is set.
  st.error = kErrorExit;
}

}  // namespace

// The names are lower case, and the row with an empty name and a null handler ends the table.
extern const BuiltinRow kErrorBuiltins[] = {
    {"terminate", terminate_builtin},
    {"errormode", error_mode_builtin},
    {"lasterror", last_error_builtin},
    {"errorevent", error_event_builtin},
    {"", nullptr},
};

}  // namespace tav
