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
#include "platform/posix/native_path.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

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

// Copies a to b. A new target is written in place and removed again when the copy fails; an
// existing one is only replaced, in one rename, by a complete and flushed copy written beside
// it, so that neither a failure nor a crash part way leaves it half old and half new.
bool copy_native(const std::string& a, const std::string& b) {
  Fd in;
  in.fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat s;
  if (in.fd < 0 || ::fstat(in.fd, &s) != 0 || S_ISDIR(s.st_mode)) return false;
  Fd out;
  std::string written_name = b;
  out.fd = ::open(b.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool replacing = out.fd < 0;
  if (replacing) {
    if (errno != EEXIST) return false;
    written_name = b + ".tavXXXXXX";
    out.fd = ::mkstemp(written_name.data());
    if (out.fd < 0) return false;
  }
  const timespec times[2] = {s.st_atim, s.st_mtim};
  const bool done = copy_bytes(in.fd, out.fd) && ::fchmod(out.fd, s.st_mode & 07777) == 0 &&
                    (!replacing || ::fsync(out.fd) == 0) && ::futimens(out.fd, times) == 0 &&
                    ::close(out.fd) == 0;
  out.fd = -1;
  if (!done || (replacing && ::rename(written_name.c_str(), b.c_str()) != 0)) {
    ::unlink(written_name.c_str());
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
