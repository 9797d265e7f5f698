// The open-file table: the files a script opened with FileOpen, each behind the number its FILE
// value holds. Numbers are never reused within an instance, so a closed or made-up number
// finds no file instead of someone else's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/file_io.h"

namespace tav {

inline constexpr int kMaxOpenFiles = 128;

namespace file_flag {
inline constexpr std::uint32_t kRead = 0x01;
inline constexpr std::uint32_t kEndSeen = 0x02;
inline constexpr std::uint32_t kWrite = 0x04;
inline constexpr std::uint32_t kEofGiven = 0x08;
inline constexpr std::uint32_t kWritten = 0x10;  // no byte-order mark is due any more
}  // namespace file_flag

namespace file_encoding {
inline constexpr int kAnsi = 0;
inline constexpr int kUtf16 = 1;
inline constexpr int kUtf16BigEndian = 2;
}  // namespace file_encoding

struct OpenFileSlot {
  std::int32_t number = 0;  // what the script holds; 0 when the slot is free
  std::uint32_t flags = 0;
  int encoding = file_encoding::kAnsi;
  bool unicode_result = false;
  platform::File file;
  // Buffered reading: the capacity in characters (0 reads one character per system call),
  // the bytes read and not yet taken, and an odd byte left over from the last read of a
  // UTF-16 file.
  std::uint32_t buffer_chars = 0;
  std::vector<char> buffer;
  std::size_t cursor = 0;
  std::size_t filled = 0;
  bool has_odd_byte = false;
  char odd_byte = 0;

  void release();
};

class OpenFileTable {
 public:
  // A free slot given its new number, or nullptr when all are in use.
  OpenFileSlot* take_free();
  // The open slot of a number, or nullptr.
  OpenFileSlot* find(std::int32_t number);
  void close_all();

 private:
  std::array<OpenFileSlot, kMaxOpenFiles> slots_;
  std::uint32_t serial_ = 0;
};

}  // namespace tav
