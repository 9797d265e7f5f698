// Files without Windows: POSIX descriptors. There are no sharing modes to honour here.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

bool native_path(std::u16string_view path, std::string& out) {
  return utf16_to_ansi(path, kCodePageUtf8, out) && out.find('\0') == std::string::npos;
}

}  // namespace

bool File::open_read(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool File::create_write(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

std::int64_t File::read(void* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool File::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = ::write(static_cast<int>(handle_), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void File::close() {
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace tav::platform

namespace tav::platform {

bool File::open_update(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool File::length(std::uint64_t& bytes) {
  struct stat s;
  if (::fstat(static_cast<int>(handle_), &s) != 0 || s.st_size < 0) return false;
  bytes = static_cast<std::uint64_t>(s.st_size);
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::truncate_here() {
  off_t at = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(static_cast<int>(handle_), at) == 0;
}

}  // namespace tav::platform
