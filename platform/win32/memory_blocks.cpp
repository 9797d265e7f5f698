// Movable global memory on Windows: the blocks are the system's own HGLOBALs, so a host and the
// engine can pass blocks to each other and either side may free them.
#include "platform/memory_blocks.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace tav::platform {
namespace {

#if defined(_WIN64)

// A 64-bit HGLOBAL need not fit the 32-bit handle fields of the shared records, so each block
// the engine touches gets a handle of ours: index + 1 into this table of the system's handles.
// The reverse index gives a block a host lends on every call the same handle each time.
class HandleTable {
 public:
  MemHandle add(HGLOBAL global) {
    Guard g(lock_);
    try {
      if (auto it = index_.find(global); it != index_.end()) return it->second;
      std::size_t slot;
      if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
      } else {
        if (slots_.size() >= 0xFFFFFFF0u) return 0;
        slots_.push_back(nullptr);
        slot = slots_.size() - 1;
      }
      MemHandle handle = static_cast<MemHandle>(slot + 1);
      try {
        index_.emplace(global, handle);
      } catch (...) {
        free_.push_back(static_cast<std::uint32_t>(slot));
        throw;
      }
      slots_[slot] = global;
      return handle;
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }

  HGLOBAL get(MemHandle handle) {
    Guard g(lock_);
    return handle && handle <= slots_.size() ? slots_[handle - 1] : nullptr;
  }

  // GlobalReAlloc may hand back another HGLOBAL; our handle follows the block.
  void replace(MemHandle handle, HGLOBAL global) {
    Guard g(lock_);
    if (!handle || handle > slots_.size() || !slots_[handle - 1]) return;
    index_.erase(slots_[handle - 1]);
    slots_[handle - 1] = global;
    try {
      index_.emplace(global, handle);
    } catch (const std::bad_alloc&) {
      // Without its index entry the block is only found by our handle, which stays valid.
    }
  }

  void remove(MemHandle handle) {
    Guard g(lock_);
    if (!handle || handle > slots_.size() || !slots_[handle - 1]) return;
    index_.erase(slots_[handle - 1]);
    slots_[handle - 1] = nullptr;
    try {
      free_.push_back(handle - 1);
    } catch (const std::bad_alloc&) {
      // The slot is only lost for reuse.
    }
  }

 private:
  struct Guard {
    explicit Guard(SRWLOCK& l) : l_(l) { AcquireSRWLockExclusive(&l_); }
    ~Guard() { ReleaseSRWLockExclusive(&l_); }
    SRWLOCK& l_;
  };
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<HGLOBAL> slots_;
  std::vector<std::uint32_t> free_;
  std::unordered_map<HGLOBAL, MemHandle> index_;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

HGLOBAL to_global(MemHandle handle) { return handles().get(handle); }
MemHandle record(HGLOBAL global) { return global ? handles().add(global) : 0; }
MemHandle follow(MemHandle handle, HGLOBAL moved) {
  handles().replace(handle, moved);
  return handle;
}
void forget(MemHandle handle) { handles().remove(handle); }

#else

// On 32-bit Windows the engine's handle is the HGLOBAL itself: hosts and extenders read it from
// the shared records and lock it with the system's calls.
static_assert(sizeof(HGLOBAL) == sizeof(MemHandle), "handles travel as 32-bit values");

HGLOBAL to_global(MemHandle handle) {
  return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle));
}
MemHandle record(HGLOBAL global) {
  return static_cast<MemHandle>(reinterpret_cast<std::uintptr_t>(global));
}
MemHandle follow(MemHandle, HGLOBAL moved) { return record(moved); }
void forget(MemHandle) {}

#endif

}  // namespace

MemHandle mem_alloc(std::size_t bytes) {
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!global) return 0;
  MemHandle handle = record(global);
  if (!handle) GlobalFree(global);
  return handle;
}

void* mem_lock(MemHandle handle) {
  HGLOBAL global = handle ? to_global(handle) : nullptr;
  return global ? GlobalLock(global) : nullptr;
}

void mem_unlock(MemHandle handle) {
  if (HGLOBAL global = handle ? to_global(handle) : nullptr) GlobalUnlock(global);
}

MemHandle mem_realloc(MemHandle handle, std::size_t bytes) {
  HGLOBAL global = handle ? to_global(handle) : nullptr;
  if (!global) return 0;
  UINT flags = GlobalFlags(global);
  if (flags == GMEM_INVALID_HANDLE) return 0;
  std::size_t old_size = GlobalSize(global);
  // GMEM_MOVEABLE lets the system move even a locked block; without it a locked block is only
  // resized in place, which is what callers holding its address rely on.
  bool locked = (flags & GMEM_LOCKCOUNT) != 0;
  HGLOBAL grown = GlobalReAlloc(global, bytes, GMEM_ZEROINIT | (locked ? 0 : GMEM_MOVEABLE));
  if (!grown) return 0;
  // GMEM_ZEROINIT only covers what the heap adds beyond its own rounding of the old size, so
  // clear the whole grown part ourselves.
  std::size_t new_size = GlobalSize(grown);
  if (new_size > old_size) {
    if (void* p = GlobalLock(grown)) {
      std::memset(static_cast<char*>(p) + old_size, 0, new_size - old_size);
      GlobalUnlock(grown);
    }
  }
  return grown == global ? handle : follow(handle, grown);
}

std::size_t mem_size(MemHandle handle) {
  HGLOBAL global = handle ? to_global(handle) : nullptr;
  return global ? GlobalSize(global) : 0;
}

void mem_free(MemHandle handle) {
  HGLOBAL global = handle ? to_global(handle) : nullptr;
  if (!global) return;
  forget(handle);
  GlobalFree(global);
}

MemHandle mem_from_host(HostHandle handle) {
  return record(reinterpret_cast<HGLOBAL>(handle));
}

HostHandle mem_to_host(MemHandle handle) {
  return reinterpret_cast<HostHandle>(handle ? to_global(handle) : nullptr);
}

void mem_forget_host(MemHandle handle) { forget(handle); }

}  // namespace tav::platform
