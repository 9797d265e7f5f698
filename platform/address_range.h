// Reserve-then-commit address ranges, for the string heap that grows in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav::platform {

// System error numbers the heap cares about (the Windows values, used on every platform).
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidAddress = 487;

std::size_t page_size();
// Reserves (does not commit) `bytes` of address space; nullptr on failure.
void* reserve_range(std::size_t bytes);
// Commits the first `bytes` of a reserved range, readable and writable. On failure returns false
// and stores the system error number.
bool commit_range(void* base, std::size_t bytes, std::uint32_t* system_error);
void release_range(void* base, std::size_t bytes);

}  // namespace tav::platform
