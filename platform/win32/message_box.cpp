// The real system message box, owned by the host's window so it stays modal to it.
#include "platform/message_box.h"

#include <windows.h>

#include <string>

namespace tav::platform {

int show_message_box(std::uintptr_t owner, std::string_view text, std::string_view caption,
                     unsigned flags) {
  std::string t(text), c(caption);
  return MessageBoxA(reinterpret_cast<HWND>(owner), t.c_str(), c.c_str(), flags);
}

}  // namespace tav::platform
