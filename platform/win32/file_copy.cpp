// Whole-file copies and moves through Win32: a copy lands under a passing name beside its
// target and replaces the target in one call once it is complete.
#include "platform/file_copy.h"

#include <windows.h>

#include <string>

namespace tav::platform {
namespace {

std::wstring w(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

bool identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok != 0;
}

}  // namespace

bool same_file(std::u16string_view a, std::u16string_view b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return identity(w(a), x) && identity(w(b), y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

bool free_space(std::u16string_view folder, std::uint64_t& bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(w(folder).c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

bool copy_file(std::u16string_view from, std::u16string_view to) {
  const std::wstring target = w(to);
  const std::wstring passing = target + L".tav" + std::to_wstring(GetCurrentProcessId());
  if (!CopyFileW(w(from).c_str(), passing.c_str(), FALSE)) {
    DeleteFileW(passing.c_str());
    return false;
  }
  if (!MoveFileExW(passing.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(passing.c_str());
    return false;
  }
  return true;
}

bool move_file(std::u16string_view from, std::u16string_view to) {
  // Across volumes the system copies completely before it deletes the source.
  return MoveFileExW(w(from).c_str(), w(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool rename_file(std::u16string_view from, std::u16string_view to) {
  return MoveFileW(w(from).c_str(), w(to).c_str()) != 0;
}

}  // namespace tav::platform
