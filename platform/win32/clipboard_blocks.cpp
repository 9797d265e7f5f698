// The clipboard on Windows as blocks of bytes: opened with up to 30 attempts a second apart,
// messages processed while waiting.
#include "platform/clipboard_blocks.h"

#include <windows.h>

#include <cstring>

#include "platform/system.h"

namespace tav::platform {
namespace {

// Same retry rule as the session-based clipboard code: 30 attempts, about 29 seconds of pumped
// waiting.
constexpr int kOpenAttempts = 30;
constexpr std::uint32_t kOpenRetryMs = 1000;
constexpr unsigned kFormatText = 1;       // CF_TEXT
constexpr unsigned kFormatOemText = 7;    // CF_OEMTEXT
constexpr unsigned kFormatUnicode = 13;   // CF_UNICODETEXT

bool open_clipboard() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) wait_pumping(kOpenRetryMs);
    if (OpenClipboard(nullptr)) return true;
  }
  return false;
}

// Made only after a successful open, so every return from then on closes the clipboard exactly
// once.
struct ClipboardOpen {
  ~ClipboardOpen() { CloseClipboard(); }
};

bool is_text(unsigned format) { return format == kFormatText || format == kFormatOemText; }

// Terminator sizes: one zero byte for byte text, two for UTF-16 text, none otherwise.
std::size_t terminator_bytes(unsigned format) {
  if (is_text(format)) return 1;
  return format == kFormatUnicode ? 2 : 0;
}

// The measured length of a block, by the rules of its format.
std::size_t data_length(unsigned format, const char* p, std::size_t block) {
  // Byte text stops at the first zero byte, or at the block's end when there is none.
  if (is_text(format)) return strnlen(p, block);
  if (format == kFormatUnicode) {
    std::size_t n = 0;
    while (n + 1 < block && (p[n] || p[n + 1])) n += 2;
    // No zero code unit found: the even part of the block, e.g. 5 bytes give 4.
    return n + 1 < block ? n : block & ~static_cast<std::size_t>(1);
  }
  return block;
}

}  // namespace

ClipStatus clipboard_read_block(unsigned format, std::string& data) {
  if (!open_clipboard()) return ClipStatus::kCannotOpen;
  ClipboardOpen guard;
  if (!IsClipboardFormatAvailable(format))
    return CountClipboardFormats() == 0 ? ClipStatus::kEmpty : ClipStatus::kNotAvailable;
  HANDLE h = GetClipboardData(format);
  if (!h) return ClipStatus::kRetrieveFailed;
  const void* p = GlobalLock(h);
  if (!p) return ClipStatus::kAccessFailed;
  // The measured length is applied while copying, so only the data bytes are copied, not the
  // block's slack.
  std::size_t block = GlobalSize(h);
  try {
    data.assign(static_cast<const char*>(p), data_length(format, static_cast<const char*>(p), block));
  } catch (...) {
    // The lock is released before returning, since it must be balanced on this path too.
    GlobalUnlock(h);
    return ClipStatus::kAllocFailed;
  }
  GlobalUnlock(h);
  return ClipStatus::kOk;
}

ClipStatus clipboard_write_block(unsigned format, std::string_view data) {
  HGLOBAL block = nullptr;
  if (!data.empty()) {
    // Built whole before the clipboard is touched: a failure here loses nothing.
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, data.size() + terminator_bytes(format));
    if (!block) return ClipStatus::kAllocFailed;
    void* p = GlobalLock(block);
    if (!p) {
      GlobalFree(block);
      return ClipStatus::kAllocFailed;
    }
    std::memcpy(p, data.data(), data.size());
    GlobalUnlock(block);
  }
  // Until SetClipboardData succeeds the block is still ours, so each failure path frees it.
  if (!open_clipboard()) {
    if (block) GlobalFree(block);
    return ClipStatus::kCannotOpen;
  }
  ClipboardOpen guard;
  if (!EmptyClipboard()) {
    if (block) GlobalFree(block);
    return ClipStatus::kStoreFailed;
  }
  // For empty data there is no block: emptying alone counts as success.
  if (block && !SetClipboardData(format, block)) {
    GlobalFree(block);
    return ClipStatus::kStoreFailed;
  }
  return ClipStatus::kOk;
}

}  // namespace tav::platform
