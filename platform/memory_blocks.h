// Movable global memory blocks: the host lends the engine its state, variable table and scripts
// as handles of this kind. Windows: the real Global* calls; elsewhere a handle table of our own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tav::platform {

// A 32-bit handle (an HGLOBAL on 32-bit Windows); 0 is "no block". It fits the 32-bit fields of
// the records hosts share with the engine (an array value holds one).
using MemHandle = std::uint32_t;

// A block as it crosses the exported entries: the system's own handle, pointer-sized on 64-bit
// Windows. On 32-bit Windows and elsewhere it is the MemHandle itself.
using HostHandle = std::uintptr_t;

// The engine's handle of a block a host lends; 0 for 0, or when no handle can be recorded.
// Asking again for the same block gives the same handle.
MemHandle mem_from_host(HostHandle handle);
// The system's handle of a block, as a host must be given it.
HostHandle mem_to_host(MemHandle handle);
// Drops the engine's handle of a lent block without freeing the block; a later mem_from_host of
// the same block records it again.
void mem_forget_host(MemHandle handle);

// A new movable, zero-filled block; 0 on failure.
MemHandle mem_alloc(std::size_t bytes);
// Locks the block and returns its address; nullptr for a bad handle. Locks nest.
void* mem_lock(MemHandle handle);
void mem_unlock(MemHandle handle);
// Resizes the block; the grown part is zero-filled. A locked block keeps its address or fails.
// Returns the (possibly new) handle, or 0 with the old block untouched.
MemHandle mem_realloc(MemHandle handle, std::size_t bytes);
std::size_t mem_size(MemHandle handle);
void mem_free(MemHandle handle);

// Locks a block for the lifetime of the guard.
class MemLock {
 public:
  explicit MemLock(MemHandle handle) : handle_(handle), ptr_(handle ? mem_lock(handle) : nullptr) {}
  ~MemLock() {
    if (ptr_) mem_unlock(handle_);
  }
  MemLock(const MemLock&) = delete;
  MemLock& operator=(const MemLock&) = delete;
  void* get() const { return ptr_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(ptr_);
  }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  MemHandle handle_;
  void* ptr_;
};

}  // namespace tav::platform
