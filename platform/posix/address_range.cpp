// Reserve and commit with mmap/mprotect. Ranges are remembered so a commit can never reach
// past its reservation into someone else's mapping.
#include "platform/address_range.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace tav::platform {
namespace {

// Maps each reservation's base to its byte length. commit_range refuses any base not found here,
// so only an address returned by reserve_range, and not yet released, can be committed.
std::map<void*, std::size_t>& ranges() {
  static std::map<void*, std::size_t> m;
  return m;
}
std::mutex& ranges_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* reserve_range(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  std::lock_guard<std::mutex> g(ranges_mutex());
  ranges()[p] = bytes;
  return p;
}

bool commit_range(void* base, std::size_t bytes, std::uint32_t* system_error) {
  std::size_t reserved = 0;
  {
    std::lock_guard<std::mutex> g(ranges_mutex());
    auto it = ranges().find(base);
    if (it != ranges().end()) reserved = it->second;
  }
  std::size_t page = page_size();
  // The size is rounded up to whole pages before the check: with 4096-byte pages, 5000 bytes
  // become 8192, and fail with kErrorInvalidAddress if the reservation is smaller.
  bytes = (bytes + page - 1) / page * page;
  if (reserved == 0 || bytes > reserved) {
    if (system_error) *system_error = kErrorInvalidAddress;
    return false;
  }
  if (mprotect(base, bytes, PROT_READ | PROT_WRITE) != 0) {
    // ENOMEM is reported as kErrorNotEnoughMemory; every other errno is reported as 1.
    if (system_error) *system_error = errno == ENOMEM ? kErrorNotEnoughMemory : 1;
    return false;
  }
  return true;
}

void release_range(void* base, std::size_t bytes) {
  if (!base) return;
  std::lock_guard<std::mutex> g(ranges_mutex());
  // The entry goes before the unmap, under the lock, so no later commit can find a base that is no
  // longer mapped.
  ranges().erase(base);
  munmap(base, bytes);
}

}  // namespace tav::platform
