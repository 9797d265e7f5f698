// Files read whole, in chunks, into memory sized from the file.
#include "functions/system/file_contents.h"

#include <cstdint>
#include <new>
#include <stdexcept>

#include "engine/errors/errors.h"
#include "platform/file_io.h"

namespace tav {
namespace {

constexpr int kErrOpenFile = 1800;
constexpr int kErrReadFile = 1801;
constexpr std::size_t kChunk = 65536;

}  // namespace

bool read_file_contents(InterpreterState& st, std::u16string_view path, std::string& content,
                        int memory_error) {
  platform::File file;
  if (!file.open_read(path, st.read_share_mode)) {
    set_error(st, kErrOpenFile);
    return false;
  }
  try {
    // The size is a hint: the file may still grow or shrink while it is read.
    std::uint64_t size = 0;
    if (file.length(size) && size > 0 && size < SIZE_MAX / 2)
      content.reserve(content.size() + static_cast<std::size_t>(size) + 1);
    for (;;) {
      std::size_t at = content.size();
      content.resize(at + kChunk);
      std::int64_t got = file.read(content.data() + at, kChunk);
      content.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
      if (got < 0) {
        set_error(st, kErrReadFile);
        return false;
      }
      if (got == 0) return true;
    }
  } catch (const std::bad_alloc&) {
    set_error(st, memory_error);
  } catch (const std::length_error&) {
    set_error(st, memory_error);
  }
  return false;
}

}  // namespace tav
