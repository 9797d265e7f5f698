// Without Windows there is no clipboard to reach.
#include "platform/clipboard_blocks.h"

namespace tav::platform {

ClipStatus clipboard_read_block(unsigned, std::string&) { return ClipStatus::kNoClipboard; }

ClipStatus clipboard_write_block(unsigned, std::string_view) { return ClipStatus::kNoClipboard; }

}  // namespace tav::platform
