// Buffered line reading for FileRead, in bytes and in 16-bit units of either byte order.
#include "functions/system/line_reading.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tav {
namespace {

constexpr std::int64_t kSmallestOwnBuffer = 4096;
constexpr std::int64_t kLargestOwnBuffer = 32768;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kEndOfText = 26;

template <class Unit>
std::size_t line_limit(const OpenFileSlot& slot) {
  // One unit of the buffer is kept back, so a setting of 100 allows lines of up to 99 characters.
  return slot.buffer_chars ? slot.buffer_chars - 1 : kUnbufferedLineLimit;
}

// Fills the buffer again: false on a failed read; `ended` when the file has no more units.
// An odd byte at the end of a read of units waits for its partner in the next read.
template <class Unit>
bool refill(OpenFileSlot& slot, bool& ended) {
  // The buffer holds one spare unit beyond the read room (see prepare_read_buffer), and it is
  // excluded here.
  const std::size_t capacity = slot.buffer.size() - sizeof(Unit);
  for (;;) {
    char* into = slot.buffer.data();
    std::size_t want = capacity;
    // The carried byte goes first, so this read asks for one byte less and the pair lines up
    // again.
    if (slot.has_odd_byte) {
      *into++ = slot.odd_byte;
      --want;
    }
    std::int64_t got = slot.file.read(into, want);
    if (got < 0) return false;
    if (got == 0) {
      slot.has_odd_byte = false;  // half a unit at the end is no character
      ended = true;
      return true;
    }
    std::size_t total = static_cast<std::size_t>(got) + (into - slot.buffer.data());
    // For example, a UTF-16 read of 7 bytes with no carried byte keeps the 7th byte for the next
    // read and gives 3 units.
    slot.has_odd_byte = total % sizeof(Unit) != 0;
    if (slot.has_odd_byte) slot.odd_byte = slot.buffer[--total];
    slot.cursor = 0;
    slot.filled = total / sizeof(Unit);
    // A read that only produced a byte to carry gives no units, so reading is tried again.
    if (slot.filled) return true;
  }
}

template <class Unit>
Unit unit_at(const OpenFileSlot& slot, std::size_t i) {
  if constexpr (sizeof(Unit) == 1) {
    return slot.buffer[i];
  } else {
    auto b0 = static_cast<unsigned char>(slot.buffer[2 * i]);
    auto b1 = static_cast<unsigned char>(slot.buffer[2 * i + 1]);
    // In big-endian order the first byte is the high one; bytes 0x00 0x41 give 'A'.
    return slot.encoding == file_encoding::kUtf16BigEndian ? static_cast<char16_t>(b0 << 8 | b1)
                                                           : static_cast<char16_t>(b1 << 8 | b0);
  }
}

template <class Unit>
bool plain(Unit c) {
  // Line feed is tested separately by the caller, because it ends a line while these three do not.
  return c != 0 && c != static_cast<Unit>(kCarriageReturn) && c != static_cast<Unit>(kEndOfText);
}

template <class Unit>
LineRead end_of_data(OpenFileSlot& slot, const std::basic_string<Unit>& line) {
  // A partial line is returned as a line first. The call after it finds no data and returns
  // kEndOfFile.
  slot.flags |= file_flag::kEndSeen;
  if (!line.empty()) return LineRead::kLine;
  slot.flags |= file_flag::kEofGiven;
  return LineRead::kEndOfFile;
}

template <class Unit>
LineRead read_units(OpenFileSlot& slot, std::basic_string<Unit>& line) {
  line.clear();
  const std::size_t limit = line_limit<Unit>(slot);
  try {
    for (;;) {
      if (slot.cursor >= slot.filled) {
        bool ended = false;
        if (!refill<Unit>(slot, ended)) return LineRead::kFailed;
        if (ended) return end_of_data(slot, line);
      }
      std::size_t i = slot.cursor;
      while (i < slot.filled) {
        // Runs of ordinary characters are taken whole.
        std::size_t run = i;
        Unit c = 0;
        while (run < slot.filled) {
          c = unit_at<Unit>(slot, run);
          if (c == static_cast<Unit>(kLineFeed) || !plain(c)) break;
          ++run;
        }
        // On overflow the cursor still moves past the run, so those characters are skipped. For
        // example, with limit 99, 90 characters taken and a run of 20, the result is kTooLong.
        if (line.size() + (run - i) > limit) {
          slot.cursor = run;
          return LineRead::kTooLong;
        }
        if constexpr (sizeof(Unit) == 1) {
          line.append(slot.buffer.data() + i, run - i);
        } else {
          for (std::size_t k = i; k < run; ++k) line.push_back(unit_at<Unit>(slot, k));
        }
        // The run reached the end of the buffer, so the line goes on after the next refill.
        if (run == slot.filled) {
          i = run;
          break;
        }
        // Skips the character that stopped the run. A CR or NUL is dropped there, and the loop
        // keeps reading the same line.
        slot.cursor = i = run + 1;
        if (c == static_cast<Unit>(kLineFeed)) return LineRead::kLine;
        // Ctrl-Z ends the file even when data follows it.
        if (c == static_cast<Unit>(kEndOfText)) return end_of_data(slot, line);
      }
      slot.cursor = i;
    }
  } catch (const std::bad_alloc&) {
    return LineRead::kFailed;
  }
}

}  // namespace

bool prepare_read_buffer(OpenFileSlot& slot, int setting) {
  std::int64_t chars = setting;
  if (setting < 0) {
    std::uint64_t bytes = 0;
    // A length that cannot be found or is too large gives -1, which the clamp turns into 4096.
    std::int64_t size = slot.file.length(bytes) && bytes <= static_cast<std::uint64_t>(INT64_MAX)
                            ? static_cast<std::int64_t>(bytes)
                            : -1;
    chars = std::clamp(size, kSmallestOwnBuffer, kLargestOwnBuffer);
  }
  slot.buffer_chars = static_cast<std::uint32_t>(chars);
  // A larger setting allows longer lines; the reads need no more room than a file's own size
  // would give.
  const std::int64_t room = std::clamp<std::int64_t>(chars, 1, kLargestOwnBuffer);
  const std::size_t unit = slot.encoding == file_encoding::kAnsi ? 1 : 2;
  try {
    // The extra unit is the spare that refill leaves out of each read.
    slot.buffer.assign(static_cast<std::size_t>(room + 1) * unit, '\0');
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  // Anything left in the buffer from earlier reads is discarded.
  slot.cursor = slot.filled = 0;
  return true;
}

LineRead read_line(OpenFileSlot& slot, std::string& line) {
  return read_units<char>(slot, line);
}

LineRead read_line(OpenFileSlot& slot, std::u16string& line) {
  return read_units<char16_t>(slot, line);
}

}  // namespace tav
