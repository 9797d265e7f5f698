// The clipboard through the system's calls: blocks of global memory handed over by format.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

#include "platform/system.h"

namespace tav::platform {
namespace {

// Up to 30 tries one second apart: a clipboard held by another program is waited for about 29
// seconds in all before the open gives up.
constexpr int kOpenAttempts = 30;
constexpr std::uint32_t kOpenRetryMs = 1000;

bool is_text(unsigned format) { return format == kClipText || format == kClipOemText; }

// Zero bytes appended on write: one for the byte-text formats, two for UTF-16 text, none for any
// other format, whose block is stored as it is.
std::size_t terminator_bytes(unsigned format) {
  if (is_text(format)) return 1;
  return format == kClipUnicodeText ? 2 : 0;
}

// The measured length of a block, by the rules of its format.
std::size_t data_length(unsigned format, const char* p, std::size_t block) {
  if (is_text(format)) return strnlen(p, block);
  // UTF-16 text ends at the first zero code unit on an even offset. Example: bytes 'a',0,'b',0,0,0
  // give n = 0, 2, 4, stop, so 4. With no terminator, 'a',0,'b',0,'c' runs out at n = 4 and gives
  // 5 & ~1 = 4, dropping the odd byte.
  if (format == kClipUnicodeText) {
    std::size_t n = 0;
    while (n + 1 < block && (p[n] || p[n + 1])) n += 2;
    return n + 1 < block ? n : block & ~static_cast<std::size_t>(1);
  }
  return block;
}

}  // namespace

// Closes only what this session opened, so an object whose open failed closes nothing.
ClipboardSession::~ClipboardSession() {
  if (open_) CloseClipboard();
}

// A second call while open succeeds without reopening; owner 0 opens for no window.
bool ClipboardSession::try_open(std::uintptr_t owner) {
  if (open_) return true;
  open_ = OpenClipboard(reinterpret_cast<HWND>(owner)) != 0;
  return open_;
}

// The first attempt is made at once; each later one waits while pumping messages, so the caller's
// windows keep responding.
bool ClipboardSession::open_waiting() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) wait_pumping(kOpenRetryMs);
    if (try_open(0)) return true;
  }
  return false;
}

// Each call continues from the previous format until 0 is returned; this needs the clipboard open.
std::vector<unsigned> ClipboardSession::formats() const {
  std::vector<unsigned> out;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) out.push_back(f);
  return out;
}

bool ClipboardSession::has_format(unsigned format) const {
  return IsClipboardFormatAvailable(format) != 0;
}

// Copies the whole global block, whose GlobalSize may exceed the data; trimming is left to the
// caller. The handle stays the clipboard's, so it is only unlocked, never freed.
ClipStatus ClipboardSession::read_whole(unsigned format, std::string& bytes) const {
  bytes.clear();
  HANDLE h = GetClipboardData(format);
  if (!h) return ClipStatus::kRetrieveFailed;
  const SIZE_T size = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (!p) return ClipStatus::kAccessFailed;
  ClipStatus status = ClipStatus::kOk;
  try {
    bytes.assign(static_cast<const char*>(p), size);
  } catch (...) {
    status = ClipStatus::kAllocFailed;
  }
  GlobalUnlock(h);
  return status;
}

ClipResult ClipboardSession::replace(unsigned format, std::string_view bytes) {
  // At least one byte, so an empty write still gets a block that can be locked.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (!block) return ClipResult::kNoMemory;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return ClipResult::kNoMemory;
  }
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  // Emptying first makes the new block the clipboard's only format.
  if (!EmptyClipboard() || !SetClipboardData(format, block)) {
    GlobalFree(block);  // still ours: the system takes a block only when it accepts it
    return ClipResult::kFailed;
  }
  return ClipResult::kDone;
}

bool ClipboardSession::clear() {
  return EmptyClipboard() != 0;
}

unsigned oem_code_page() {
  return GetOEMCP();
}

ClipStatus clipboard_read_block(unsigned format, std::string& data) {
  ClipboardSession session;
  if (!session.open_waiting()) return ClipStatus::kCannotOpen;
  // A missing format is told apart from a clipboard that holds nothing at all.
  if (!session.has_format(format))
    return CountClipboardFormats() == 0 ? ClipStatus::kEmpty : ClipStatus::kNotAvailable;
  const ClipStatus status = session.read_whole(format, data);
  // Trims the raw block to the length its format defines, e.g. byte text to the first zero byte.
  if (status == ClipStatus::kOk) data.resize(data_length(format, data.data(), data.size()));
  return status;
}

ClipStatus clipboard_write_block(unsigned format, std::string_view data) {
  std::string block;
  if (!data.empty()) {
    // Built whole before the clipboard is touched: a failure here loses nothing.
    try {
      // Reserving once lets the terminator append without reallocating; any allocation failure
      // lands in the catch.
      block.reserve(data.size() + terminator_bytes(format));
      block.assign(data);
      block.append(terminator_bytes(format), '\0');
    } catch (...) {
      return ClipStatus::kAllocFailed;
    }
  }
  ClipboardSession session;
  if (!session.open_waiting()) return ClipStatus::kCannotOpen;
  // The block is empty only for empty data, which clears the clipboard instead of storing
  // anything.
  if (block.empty()) return session.clear() ? ClipStatus::kOk : ClipStatus::kStoreFailed;
  switch (session.replace(format, block)) {
    case ClipResult::kDone: return ClipStatus::kOk;
    case ClipResult::kNoMemory: return ClipStatus::kAllocFailed;
    default: return ClipStatus::kStoreFailed;
  }
}

}  // namespace tav::platform
