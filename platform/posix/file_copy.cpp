// Whole-file copies and moves on POSIX: the data goes to a passing name in the target's folder
// and is renamed over the target once it is complete and flushed.
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/directories.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

bool native_path(std::u16string_view path, std::string& out) {
  if (!utf16_to_ansi(path, kCodePageUtf8, out) || out.find('\0') != std::string::npos)
    return false;
  for (char& c : out)
    if (c == '\\') c = '/';
  return true;
}

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool copy_bytes(int in, int out) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Copies a to a new passing file beside b and renames it onto b.
bool copy_native(const std::string& a, const std::string& b) {
  Fd in;
  in.fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat s;
  if (in.fd < 0 || ::fstat(in.fd, &s) != 0 || S_ISDIR(s.st_mode)) return false;
  std::string passing = b + ".tavXXXXXX";
  Fd out;
  out.fd = ::mkstemp(passing.data());
  if (out.fd < 0) return false;
  const bool written = copy_bytes(in.fd, out.fd) && ::fchmod(out.fd, s.st_mode & 07777) == 0 &&
                       ::fsync(out.fd) == 0;
  const timespec times[2] = {s.st_atim, s.st_mtim};
  const bool done = written && ::futimens(out.fd, times) == 0 && ::close(out.fd) == 0;
  out.fd = -1;
  if (!done || ::rename(passing.c_str(), b.c_str()) != 0) {
    ::unlink(passing.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool same_file(std::u16string_view a, std::u16string_view b) {
  std::string x, y;
  struct stat s, t;
  return native_path(a, x) && native_path(b, y) && ::stat(x.c_str(), &s) == 0 &&
         ::stat(y.c_str(), &t) == 0 && s.st_dev == t.st_dev && s.st_ino == t.st_ino;
}

bool free_space(std::u16string_view folder, std::uint64_t& bytes) {
  std::string p;
  struct statvfs v;
  if (!native_path(folder, p) || ::statvfs(p.c_str(), &v) != 0) return false;
  bytes = static_cast<std::uint64_t>(v.f_bavail) * v.f_frsize;
  return true;
}

bool copy_file(std::u16string_view from, std::u16string_view to) {
  std::string a, b;
  return native_path(from, a) && native_path(to, b) && copy_native(a, b);
}

bool move_file(std::u16string_view from, std::u16string_view to) {
  std::string a, b;
  if (!native_path(from, a) || !native_path(to, b)) return false;
  if (::rename(a.c_str(), b.c_str()) == 0) return true;
  // Across file systems: the target is complete before the source goes.
  return errno == EXDEV && copy_native(a, b) && ::unlink(a.c_str()) == 0;
}

bool rename_file(std::u16string_view from, std::u16string_view to) {
  return rename_no_replace(from, to);
}

}  // namespace tav::platform
