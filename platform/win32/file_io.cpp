// Files on Windows: the wide-character calls, with the sharing the script allows others.
#include "platform/file_io.h"

#include <windows.h>

#include <string>

namespace tav::platform {
namespace {

DWORD share_flags(int share) {
  return ((share & kShareRead) ? FILE_SHARE_READ : 0) |
         ((share & kShareWrite) ? FILE_SHARE_WRITE : 0);
}

std::intptr_t open_file(std::u16string_view path, DWORD access, int share, DWORD disposition) {
  std::u16string p(path);
  // A drive without a medium must fail the open, not ask the user.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(p.c_str()), access, share_flags(share), nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetErrorMode(old_mode);
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

HANDLE as_handle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

bool File::open_read(std::u16string_view path, int share) {
  close();
  handle_ = open_file(path, GENERIC_READ, share, OPEN_EXISTING);
  return is_open();
}

bool File::create_write(std::u16string_view path, int share) {
  close();
  handle_ = open_file(path, GENERIC_WRITE, share, CREATE_ALWAYS);
  return is_open();
}

std::int64_t File::read(void* buffer, std::size_t n) {
  DWORD got = 0;
  DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  if (!ReadFile(as_handle(handle_), buffer, want, &got, nullptr)) return -1;
  return got;
}

bool File::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    DWORD put = 0;
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    if (!WriteFile(as_handle(handle_), p, want, &put, nullptr) || put == 0) return false;
    p += put;
    n -= put;
  }
  return true;
}

bool File::open_update(std::u16string_view path, int share) {
  close();
  handle_ = open_file(path, GENERIC_WRITE, share, OPEN_ALWAYS);
  return is_open();
}

bool File::length(std::uint64_t& bytes) {
  LARGE_INTEGER n;
  if (!GetFileSizeEx(as_handle(handle_), &n) || n.QuadPart < 0) return false;
  bytes = static_cast<std::uint64_t>(n.QuadPart);
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (offset > 0x7FFFFFFFFFFFFFFFull) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(as_handle(handle_), to, nullptr, FILE_BEGIN) != 0;
}

bool File::truncate_here() {
  return SetEndOfFile(as_handle(handle_)) != 0;
}

void File::close() {
  if (handle_ == kClosed) return;
  CloseHandle(as_handle(handle_));
  handle_ = kClosed;
}

}  // namespace tav::platform
