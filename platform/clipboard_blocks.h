// The clipboard as blocks of bytes of a numbered format. Windows: the system clipboard, opened
// with retries while window messages are processed; elsewhere there is none.
#pragma once

#include <string>
#include <string_view>

namespace tav::platform {

enum class ClipStatus {
  kOk,
  kNoClipboard,    // the system has no clipboard
  kCannotOpen,     // another program kept it open through every attempt
  kEmpty,          // nothing at all on the clipboard
  kNotAvailable,   // something, but not in this format
  kRetrieveFailed,
  kAccessFailed,
  kAllocFailed,
  kStoreFailed,
};

// The data of one format: for the text formats 1 and 7 the text without its terminator, for
// format 13 the bytes up to the first zero code unit, otherwise the whole block.
ClipStatus clipboard_read_block(unsigned format, std::string& data);
// Replaces the clipboard's contents by `data` in one format (the text formats get their
// terminator); empty data only empties the clipboard. The new block is complete before the
// clipboard is emptied, so a failure leaves what was there.
ClipStatus clipboard_write_block(unsigned format, std::string_view data);

}  // namespace tav::platform
