// Without Windows there is no system clipboard: the session never opens and holds nothing, and
// the block calls say there is none.
#include "platform/clipboard.h"

namespace tav::platform {

ClipboardSession::~ClipboardSession() = default;

bool ClipboardSession::try_open(std::uintptr_t) {
  return false;
}

bool ClipboardSession::open_waiting() {
  return false;
}

std::vector<unsigned> ClipboardSession::formats() const {
  return {};
}

bool ClipboardSession::has_format(unsigned) const {
  return false;
}

ClipStatus ClipboardSession::read_whole(unsigned, std::string& bytes) const {
  bytes.clear();
  return ClipStatus::kNoClipboard;
}

ClipResult ClipboardSession::replace(unsigned, std::string_view) {
  return ClipResult::kFailed;
}

bool ClipboardSession::clear() {
  return false;
}

// The OEM code page that goes with the native build's ANSI code page 1252.
unsigned oem_code_page() {
  return 437;
}

ClipStatus clipboard_read_block(unsigned, std::string&) { return ClipStatus::kNoClipboard; }

ClipStatus clipboard_write_block(unsigned, std::string_view) { return ClipStatus::kNoClipboard; }

}  // namespace tav::platform
