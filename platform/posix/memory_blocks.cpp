// Movable memory blocks on POSIX: a handle table of our own, so engine code keeps the
// handle/lock discipline that Windows hosts rely on.
#include "platform/memory_blocks.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tav::platform {
namespace {

struct Block {
  void* data = nullptr;
  std::size_t size = 0;
  int locks = 0;
  bool used = false;
};

// Handles are index + 1, so 0 stays "no block". Slots of freed blocks are reused.
std::vector<Block>& blocks() {
  static std::vector<Block> table;
  return table;
}
std::mutex& table_mutex() {
  static std::mutex m;
  return m;
}

Block* find(MemHandle h) {
  auto& t = blocks();
  if (h == 0 || h > t.size() || !t[h - 1].used) return nullptr;
  return &t[h - 1];
}

}  // namespace

MemHandle mem_alloc(std::size_t bytes) {
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) return 0;
  std::lock_guard<std::mutex> g(table_mutex());
  auto& t = blocks();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!t[i].used) {
      t[i] = Block{p, bytes, 0, true};
      return static_cast<MemHandle>(i + 1);
    }
  }
  if (t.size() >= 0xFFFFFFF0u) {
    std::free(p);
    return 0;
  }
  t.push_back(Block{p, bytes, 0, true});
  return static_cast<MemHandle>(t.size());
}

void* mem_lock(MemHandle handle) {
  std::lock_guard<std::mutex> g(table_mutex());
  Block* b = find(handle);
  if (!b) return nullptr;
  ++b->locks;
  return b->data;
}

void mem_unlock(MemHandle handle) {
  std::lock_guard<std::mutex> g(table_mutex());
  if (Block* b = find(handle); b && b->locks > 0) --b->locks;
}

MemHandle mem_realloc(MemHandle handle, std::size_t bytes) {
  std::lock_guard<std::mutex> g(table_mutex());
  Block* b = find(handle);
  if (!b) return 0;
  if (bytes <= b->size) {
    b->size = bytes;
    return handle;
  }
  // A locked block may not move: growing it in place is all we could do, and realloc gives no
  // such promise.
  if (b->locks > 0) return 0;
  void* p = std::realloc(b->data, bytes);
  if (!p) return 0;
  std::memset(static_cast<char*>(p) + b->size, 0, bytes - b->size);
  b->data = p;
  b->size = bytes;
  return handle;
}

std::size_t mem_size(MemHandle handle) {
  std::lock_guard<std::mutex> g(table_mutex());
  Block* b = find(handle);
  return b ? b->size : 0;
}

void mem_free(MemHandle handle) {
  std::lock_guard<std::mutex> g(table_mutex());
  if (Block* b = find(handle)) {
    std::free(b->data);
    *b = Block{};
  }
}

// A host of the native build shares the engine's handle table, so its handles need no mapping.
MemHandle mem_from_host(HostHandle handle) {
  return handle <= 0xFFFFFFFFu ? static_cast<MemHandle>(handle) : 0;
}
HostHandle mem_to_host(MemHandle handle) { return handle; }
void mem_forget_host(MemHandle) {}

}  // namespace tav::platform
