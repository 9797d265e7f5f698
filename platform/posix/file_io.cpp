// Files without Windows: POSIX descriptors. There are no sharing modes to honour here.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/native_path.h"
#include "platform/text_codepage.h"

namespace tav::platform {

// The unnamed int is ignored, as there are no sharing modes here. Any descriptor already held is
// closed first, so a failed open leaves this File closed rather than still holding the old file.
bool File::open_read(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

// The 0666 is narrowed by the process umask, so a umask of 022 gives a new file 0644. An existing
// file keeps its mode and is cut to length zero.
bool File::create_write(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

// Returns the byte count, 0 at the end of the file, or -1 on an error. An interrupted call is
// retried. A count below n is not an error and is returned as it is.
std::int64_t File::read(void* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

// Loops because write may accept fewer bytes than asked. An interrupted call is retried. Any other
// failure returns false, and part of the data may already be in the file by then. An n of zero
// returns true without a call.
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

// On a closed File this does nothing, which is what lets every open method call it first without
// checking.
void File::close() {
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

}  // namespace tav::platform

namespace tav::platform {

// Unlike create_write there is no O_TRUNC. An existing file keeps its content and the position
// starts at 0, so writes overwrite from the start until seek_end or truncate_here changes that.
bool File::open_update(std::u16string_view path, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

// Without O_CREAT the open fails when the file does not exist.
bool File::open_existing_write(std::u16string_view path) {
  close();
  std::string p;
  if (!native_path(path, p)) return false;
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

// fstat on the open descriptor reports the current size, so bytes already written through this
// File are counted.
bool File::length(std::uint64_t& bytes) {
  struct stat s;
  if (::fstat(static_cast<int>(handle_), &s) != 0 || s.st_size < 0) return false;
  bytes = static_cast<std::uint64_t>(s.st_size);
  return true;
}

// off_t is signed, so offsets above INT64_MAX are refused rather than turned negative. A seek past
// the end is allowed.
bool File::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// Cuts the file at the current position. For example, after open_update and writing 10 bytes over
// a 100-byte file, the remaining 90 old bytes are dropped.
bool File::truncate_here() {
  off_t at = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(static_cast<int>(handle_), at) == 0;
}

}  // namespace tav::platform

// ---------------------------------------------------------------------------------------------
// Opening for the script's handles, positions

namespace tav::platform {

// kReadExisting never creates a file. kWriteNew creates or empties one. kWriteAppend creates but
// keeps the content and still starts at offset 0, so writing at the end takes a seek_end call.
File::Opened File::open_as(std::u16string_view path, How how, int) {
  close();
  std::string p;
  if (!native_path(path, p)) return Opened::kFailed;
  int flags = O_CLOEXEC;
  switch (how) {
    case How::kReadExisting:
      flags |= O_RDONLY;
      break;
    case How::kWriteNew:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case How::kWriteAppend:
      flags |= O_WRONLY | O_CREAT;
      break;
  }
  // A write-mode open of a folder fails already, but a read-only open of one succeeds and is
  // caught by the fstat check below.
  int fd = ::open(p.c_str(), flags, 0666);
  if (fd < 0) return Opened::kFailed;
  struct stat info;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {  // Windows opens no folder as a file
    ::close(fd);
    return Opened::kFailed;
  }
  handle_ = fd;
  return Opened::kYes;
}

bool File::seek_end() {
  return ::lseek(static_cast<int>(handle_), 0, SEEK_END) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Whole-file replacement

namespace {

// The umask can only be read by setting it, so it is set to 0 and put straight back. For example,
// a mask of 027 gives 0640.
mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// For a new name or a plain file, a temporary file is made in the target's folder and written
// through file_, and commit renames it over the target. Anything else is opened with create_write
// and written in place.
bool FileReplacement::begin(std::u16string_view target, int share) {
  std::string p;
  if (!native_path(target, p)) return false;
  struct stat info;
  const bool exists = ::stat(p.c_str(), &info) == 0;
  if (exists) {
    // The old file must be writable by us, as writing it in place would need.
    if (S_ISDIR(info.st_mode)) return false;
    // The probe only tests write access and is closed at once; the old file is neither truncated
    // nor changed.
    int probe = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    // A link is followed: the file it names is the one replaced.
    if (char* real = ::realpath(p.c_str(), nullptr)) {
      p = real;
      std::free(real);
    }
  }
  // An existing file that is not regular, such as a FIFO, skips the temporary and falls through to
  // writing in place.
  if (!exists || S_ISREG(info.st_mode)) {
    std::size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    // For example, /home/u/notes.txt gives /home/u/.notes.txt.XXXXXX. mkostemp fills in the X's
    // and creates the file with mode 0600. Keeping it in the same folder keeps the later rename on
    // one file system. A path with no slash puts it in the current folder.
    std::string temp = folder + "." + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
      // The temporary takes the old file's owner, group and permission bits. A new file is widened
      // from 0600 to what a plain create gives under the umask.
      if (exists) {
        if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
          // Another owner cannot be given by us; the file stays ours.
        }
        ::fchmod(fd, info.st_mode & 07777);
      } else {
        ::fchmod(fd, new_file_mode());
      }
      file_.handle_ = fd;
      std::u16string wide_temp, wide_real;
      // If either path cannot be turned back into UTF-16, the temporary is closed and removed, and
      // the code falls back to writing in place.
      if (ansi_to_utf16(temp, kCodePageUtf8, wide_temp) &&
          ansi_to_utf16(p, kCodePageUtf8, wide_real)) {
        beside_ = std::move(wide_temp);
        target_ = std::move(wide_real);
        return true;
      }
      file_.close();
      ::unlink(temp.c_str());
    }
  }
  // No file can be made beside it (or it is no plain file): written in place.
  beside_.clear();
  // An empty beside_ marks in-place mode for commit and the destructor. The caller's target, not
  // the resolved p, is opened.
  return file_.create_write(target, share);
}

// The descriptor is closed here directly so that close's result counts. done_ is set only on
// success, so after a failed rename the destructor removes the temporary and the target stays as
// it was.
bool FileReplacement::commit() {
  if (!file_.is_open()) return false;
  int fd = static_cast<int>(file_.handle_);
  file_.handle_ = File::kClosed;
  bool ok = ::close(fd) == 0;
  if (beside_.empty()) {
    done_ = true;
    return ok;
  }
  std::string from, to;
  ok = ok && native_path(beside_, from) && native_path(target_, to) &&
       ::rename(from.c_str(), to.c_str()) == 0;
  if (ok) done_ = true;
  return ok;
}

// Without a successful commit the temporary is unlinked. In in-place mode nothing is removed, so
// whatever was written stays in the target.
FileReplacement::~FileReplacement() {
  file_.close();
  if (done_ || beside_.empty()) return;
  std::string from;
  if (native_path(beside_, from)) ::unlink(from.c_str());
}

}  // namespace tav::platform

namespace tav::platform {

// Reflects the failing call only when read before anything else sets errno.
unsigned long last_file_error() {
  return static_cast<unsigned long>(errno);
}

}  // namespace tav::platform
