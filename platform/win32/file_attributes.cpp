// Attributes, times and temporary files through Win32.
#include "platform/file_attributes.h"

#include <windows.h>

#include "platform/win32/civil_time.h"

namespace tav::platform {
namespace {

std::wstring w(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

bool read_attributes(std::u16string_view path, std::uint32_t& bits) {
  DWORD a = GetFileAttributesW(w(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  bits = a;
  return true;
}

bool write_attributes(std::u16string_view path, std::uint32_t bits) {
  return SetFileAttributesW(w(path).c_str(), bits) != 0;
}

// The last-write time is the default, taken for any field value other than creation or access.
bool read_file_time(std::u16string_view path, int field, CivilTime& local) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(w(path).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  FILETIME ft = fd.ftLastWriteTime;
  if (field == kTimeCreation) ft = fd.ftCreationTime;
  if (field == kTimeAccess) ft = fd.ftLastAccessTime;
  SYSTEMTIME utc, lt;
  // nullptr applies the current time zone's rules to the file time.
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &lt)) {
    // A time that cannot be converted is taken as the first moment of the DOS calendar.
    lt = SYSTEMTIME{1980, 1, 2, 1, 0, 0, 0, 0};
  }
  // The fallback still counts as success: read_file_time returns false only when the path cannot
  // be found.
  local = civil_of(lt);
  return true;
}

TimeSet write_file_time(std::u16string_view path, int field, const CivilTime& local) {
  SYSTEMTIME lt = system_time_of(local);
  SYSTEMTIME utc;
  FILETIME ft;
  // A local time that does not exist or cannot be converted fails as kBadTime before the file is
  // opened.
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &lt, &utc) || !SystemTimeToFileTime(&utc, &ft))
    return TimeSet::kBadTime;
  // Backup semantics lets directories be opened too, so folders can have their times set.
  HANDLE h = CreateFileW(w(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return TimeSet::kCannotOpen;
  // Only the requested time is passed; null pointers leave the other two times unchanged.
  const BOOL ok = SetFileTime(h, field == kTimeCreation ? &ft : nullptr,
                              field == kTimeAccess ? &ft : nullptr,
                              field == kTimeWrite ? &ft : nullptr);
  CloseHandle(h);
  return ok ? TimeSet::kDone : TimeSet::kCannotOpen;
}

TempFile create_temp_file(std::u16string_view prefix, std::u16string& out) {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  // A result above MAX_PATH is the size needed, not a length, so the folder did not fit.
  if (n == 0 || n > MAX_PATH) return TempFile::kNoFolder;
  wchar_t name[MAX_PATH + 1];
  // With 0 as the unique number, the system picks a new name and creates the empty file; only the
  // first three characters of the prefix are used.
  if (!GetTempFileNameW(folder, w(prefix).c_str(), 0, name)) return TempFile::kNotCreated;
  out = std::u16string(reinterpret_cast<const char16_t*>(name));
  return TempFile::kDone;
}

}  // namespace tav::platform
