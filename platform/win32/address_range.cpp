// Reserve-then-commit address ranges on Windows, so the string heap grows without moving.
#include "platform/address_range.h"

#include <windows.h>

namespace tav::platform {

std::size_t page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

void* reserve_range(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_READWRITE);
}

bool commit_range(void* base, std::size_t bytes, std::uint32_t* system_error) {
  // Committing pages that are already committed is allowed and keeps their contents.
  if (VirtualAlloc(base, bytes, MEM_COMMIT, PAGE_READWRITE)) return true;
  if (system_error) *system_error = GetLastError();
  return false;
}

void release_range(void* base, std::size_t) {
  // MEM_RELEASE needs size 0: the whole reservation goes at once.
  if (base) VirtualFree(base, 0, MEM_RELEASE);
}

}  // namespace tav::platform
