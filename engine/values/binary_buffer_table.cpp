// The binary buffer table: allocating, releasing and freeing every slot at shutdown.
#include "engine/values/binary_buffer_table.h"

namespace tav {

int BinaryBufferTable::free_slot() const {
  for (int i = 0; i < kBinaryBufferSlots; ++i)
    if (!slots_[static_cast<std::size_t>(i)].in_use()) return i;
  return -1;
}

bool BinaryBufferTable::allocate(int slot, std::int32_t size) {
  BinaryBuffer& b = slots_[static_cast<std::size_t>(slot)];
  // A buffer of size 0 still owns a block, so that its slot reads as taken.
  platform::MemHandle h = platform::mem_alloc(size > 0 ? static_cast<std::size_t>(size) : 1);
  if (!h) return false;
  void* p = platform::mem_lock(h);
  if (!p) {
    platform::mem_free(h);
    return false;
  }
  b = BinaryBuffer{};
  b.memory = h;
  b.data = static_cast<std::uint8_t*>(p);
  b.size = size;
  return true;
}

void BinaryBufferTable::release(BinaryBuffer& b) {
  if (!b.in_use()) return;
  platform::mem_unlock(b.memory);
  platform::mem_free(b.memory);
  b = BinaryBuffer{};
}

void BinaryBufferTable::free_all() {
  for (BinaryBuffer& b : slots_) release(b);
}

}  // namespace tav
