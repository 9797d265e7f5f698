// Directories on Windows through the wide Win32 calls.
#include "platform/directories.h"

#include <windows.h>

namespace tav::platform {
namespace {

std::wstring w(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

std::u16string u(const wchar_t* s, std::size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

}  // namespace

// The first call asks for the size the buffer needs, terminator included; the second returns the
// length written, without it.
bool current_directory_w(std::u16string& out) {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return false;
  std::wstring buffer(n, L'\0');
  DWORD got = GetCurrentDirectoryW(n, buffer.data());
  // A result at or above n means the directory changed between the two calls and no longer fits,
  // so nothing is reported.
  if (got == 0 || got >= n) return false;
  out = u(buffer.data(), got);
  return true;
}

bool set_current_directory_w(std::u16string_view path) {
  return SetCurrentDirectoryW(w(path).c_str()) != 0;
}

// Anything the attributes cannot be read for, whether absent or unreachable, counts as missing.
PathKind path_kind(std::u16string_view path) {
  DWORD a = GetFileAttributesW(w(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory : PathKind::kFile;
}

bool make_directory(std::u16string_view path) {
  return CreateDirectoryW(w(path).c_str(), nullptr) != 0;
}

bool remove_directory(std::u16string_view path) {
  return RemoveDirectoryW(w(path).c_str()) != 0;
}

bool rename_no_replace(std::u16string_view from, std::u16string_view to) {
  // Without MOVEFILE_REPLACE_EXISTING the call refuses a target that exists.
  return MoveFileExW(w(from).c_str(), w(to).c_str(), MOVEFILE_COPY_ALLOWED) != 0;
}

// Returns the folder of the running executable with its trailing separator kept, e.g.
// C:\app\tav.exe gives C:\app\.
bool program_directory(std::u16string& out) {
  std::wstring buffer(32768, L'\0');
  // The host program's file, not the library this code lives in.
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result equal to the buffer size means the name was cut short, so it is refused.
  if (n == 0 || n >= buffer.size()) return false;
  buffer.resize(n);
  std::size_t cut = buffer.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return false;
  buffer.resize(cut + 1);
  out = u(buffer.data(), buffer.size());
  return true;
}

// Reads the per-drive current directory the system keeps in hidden environment variables named
// like "=D:"; a drive never visited has none, and the call fails.
bool drive_directory(char16_t letter, std::u16string& out) {
  wchar_t name[4] = {L'=', static_cast<wchar_t>(letter), L':', 0};
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  // A return at or above the buffer size is the size needed, not a length, so the value did not
  // fit.
  if (n == 0 || n >= 32768) return false;
  out = u(buffer, n);
  return true;
}

bool long_path(std::u16string_view path, std::u16string& out) {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetLongPathNameW(w(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // As with the environment read, a return at or above the buffer size gives the size needed, not
  // the path.
  if (n == 0 || n >= buffer.size()) return false;
  out = u(buffer.data(), n);
  return true;
}

bool short_path(std::u16string_view path, std::u16string& out) {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetShortPathNameW(w(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 || n >= buffer.size()) return false;
  out = u(buffer.data(), n);
  return true;
}

bool delete_file(std::u16string_view path) { return DeleteFileW(w(path).c_str()) != 0; }

// Reads the size from the directory entry without opening the file, so a file locked by others
// still answers; folders are refused.
bool entry_size(std::u16string_view path, std::uint64_t& bytes) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(w(path).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The two 32-bit halves are joined, e.g. high 1 and low 16 give 4294967312 bytes.
  bytes = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  return true;
}

// Returns 1 when the file opens for reading, 2 when another process holds it without read sharing,
// 0 for any other failure.
int probe_read(std::u16string_view path) {
  HANDLE h = CreateFileW(w(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 1;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? 2 : 0;
}

bool list_directory(std::u16string_view path, std::vector<DirEntry>& out) {
  std::wstring pattern = w(path);
  // The separator goes on only if missing, so both "C:\dir" and "C:\dir\" give "C:\dir\*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  // The long-path prefix lets a walk read folders deeper than the classic limit.
  if (pattern.size() >= MAX_PATH - 12 && pattern.rfind(L"\\\\", 0) != 0)
    pattern = L"\\\\?\\" + pattern;
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  // A search that matches nothing is an empty folder, not an error; other failures return false
  // with out left as it was.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::wstring_view name(fd.cFileName);
    // The self and parent entries are skipped so a recursive walk cannot loop back on itself.
    if (name == L"." || name == L"..") continue;
    DirEntry e;
    e.name = u(name.data(), name.size());
    e.attributes = fd.dwFileAttributes;
    // Junctions and linked folders count as not directories, so a walk that descends on this flag
    // does not follow them.
    e.directory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Sizes are filled only for files; folders keep whatever DirEntry holds by default.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      e.size = (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      e.allocated = e.size;
    }
    out.push_back(std::move(e));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return true;
}

}  // namespace tav::platform
