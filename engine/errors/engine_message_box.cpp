// Message boxes of the engine, honouring quiet mode.
#include "engine/errors/engine_message_box.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/message_box.h"

namespace tav {
namespace {

// Header line, text, caption and a rule, so that a log of many boxes reads as a page.
std::string quiet_record(const InterpreterState& st, std::string_view text,
                         std::string_view caption) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char header[64];
  // The header holds month/day/two-digit year and 24-hour time, followed by the host window title.
  std::snprintf(header, sizeof header, "%02d/%02d/%02d  %02d:%02d:%02d  ", local.tm_mon + 1,
                local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
  std::string record = header;
  record += st.host_window_title;
  record += "\r\n\r\n";
  record += text;
  record += "\r\n\r\n";
  record += caption;
  // Each record ends with an <HR> line between blank lines, which keeps consecutive records apart
  // in the log.
  record += "\r\n\r\n<HR>\r\n\r\n";
  return record;
}

int quiet_answer(unsigned flags) {
  // Only the button-type bits decide: an OK box answers OK, a Yes/No box answers No, and any other
  // type answers Cancel.
  switch (flags & platform::kMbTypeMask) {
    case platform::kMbOk: return platform::kIdOk;
    case platform::kMbYesNo: return platform::kIdNo;
    default: return platform::kIdCancel;
  }
}

}  // namespace

bool engine_box_kept_back(InterpreterState& st, std::string_view text, std::string_view caption) {
  if (!st.quiet) return false;
  // The last kept-back box is remembered in st even when no log path is set.
  st.last_suppressed_caption.assign(caption);
  st.last_suppressed_text.assign(text);
  st.has_suppressed_box = true;
  if (!st.quiet_log_path.empty()) {
    // The file is opened for appending for each record, so the log grows across boxes; when it
    // cannot be opened the record is skipped and the box still counts as kept back.
    if (std::FILE* f = std::fopen(st.quiet_log_path.c_str(), "ab")) {
      std::string record = quiet_record(st, text, caption);
      std::fwrite(record.data(), 1, record.size(), f);
      std::fclose(f);
    }
  }
  return true;
}

int engine_message_box(InterpreterState& st, std::string_view text, std::string_view caption,
                       unsigned flags) {
  // In quiet mode the platform box is never shown.
  if (engine_box_kept_back(st, text, caption)) return quiet_answer(flags);
  return platform::show_message_box(st.owner_window, text, caption, flags);
}

}  // namespace tav
