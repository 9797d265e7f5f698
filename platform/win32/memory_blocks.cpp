// Movable global memory on Windows: handles are the system's own HGLOBALs, so a host and the
// engine can pass blocks to each other and either side may free them.
#include "platform/memory_blocks.h"

#include <windows.h>

#include <cstring>

namespace tav::platform {
namespace {

static_assert(sizeof(HGLOBAL) == sizeof(MemHandle), "handles travel as 32-bit values");

HGLOBAL to_global(MemHandle handle) {
  return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle));
}
MemHandle to_handle(HGLOBAL global) {
  return static_cast<MemHandle>(reinterpret_cast<std::uintptr_t>(global));
}

}  // namespace

MemHandle mem_alloc(std::size_t bytes) {
  return to_handle(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes));
}

void* mem_lock(MemHandle handle) {
  return handle ? GlobalLock(to_global(handle)) : nullptr;
}

void mem_unlock(MemHandle handle) {
  if (handle) GlobalUnlock(to_global(handle));
}

MemHandle mem_realloc(MemHandle handle, std::size_t bytes) {
  if (!handle) return 0;
  HGLOBAL global = to_global(handle);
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
  return to_handle(grown);
}

std::size_t mem_size(MemHandle handle) {
  return handle ? GlobalSize(to_global(handle)) : 0;
}

void mem_free(MemHandle handle) {
  if (handle) GlobalFree(to_global(handle));
}

}  // namespace tav::platform
