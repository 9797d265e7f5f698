// The clipboard through the system's calls: blocks of global memory handed over by format.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>

namespace tav::platform {

ClipboardSession::~ClipboardSession() {
  if (open_) CloseClipboard();
}

bool ClipboardSession::try_open(std::uintptr_t owner) {
  if (open_) return true;
  open_ = OpenClipboard(reinterpret_cast<HWND>(owner)) != 0;
  return open_;
}

std::vector<unsigned> ClipboardSession::formats() const {
  std::vector<unsigned> out;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) out.push_back(f);
  return out;
}

bool ClipboardSession::has_format(unsigned format) const {
  return IsClipboardFormatAvailable(format) != 0;
}

bool ClipboardSession::read(unsigned format, std::string& bytes) const {
  bytes.clear();
  HANDLE h = GetClipboardData(format);
  if (!h) return false;
  const SIZE_T size = GlobalSize(h);
  const void* p = GlobalLock(h);
  if (!p) return false;
  bool ok = true;
  try {
    bytes.assign(static_cast<const char*>(p), size);
  } catch (...) {
    ok = false;
  }
  GlobalUnlock(h);
  return ok;
}

ClipResult ClipboardSession::replace(unsigned format, std::string_view bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (!block) return ClipResult::kNoMemory;
  void* p = GlobalLock(block);
  if (!p) {
    GlobalFree(block);
    return ClipResult::kNoMemory;
  }
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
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

}  // namespace tav::platform
