// Files of the file families: opened with the sharing the script allows others, read, written,
// positioned and closed when the object goes; and whole-file replacement written beside the
// target so that a failure part way leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
  // Opens an existing file or device (a port) for writing, unshared; never creates one.
  bool open_existing_write(std::u16string_view path);
  // Opens for the script's file handles: `how` says what to do with a missing or existing file.
  enum class How { kReadExisting, kWriteNew, kWriteAppend };
  enum class Opened { kYes, kSharingViolation, kFailed };
  Opened open_as(std::u16string_view path, How how, int share);
  bool is_open() const { return handle_ != kClosed; }
  // Moves to the end; false on a failure.
  bool seek_end();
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
  friend class FileReplacement;
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// The system's code of the last failed file call (errno without Windows), for the failure notes.
unsigned long last_file_error();

// A whole file replaced: the new content goes to a file beside the target, which takes the
// target's place (and its attributes) only once all of it is written. Where no file can be made
// beside the target (a folder without write access) the target is written in place.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();  // an uncommitted replacement is removed, the target left untouched
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // False when the target cannot be written (missing folder, read-only file, held by another
  // without write sharing).
  bool begin(std::u16string_view target, int share);
  bool write(const void* data, std::size_t n) { return file_.write(data, n); }
  // Puts the written file in the target's place; false when that fails (the target stays).
  bool commit();

 private:
  File file_;
  std::u16string target_;
  std::u16string beside_;  // empty when writing in place
  bool done_ = false;
};

}  // namespace tav::platform
