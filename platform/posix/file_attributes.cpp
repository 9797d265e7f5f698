// Attributes and times on POSIX. Read-only comes from the permission bits (an access test
// passes for root whatever they say); hidden is a name that begins with "."; archive and
// system do not exist and read as clear, and setting them changes nothing.
#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/native_path.h"
#include "platform/text_codepage.h"

namespace tav::platform {
namespace {

bool dot_name(const std::string& p) {
  std::size_t slash = p.rfind('/');
  std::string_view name = std::string_view(p).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

CivilTime civil(const tm& t) {
  CivilTime c;
  c.year = t.tm_year + 1900;
  c.month = t.tm_mon + 1;
  c.day = t.tm_mday;
  c.hour = t.tm_hour;
  c.minute = t.tm_min;
  c.second = t.tm_sec;
  c.weekday = t.tm_wday;
  return c;
}

}  // namespace

bool read_attributes(std::u16string_view path, std::uint32_t& bits) {
  std::string p;
  struct stat s;
  if (!native_entry_path(path, p) || ::stat(p.c_str(), &s) != 0) return false;
  bits = 0;
  if ((s.st_mode & 0222) == 0) bits |= kAttrReadOnly;
  if (dot_name(p)) bits |= kAttrHidden;
  if (S_ISDIR(s.st_mode)) bits |= kAttrDirectory;
  if (bits == 0) bits = kAttrNormal;
  return true;
}

bool write_attributes(std::u16string_view path, std::uint32_t bits) {
  std::string p;
  struct stat s;
  if (!native_entry_path(path, p) || ::stat(p.c_str(), &s) != 0) return false;
  mode_t mode = s.st_mode & 07777;
  if (bits & kAttrReadOnly) {
    mode &= ~mode_t{0222};
  } else if ((mode & 0222) == 0) {
    // Clearing read-only gives the owner write access, as a new file of the owner has.
    mode |= S_IWUSR;
  }
  return mode == (s.st_mode & 07777) || ::chmod(p.c_str(), mode) == 0;
}

bool read_file_time(std::u16string_view path, int field, CivilTime& local) {
  std::string p;
  if (!native_entry_path(path, p)) return false;
  struct statx sx;
  if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  statx_timestamp ts = sx.stx_mtime;
  if (field == kTimeAccess) ts = sx.stx_atime;
  // Without a recorded birth time the last status change is the closest the system keeps.
  if (field == kTimeCreation) ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  time_t secs = static_cast<time_t>(ts.tv_sec);
  tm t;
  if (!::localtime_r(&secs, &t)) return false;
  local = civil(t);
  return true;
}

TimeSet write_file_time(std::u16string_view path, int field, const CivilTime& local) {
  tm t{};
  t.tm_year = local.year - 1900;
  t.tm_mon = local.month - 1;
  t.tm_mday = local.day;
  t.tm_hour = local.hour;
  t.tm_min = local.minute;
  t.tm_sec = local.second;
  t.tm_isdst = -1;
  errno = 0;
  const time_t secs = ::mktime(&t);
  if (secs == static_cast<time_t>(-1) && errno != 0) return TimeSet::kBadTime;
  std::string p;
  if (!native_entry_path(path, p)) return TimeSet::kCannotOpen;
  // The file must be writable by us, as on Windows where it is opened for writing.
  if (::access(p.c_str(), W_OK) != 0) return TimeSet::kCannotOpen;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  // No call sets a birth time: a creation time is accepted and left as the system keeps it.
  if (field == kTimeAccess) times[0] = {secs, 0};
  if (field == kTimeWrite) times[1] = {secs, 0};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0 ? TimeSet::kDone : TimeSet::kCannotOpen;
}

TempFile create_temp_file(std::u16string_view prefix, std::u16string& out) {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  struct stat s;
  if (::stat(folder.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return TempFile::kNoFolder;
  std::string head;
  if (!utf16_to_ansi(prefix.substr(0, 3), kCodePageUtf8, head) ||
      head.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
    head.clear();
  if (folder.back() != '/') folder += '/';
  std::string name = folder + head + "XXXXXX.tmp";
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return TempFile::kNotCreated;
  ::close(fd);
  return ansi_to_utf16(name, kCodePageUtf8, out) ? TempFile::kDone : TempFile::kNotCreated;
}

}  // namespace tav::platform
