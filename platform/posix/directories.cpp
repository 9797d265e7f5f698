// Directories on POSIX: UTF-8 paths, a backslash taken as a separator, no drives.
#include "platform/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "platform/posix/native_path.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

// Native names are UTF-8, so they are converted through the UTF-8 code page; false when a name
// does not convert.
bool wide(std::string_view text, std::u16string& out) {
  return ansi_to_utf16(text, kCodePageUtf8, out);
}

}  // namespace

bool current_directory_w(std::u16string& out) {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) break;
    // ERANGE means the buffer is too short, so it doubles and the call is retried; any other
    // failure ends with false.
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  // getcwd writes a terminated string into the larger buffer, so the buffer is cut at the
  // terminator.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return wide(buffer, out);
}

bool set_current_directory_w(std::u16string_view path) {
  std::string p;
  return native_path(path, p) && ::chdir(p.c_str()) == 0;
}

PathKind path_kind(std::u16string_view path) {
  std::string p;
  struct stat s;
  if (!native_path(path, p) || ::stat(p.c_str(), &s) != 0) return PathKind::kMissing;
  return S_ISDIR(s.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

bool make_directory(std::u16string_view path) {
  std::string p;
  return native_path(path, p) && ::mkdir(p.c_str(), 0777) == 0;
}

bool remove_directory(std::u16string_view path) {
  std::string p;
  return native_path(path, p) && ::rmdir(p.c_str()) == 0;
}

bool rename_no_replace(std::u16string_view from, std::u16string_view to) {
  std::string a, b;
  if (!native_path(from, a) || !native_path(to, b)) return false;
#ifdef SYS_renameat2
  // RENAME_NOREPLACE (1): the kernel refuses an existing target in the same step.
  if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), 1u) == 0) return true;
  // EINVAL (a file system without the flag) or ENOSYS (a kernel without the call) falls through to
  // the check below; any other failure, an existing target included, returns false.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without the no-replace flag: refuse any target that is there now.
  struct stat s;
  // lstat counts a symbolic link at the target as present even when the link's own target is
  // missing.
  if (::lstat(b.c_str(), &s) == 0) return false;
  return ::rename(a.c_str(), b.c_str()) == 0;
}

bool program_directory(std::u16string& out) {
  std::string buffer(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // is refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(n));
  // The trailing slash is kept: "/a/b/prog" gives "/a/b/".
  buffer.erase(buffer.rfind('/') + 1);
  return wide(buffer, out);
}

bool drive_directory(char16_t, std::u16string&) { return false; }

bool long_path(std::u16string_view path, std::u16string& out) {
  out.assign(path);
  return true;
}

bool short_path(std::u16string_view, std::u16string&) { return false; }

bool delete_file(std::u16string_view path) {
  std::string p;
  return native_path(path, p) && ::unlink(p.c_str()) == 0;
}

bool entry_size(std::u16string_view path, std::uint64_t& bytes) {
  std::string p;
  struct stat s;
  // A directory has no size here, so it returns false like a missing entry.
  if (!native_path(path, p) || ::stat(p.c_str(), &s) != 0 || S_ISDIR(s.st_mode)) return false;
  bytes = static_cast<std::uint64_t>(s.st_size);
  return true;
}

int probe_read(std::u16string_view path) {
  std::string p;
  if (!native_path(path, p)) return 0;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; 1 means an openable
  // non-directory, 0 anything else.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat s;
  const bool file = ::fstat(fd, &s) == 0 && !S_ISDIR(s.st_mode);
  ::close(fd);
  return file ? 1 : 0;
}

bool list_directory(std::u16string_view path, std::vector<DirEntry>& out) {
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // On success closedir also closes fd; if fdopendir fails, fd is still open and is closed by
  // hand.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // Entries are looked at relative to the open folder, so no path ever grows past a limit.
  while (dirent* d = ::readdir(dir.get())) {
    std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    struct stat s;
    // The link itself is described, not what it points to; an entry removed since readdir returned
    // it is skipped.
    if (::fstatat(fd, d->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0) continue;
    DirEntry e;
    if (!wide(name, e.name)) continue;
    // For example, a dot-file with no write bits gets 0x01 | 0x02 = 0x03, and a writable ordinary
    // file gets 0, which becomes 0x80.
    e.directory = S_ISDIR(s.st_mode);
    // The numbering of platform/file_attributes.h: read-only 1, hidden 2, directory 16.
    e.attributes = ((s.st_mode & 0222) == 0 ? 0x01u : 0u) | (name[0] == '.' ? 0x02u : 0u) |
                   (e.directory ? 0x10u : 0u);
    if (e.attributes == 0) e.attributes = 0x80u;  // "normal": nothing else set
    if (S_ISREG(s.st_mode)) {
      e.size = static_cast<std::uint64_t>(s.st_size);
      // st_blocks counts 512-byte units, so 9 blocks give 4608; entries that are not regular files
      // keep DirEntry's own size fields.
      e.allocated = static_cast<std::uint64_t>(s.st_blocks) * 512u;
    }
    out.push_back(std::move(e));
  }
  // True even when some entries were skipped above.
  return true;
}

}  // namespace tav::platform
