// Without Windows there is no system clipboard: the session never opens and holds nothing.
#include "platform/clipboard.h"

namespace tav::platform {

ClipboardSession::~ClipboardSession() = default;

bool ClipboardSession::try_open(std::uintptr_t) {
  return false;
}

std::vector<unsigned> ClipboardSession::formats() const {
  return {};
}

bool ClipboardSession::has_format(unsigned) const {
  return false;
}

bool ClipboardSession::read(unsigned, std::string& bytes) const {
  bytes.clear();
  return false;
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

}  // namespace tav::platform
