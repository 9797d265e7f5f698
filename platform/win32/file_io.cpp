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

bool File::open_existing_write(std::u16string_view path) {
  close();
  handle_ = open_file(path, GENERIC_WRITE, 0, OPEN_EXISTING);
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

// ---------------------------------------------------------------------------------------------
// Opening for the script's handles, positions

namespace tav::platform {

File::Opened File::open_as(std::u16string_view path, How how, int share) {
  close();
  DWORD access = how == How::kReadExisting ? GENERIC_READ : GENERIC_WRITE;
  DWORD disposition = how == How::kReadExisting ? OPEN_EXISTING
                      : how == How::kWriteNew   ? CREATE_ALWAYS
                                                : OPEN_ALWAYS;
  std::u16string p(path);
  // A missing disk or medium fails the call instead of asking the user.
  UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(p.c_str()), access, share_flags(share), nullptr,
                         disposition, 0, nullptr);
  DWORD failure = GetLastError();
  SetErrorMode(previous_mode);
  if (h == INVALID_HANDLE_VALUE) {
    SetLastError(failure);
    return failure == ERROR_SHARING_VIOLATION ? Opened::kSharingViolation : Opened::kFailed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return Opened::kYes;
}

bool File::seek_end() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(as_handle(handle_), zero, nullptr, FILE_END) != 0;
}

// ---------------------------------------------------------------------------------------------
// Whole-file replacement

namespace {

LPCWSTR wide(const std::u16string& s) {
  return reinterpret_cast<LPCWSTR>(s.c_str());
}

// The folder of a path, from its full form; empty when it cannot be had.
std::u16string folder_of(const std::u16string& path) {
  wchar_t full[MAX_PATH * 4];
  wchar_t* name = nullptr;
  DWORD n = GetFullPathNameW(wide(path), MAX_PATH * 4, full, &name);
  if (n == 0 || n >= MAX_PATH * 4 || !name) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(full), name - full);
}

}  // namespace

bool FileReplacement::begin(std::u16string_view target, int share) {
  target_.assign(target);
  DWORD attributes = GetFileAttributesW(wide(target_));
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    // A read-only file refuses writing also where the system would let its owner through.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    // The old file must be open to us for writing, as writing it in place would need.
    HANDLE probe = CreateFileW(wide(target_), GENERIC_WRITE, share_flags(share), nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    CloseHandle(probe);
  }
  std::u16string folder = folder_of(target_);
  wchar_t temp[MAX_PATH * 4 + 16];
  if (!folder.empty() && folder.size() < MAX_PATH - 14 &&
      GetTempFileNameW(wide(folder), L"tav", 0, temp)) {
    beside_.assign(reinterpret_cast<const char16_t*>(temp));
    file_.handle_ = open_file(beside_, GENERIC_WRITE, share, CREATE_ALWAYS);
    if (file_.is_open()) return true;
    DeleteFileW(temp);
  }
  beside_.clear();  // no file can be made beside it: written in place
  return file_.create_write(target_, share);
}

bool FileReplacement::commit() {
  if (!file_.is_open()) return false;
  HANDLE h = as_handle(file_.handle_);
  file_.handle_ = File::kClosed;
  bool ok = CloseHandle(h) != 0;
  if (beside_.empty()) {
    done_ = true;
    return ok;
  }
  if (!ok) return false;
  DWORD attributes = GetFileAttributesW(wide(target_));
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Replacing keeps the old file's security, streams and time of creation where the system
    // can; its attributes are given back in any case.
    done_ = ReplaceFileW(wide(target_), wide(beside_), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr) != 0;
  }
  if (!done_) done_ = MoveFileExW(wide(beside_), wide(target_), MOVEFILE_REPLACE_EXISTING) != 0;
  if (done_ && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(wide(target_), attributes);
  return done_;
}

FileReplacement::~FileReplacement() {
  file_.close();
  if (done_ || beside_.empty()) return;
  SetFileAttributesW(wide(beside_), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(wide(beside_));
}

}  // namespace tav::platform

namespace tav::platform {

unsigned long last_file_error() {
  return GetLastError();
}

}  // namespace tav::platform
