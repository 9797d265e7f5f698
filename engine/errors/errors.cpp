// Raising numbered errors and reporting fatal preparation failures.
#include "engine/errors/errors.h"

#include <string>

#include "engine/errors/engine_message_box.h"
#include "engine/errors/message_lookup.h"
#include "platform/message_box.h"
#include "platform/settings.h"

namespace tav {

void set_error(InterpreterState& st, int number) {
  if (st.error == 0) st.error = number;
}

void add_error_info(InterpreterState& st, std::string_view text) {
  // Pieces are kept apart by a rule; the block holds at most 1024 characters.
  std::string& info = st.additional_error_info;
  // Each new piece is preceded by a blank line, a rule of 40 dashes and a line holding one 0xA0
  // byte.
  if (!info.empty()) info += "\n\n" + std::string(40, '-') + "\n\xA0\n";
  info += text;
  // The limit applies to the whole block, so a piece appended near it may be cut partway or lost
  // entirely.
  if (info.size() > kMaxErrorInfo) info.resize(kMaxErrorInfo);
}

void record_system_failure(InterpreterState&, unsigned long code, std::string_view function) {
  // Stored as "code (function)", e.g. "5 (open)"; the interpreter state is not used.
  platform::update_setting_text("QLNDLL44", "LastError",
                                std::to_string(code) + " (" + std::string(function) + ")");
}

void report_fatal(InterpreterState& st, int number, std::string_view title) {
  // This overwrites any error already set, unlike set_error, and the box goes through
  // engine_message_box so that quiet mode logs it instead of showing it.
  st.error = number;
  std::string caption(title.empty() ? load_message(st, kMsgExecutionError) : title);
  engine_message_box(st, load_message(st, number), caption,
                     platform::kMbOk | platform::kMbIconHand | platform::kMbSetForeground);
}

}  // namespace tav
