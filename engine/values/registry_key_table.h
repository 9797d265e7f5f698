// The registry keys a script holds: the script sees a number, the system handle stays here, so
// that a made-up or closed number never reaches the system. Each key carries the remote kind of
// the registry it belongs to (0 local or not stated, 1 a 32-bit remote system, 2 a 64-bit one).
#pragma once

#include <cstdint>
#include <vector>

namespace tav {

class RegistryKeyTable {
 public:
  // The script's number for a newly opened key; 0 when no number is left.
  std::int32_t add(std::uintptr_t handle, int remote_kind);
  // The key behind a number the table gave out and has not taken back.
  bool find(std::int32_t number, std::uintptr_t& handle, int& remote_kind) const;
  // Takes the number back; false when it was not given out or already taken back.
  bool remove(std::int32_t number);
  // Every key still open, for closing when the instance ends.
  std::vector<std::uintptr_t> open_handles() const;

 private:
  struct Slot {
    std::uintptr_t handle = 0;
    int remote_kind = 0;
    std::uint16_t generation = 0;
    bool used = false;
  };
  // A number is the slot's position plus one in its low 16 bits and the slot's generation above
  // them, so a number closed and handed out again for another key no longer matches.
  static std::int32_t number_of(std::size_t slot, std::uint16_t generation);
  bool slot_of(std::int32_t number, std::size_t& slot) const;

  std::vector<Slot> slots_;
  std::vector<std::size_t> free_;
};

}  // namespace tav
