// Message, Pause and AskYesNo: the system's message box with the script's caption and text.
#include <string>

#include "engine/errors/engine_message_box.h"
#include "engine/values/string_heap.h"
#include "platform/message_box.h"
#include "ui/prompt_settings.h"

namespace tav {
namespace {

constexpr std::size_t kMaxBoxText = 20000;

// A longer text is cut and marked, so the box still fits on the screen.
std::string box_text(std::string_view text) {
  if (text.size() <= kMaxBoxText) return std::string(text);
  std::string cut(text.substr(0, kMaxBoxText));
  cut += "...";
  return cut;
}

// Shows the box and returns the button pressed; the close button counts as Cancel.
int ask(InterpreterState& st, CallContext& call, unsigned flags) {
  // The system's message box is reached in its ANSI form, through the current code page.
  const std::string title = to_ansi_text(st, box_argument(st, call, 1).substr(0, kMaxTitle));
  const std::string text = box_text(to_ansi_text(st, box_argument(st, call, 2)));
  if (st.line_budget >= 0 && (flags & platform::kMbTypeMask) != platform::kMbOk)
    return platform::kIdCancel;
  return engine_message_box(st, text, title, flags | platform::kMbSetForeground);
}

void message(InterpreterState& st, CallContext& call) {
  ask(st, call, platform::kMbOk);
  return_int(call, 1);
}

void pause(InterpreterState& st, CallContext& call) {
  if (ask(st, call, platform::kMbOkCancel | platform::kMbIconExclamation) != platform::kIdOk)
    return raise_user_cancel(st);
  return_int(call, 1);
}

void ask_yes_no(InterpreterState& st, CallContext& call) {
  int answer = ask(st, call, platform::kMbYesNoCancel | platform::kMbIconQuestion);
  if (answer == platform::kIdYes) return return_int(call, 1);
  if (answer == platform::kIdNo) return return_int(call, 0);
  raise_user_cancel(st);
}

}  // namespace

extern const BuiltinRow kMessageBoxBuiltins[] = {
    {"message", message},
    {"pause", pause},
    {"askyesno", ask_yes_no},
    {"", nullptr},
};

}  // namespace tav
