// Raising numbered errors and reporting fatal preparation failures.
#include "engine/errors.h"

#include <string>

#include "engine/engine_message_box.h"
#include "engine/messages.h"
#include "platform/message_box.h"

namespace tav {

// Only the first error is kept: while st.error is nonzero, a later call changes nothing.
void set_error(InterpreterState& st, int number) {
  if (st.error == 0) st.error = number;
}

void add_error_info(InterpreterState& st, std::string_view text) {
  // Pieces are joined with CRLF, and nothing is put before the first piece.
  if (!st.additional_error_info.empty()) st.additional_error_info += "\r\n";
  st.additional_error_info += text;
}

void report_fatal(InterpreterState& st, int number, std::string_view title) {
  // Unlike set_error, this overwrites any error that is already set.
  st.error = number;
  std::string caption(title.empty() ? message_text(kMsgExecutionError) : title);
  engine_message_box(st, message_text(number), caption,
                     platform::kMbOk | platform::kMbIconHand | platform::kMbSetForeground);
}

}  // namespace tav
