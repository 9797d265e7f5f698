// The binary buffer table of an instance: 128 slots of fixed-size byte blocks that scripts name
// by handle (slot + 987659). Every handle from a script is checked here before any byte is
// reached, so a made-up number or the handle of a freed buffer never touches memory.
#pragma once

#include <array>
#include <cstdint>

#include "platform/memory_blocks.h"

namespace tav {

inline constexpr int kBinaryBufferSlots = 128;
inline constexpr std::int32_t kBinaryHandleBase = 987659;

struct BinaryBuffer {
  platform::MemHandle memory = 0;  // 0: the slot is free
  std::uint8_t* data = nullptr;    // locked for the buffer's whole life
  std::int32_t size = 0;
  std::int32_t eod = 0;
  std::int32_t ole_type = 0;
  std::int32_t ole_direction = 0;
  bool in_use() const { return memory != 0; }
};

class BinaryBufferTable {
 public:
  BinaryBufferTable() = default;
  ~BinaryBufferTable() { free_all(); }
  BinaryBufferTable(const BinaryBufferTable&) = delete;
  BinaryBufferTable& operator=(const BinaryBufferTable&) = delete;

  // The buffer a handle names, or nullptr when it names no slot in use.
  BinaryBuffer* find(std::int64_t handle) {
    std::int64_t slot = handle - kBinaryHandleBase;
    if (slot < 0 || slot >= kBinaryBufferSlots) return nullptr;
    BinaryBuffer& b = slots_[static_cast<std::size_t>(slot)];
    return b.in_use() ? &b : nullptr;
  }
  // The lowest free slot, or -1 when all are taken.
  int free_slot() const;
  // A zero-filled block of `size` bytes in slot `slot`; false when the memory cannot be had.
  bool allocate(int slot, std::int32_t size);
  void release(BinaryBuffer& b);
  void free_all();
  int slot_of(const BinaryBuffer& b) const { return static_cast<int>(&b - slots_.data()); }
  BinaryBuffer* at_slot(std::int64_t slot) {
    if (slot < 0 || slot >= kBinaryBufferSlots) return nullptr;
    BinaryBuffer& b = slots_[static_cast<std::size_t>(slot)];
    return b.in_use() ? &b : nullptr;
  }

 private:
  std::array<BinaryBuffer, kBinaryBufferSlots> slots_{};
};

}  // namespace tav
