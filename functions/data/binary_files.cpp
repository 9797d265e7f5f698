// Binary buffers and files: BinaryRead, BinaryWrite, BinaryReadEx and BinaryWriteEx, through
// the platform's files with the sharing set for file reads and writes.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "functions/data/text_forms.h"
#include "platform/file_io.h"

namespace tav {
namespace {

// Error codes this file sets itself; the invalid-offset, invalid-count and buffer-range codes it
// also uses come from the shared headers.
constexpr int kErrOpenFailed = 1077;
constexpr int kErrFileTooLarge = 1330;
constexpr int kErrReadFile = 1612;
constexpr int kErrWriteFile = 1613;
constexpr int kErrReadTooMuch = 1674;
constexpr int kErrOffsetBeyondFile = 1545;
constexpr int kErrSeek = 1547;
constexpr int kErrGapMemory = 1552;
// BinaryReadEx accepts no larger count for a rest-of-file read. This is the largest 32-bit signed
// value.
constexpr std::int64_t kMaxCount = 2147483647;
// Size of the zero block that is written again and again to fill a gap. A 70000-byte gap goes out
// as 32768, 32768 and 4464 bytes.
constexpr std::size_t kGapBlock = 32768;

// Reads exactly n bytes unless the file ends first; the number read, or -1 on a failure.
std::int64_t read_fully(platform::File& file, std::uint8_t* to, std::int64_t n) {
  std::int64_t got = 0;
  while (got < n) {
    std::int64_t part = file.read(to + got, static_cast<std::size_t>(n - got));
    // A negative part fails the whole read and drops what was already read.
    if (part < 0) return -1;
    // A zero part means the file ended, so the count returned can be less than n.
    if (part == 0) break;
    got += part;
  }
  return got;
}

// A file offset as scripts give it: a text of decimal digits that fits in 63 bits.
bool file_offset(std::string_view text, std::uint64_t& offset) {
  // Only spaces are trimmed, from both ends. Empty or all-space text fails, as does a sign or any
  // other non-digit: "  42 " gives 42 and "-1" fails.
  std::size_t a = text.find_first_not_of(' ');
  std::size_t z = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return false;
  text = text.substr(a, z - a + 1);
  offset = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so offset * 10 + digit never exceeds 2^63 - 1.
    // 9223372036854775807 is accepted, and any larger value fails instead of wrapping.
    if (offset > (0x7FFFFFFFFFFFFFFFull - digit) / 10) return false;
    offset = offset * 10 + digit;
  }
  return true;
}

}  // namespace

void binary_read(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  platform::File file;
  // Argument 2 is the path. It is opened with the read sharing mode kept in the interpreter state.
  if (!file.open_read(wide_arg(st, call, 2), st.read_share_mode))
    return set_error(st, kErrOpenFailed);
  std::uint64_t length = 0;
  if (!file.length(length)) return set_error(st, kErrReadFile);
  // The whole file must fit. A 40-byte file reads into a 100-byte buffer; a 101-byte file fails
  // before any byte is read.
  if (length > static_cast<std::uint64_t>(b->size)) return set_error(st, kErrFileTooLarge);
  std::int64_t got = read_fully(file, b->data, static_cast<std::int64_t>(length));
  if (got < 0) return set_error(st, kErrReadFile);
  // The end of data is set, not raised: it becomes the count read even if it was higher. An empty
  // file leaves eod 0 and returns 0, and got falls short of length if the file ended early.
  b->eod = static_cast<std::int32_t>(got);
  return_int(call, b->eod);
}

void binary_write(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  platform::File file;
  // Only bytes [0, eod) are written, and eod is returned. A failure to create and a failure to
  // write both report kErrWriteFile.
  if (!file.create_write(wide_arg(st, call, 2), st.write_share_mode) ||
      !file.write(b->data, static_cast<std::size_t>(b->eod)))
    return set_error(st, kErrWriteFile);
  return_int(call, b->eod);
}

void binary_read_ex(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  // Arguments: 1 buffer, 2 buffer offset, 3 path, 4 file offset as text, 5 count, where -1 means
  // the rest of the file.
  std::int64_t offset = arg64(call, 2), count = arg64(call, 5);
  std::uint64_t from = 0;
  if (!file_offset(ansi_arg(st, call, 4), from) || offset < 0)
    return set_error(st, kErrInvalidOffset);
  if (offset >= b->size) return set_error(st, kErrOffsetBeyondBuffer);
  if (count < -1) return set_error(st, kErrInvalidCount);
  platform::File file;
  if (!file.open_read(wide_arg(st, call, 3), st.read_share_mode))
    return set_error(st, kErrOpenFailed);
  std::uint64_t length = 0;
  if (!file.length(length)) return set_error(st, kErrReadFile);
  // The bytes from the file offset to the end of the file, or 0 when the offset is at or past the
  // end.
  std::uint64_t rest = from < length ? length - from : 0;
  // Count -1, or a count above the rest, is cut to the rest. With a 1000-byte file and file offset
  // 600, both -1 and 500 read 400, while 100 reads 100.
  if (count == -1 || rest < static_cast<std::uint64_t>(count)) {
    if (rest > static_cast<std::uint64_t>(kMaxCount)) return set_error(st, kErrReadTooMuch);
    count = static_cast<std::int64_t>(rest);
  }
  if (!within(offset, count, b->size)) return set_error(st, kErrCountBeyondBuffer);
  // Tested after the count is cut. An offset exactly at the end of the file gives count 0 and
  // returns 0, while one past it fails here.
  if (from > length) return set_error(st, kErrOffsetBeyondFile);
  // A zero count returns before seeking and leaves the end of data alone.
  if (count == 0) return return_int(call, 0);
  if (!file.seek(from)) return set_error(st, kErrSeek);
  std::int64_t got = read_fully(file, b->data + offset, count);
  if (got < 0) return set_error(st, kErrReadFile);
  // Only the bytes actually read are covered. These can be fewer than count if the file ended
  // earlier than its reported length.
  raise_eod(*b, offset + got);
  return_int(call, static_cast<std::int32_t>(got));
}

void binary_write_ex(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t offset = arg64(call, 2), count = arg64(call, 5);
  std::uint64_t to = 0;
  if (!file_offset(ansi_arg(st, call, 4), to)) return set_error(st, kErrInvalidOffset);
  std::u16string_view path = wide_arg(st, call, 3);
  platform::File file;
  // Count -1 ignores the buffer and its offset: only the file's length changes.
  if (count == -1) {
    // The file's length becomes the file offset: cut there, or grown with zero bytes.
    if (!file.open_update(path, st.write_share_mode)) return set_error(st, kErrOpenFailed);
    std::uint64_t length = 0;
    if (!file.length(length)) return set_error(st, kErrWriteFile);
    // An equal or shorter target cuts the file at the offset and returns at once. A longer one
    // falls through to the zero fill and then returns 0 at the count -1 test below.
    if (to <= length) {
      if (!file.seek(to)) return set_error(st, kErrSeek);
      if (!file.truncate_here()) return set_error(st, kErrWriteFile);
      return return_int(call, 0);
    }
  } else {
    // The range must start inside both the buffer and its end of data, and end within both. These
    // checks run before the file is opened, so a bad range leaves the file untouched.
    if (offset < 0) return set_error(st, kErrInvalidOffset);
    if (count < 0) return set_error(st, kErrInvalidCount);
    if (offset >= b->size) return set_error(st, kErrOffsetBeyondBuffer);
    if (offset >= b->eod) return set_error(st, kErrOffsetBeyondEod);
    if (!within(offset, count, b->size)) return set_error(st, kErrCountBeyondBuffer);
    if (!within(offset, count, b->eod)) return set_error(st, kErrCountBeyondEod);
    if (!file.open_update(path, st.write_share_mode)) return set_error(st, kErrOpenFailed);
  }
  std::uint64_t length = 0;
  if (!file.length(length)) return set_error(st, kErrWriteFile);
  // An offset past the file's end is bridged with zero bytes written from the old end. This
  // applies to count -1 and to ordinary writes alike.
  if (to > length) {
    // The value-initialised block is all zero bytes. A failed allocation yields null here and is
    // reported as kErrGapMemory.
    std::unique_ptr<char[]> zeros(new (std::nothrow) char[kGapBlock]());
    if (!zeros) return set_error(st, kErrGapMemory);
    if (!file.seek(length)) return set_error(st, kErrSeek);
    for (std::uint64_t gap = to - length; gap > 0;) {
      std::size_t part = gap < kGapBlock ? static_cast<std::size_t>(gap) : kGapBlock;
      if (!file.write(zeros.get(), part)) return set_error(st, kErrWriteFile);
      gap -= part;
    }
  }
  if (count == -1) return return_int(call, 0);
  // A zero count still grows the file to the offset above, then returns 0.
  if (count == 0) return return_int(call, 0);
  if (!file.seek(to)) return set_error(st, kErrSeek);
  if (!file.write(b->data + offset, static_cast<std::size_t>(count)))
    return set_error(st, kErrWriteFile);
  return_int(call, static_cast<std::int32_t>(count));
}

}  // namespace tav
