// The system clipboard: one open session at a time, read and replaced by format number, and the
// clipboard as whole blocks of bytes of a numbered format for the binary buffers. Windows only;
// without Windows the clipboard never opens (callers raise "not supported" before that) and the
// block calls answer that there is none.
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
  // Opens for no window, with up to 30 attempts a second apart while window messages are
  // processed. False when another program kept it open through every attempt.
  bool open_waiting();
  bool is_open() const { return open_; }

  // The formats on the clipboard, in its own order (empty for an empty clipboard).
  std::vector<unsigned> formats() const;
  bool has_format(unsigned format) const;

  // The bytes of the data in `format`, the whole block as the system sized it (text formats
  // carry their terminator and perhaps more). False when the format is absent or unreadable.
  bool read(unsigned format, std::string& bytes) const {
    return read_whole(format, bytes) == ClipStatus::kOk;
  }
  // The same, telling why a read failed: kRetrieveFailed, kAccessFailed or kAllocFailed.
  ClipStatus read_whole(unsigned format, std::string& bytes) const;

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

// The data of one format: for the text formats 1 and 7 the text without its terminator, for
// format 13 the bytes up to the first zero code unit, otherwise the whole block.
ClipStatus clipboard_read_block(unsigned format, std::string& data);
// Replaces the clipboard's contents by `data` in one format (the text formats get their
// terminator); empty data only empties the clipboard. The new block is complete before the
// clipboard is emptied, so a failure leaves what was there.
ClipStatus clipboard_write_block(unsigned format, std::string_view data);

}  // namespace tav::platform
