// Reading the lines of an open file through its read buffer: one system call per buffer, not
// per line (or, with the buffer switched off, one per character).
#pragma once

#include <string>

#include "engine/values/open_files.h"

namespace tav {

// Line limit without a buffer: longer lines are refused.
inline constexpr std::size_t kUnbufferedLineLimit = 1279;

enum class LineRead { kLine, kEndOfFile, kTooLong, kFailed };

// Gives the slot the read buffer of the setting (IntControl 65): a positive size, 0 for none,
// or any negative for the file's size kept within 4096..32768. Without a buffer a room of one
// character stays for the reads. False when memory runs out.
bool prepare_read_buffer(OpenFileSlot& slot, int setting);

// The next line of an ANSI file, or of a UTF-16 one. A line feed ends a line and carriage
// returns and NUL characters are dropped; Ctrl-Z or the end of the data ends the file, and a
// file that ends before any character of a line was taken gives kEndOfFile.
LineRead read_line(OpenFileSlot& slot, std::string& line);
LineRead read_line(OpenFileSlot& slot, std::u16string& line);

}  // namespace tav
