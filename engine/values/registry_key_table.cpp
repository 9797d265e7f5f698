// The table of registry keys held by scripts.
#include "engine/values/registry_key_table.h"

namespace tav {

namespace {
constexpr std::size_t kMaxSlots = 0xFFFF;
constexpr std::uint16_t kMaxGeneration = 0x7FFF;  // keeps every number positive
}  // namespace

std::int32_t RegistryKeyTable::number_of(std::size_t slot, std::uint16_t generation) {
  // The generation fills the high 16 bits and slot + 1 the low 16, so the low half is never 0.
  // Slot 0 at generation 1 is 0x10001, or 65537.
  return static_cast<std::int32_t>((std::uint32_t(generation) << 16) | std::uint32_t(slot + 1));
}

bool RegistryKeyTable::slot_of(std::int32_t number, std::size_t& slot) const {
  if (number <= 0) return false;
  std::uint32_t low = std::uint32_t(number) & 0xFFFF;
  // A low half of 0, or one past the table's end, names no slot.
  if (low == 0 || low > slots_.size()) return false;
  slot = low - 1;
  const Slot& s = slots_[slot];
  // A removed slot, or one reused since, fails the generation match, so an old number finds
  // nothing.
  return s.used && number == number_of(slot, s.generation);
}

std::int32_t RegistryKeyTable::add(std::uintptr_t handle, int remote_kind) {
  std::size_t slot;
  // Freed slots are reused, the last freed first, before the table grows.
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    // At most 0xFFFF slots, so slot + 1 always fits the low 16 bits. A return of 0 reports a full
    // table.
    if (slots_.size() >= kMaxSlots) return 0;
    slot = slots_.size();
    slots_.emplace_back();
  }
  Slot& s = slots_[slot];
  s.handle = handle;
  s.remote_kind = remote_kind;
  // Generations cycle through 1..0x7FFF: 0 becomes 1, and 0x7FFF goes back to 1. A slot's old
  // number can therefore come back only after 32767 more takings of that slot.
  s.generation = static_cast<std::uint16_t>(s.generation % kMaxGeneration + 1);
  s.used = true;
  return number_of(slot, s.generation);
}

bool RegistryKeyTable::find(std::int32_t number, std::uintptr_t& handle, int& remote_kind) const {
  std::size_t slot;
  if (!slot_of(number, slot)) return false;
  handle = slots_[slot].handle;
  remote_kind = slots_[slot].remote_kind;
  return true;
}

bool RegistryKeyTable::remove(std::int32_t number) {
  std::size_t slot;
  if (!slot_of(number, slot)) return false;
  slots_[slot].used = false;
  slots_[slot].handle = 0;
  // The generation is kept, so the next add that takes this slot gives it a new number.
  free_.push_back(slot);
  return true;
}

std::vector<std::uintptr_t> RegistryKeyTable::open_handles() const {
  std::vector<std::uintptr_t> out;
  for (const Slot& s : slots_)
    if (s.used) out.push_back(s.handle);
  return out;
}

}  // namespace tav
