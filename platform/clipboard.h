// The system clipboard: one open session at a time, read and replaced by format number. Windows
// only; without Windows the clipboard never opens (callers raise "not supported" before that).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

inline constexpr unsigned kClipText = 1;          // ANSI text
inline constexpr unsigned kClipOemText = 7;       // OEM text
inline constexpr unsigned kClipUnicodeText = 13;  // UTF-16 text

enum class ClipResult { kDone, kNoMemory, kFailed };

// The clipboard held open for one call; the destructor closes it on every way out.
class ClipboardSession {
 public:
  ClipboardSession() = default;
  ~ClipboardSession();
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;

  // One attempt to open the clipboard on behalf of `owner` (a window handle, 0 for none). False
  // while another program holds it open.
  bool try_open(std::uintptr_t owner);
  bool is_open() const { return open_; }

  // The formats on the clipboard, in its own order (empty for an empty clipboard).
  std::vector<unsigned> formats() const;
  bool has_format(unsigned format) const;

  // The bytes of the data in `format`, the whole block as the system sized it (text formats
  // carry their terminator and perhaps more). False when the format is absent or unreadable.
  bool read(unsigned format, std::string& bytes) const;

  // Builds a block of `bytes` first and only then empties the clipboard and hands it the block,
  // so a failure leaves what the clipboard held untouched (kNoMemory: the block could not be
  // had; kFailed: the system refused it, and the clipboard is then empty).
  ClipResult replace(unsigned format, std::string_view bytes);
  // Empties the clipboard (every format).
  bool clear();

 private:
  bool open_ = false;
};

// The system's OEM code page, used for OEM text when the engine's setting is 0.
unsigned oem_code_page();

}  // namespace tav::platform
