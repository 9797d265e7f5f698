// Files opened, read and written whole by the families that need no file handle of the script:
// a file is opened with the sharing the script allows others, read or written, and closed when
// the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tav::platform {

// What others may do with a file while it is open: bit 0 read, bit 1 write.
inline constexpr int kShareRead = 1;
inline constexpr int kShareWrite = 2;

class File {
 public:
  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file for reading. False when it cannot be opened.
  bool open_read(std::u16string_view path, int share);
  // Creates a file for writing, replacing any file of that name. False when it cannot.
  bool create_write(std::u16string_view path, int share);
  // Opens a file for writing in place, creating it when it does not exist; nothing is cut.
  bool open_update(std::u16string_view path, int share);
  bool is_open() const { return handle_ != kClosed; }
  // Reads up to n bytes: the number read, 0 at the end of the file, -1 on a failure.
  std::int64_t read(void* buffer, std::size_t n);
  // Writes all n bytes; false on a failure.
  bool write(const void* data, std::size_t n);
  void close();
  // The file's length in bytes; false when it cannot be had.
  bool length(std::uint64_t& bytes);
  // Moves the position to `offset` bytes from the start; false on a failure.
  bool seek(std::uint64_t offset);
  // Ends the file at the current position; false on a failure.
  bool truncate_here();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

}  // namespace tav::platform
