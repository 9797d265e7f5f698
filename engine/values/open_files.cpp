// The open-file table: numbering, look-up and release of the files a script holds.
#include "engine/values/open_files.h"

namespace tav {
namespace {

// A number is the slot in its low 7 bits and a serial above them; the serial stays below 2^24
// so that every number is positive.
constexpr std::uint32_t kSlotBits = 7;
constexpr std::uint32_t kSerialLimit = 1u << 24;

}  // namespace

void OpenFileSlot::release() {
  file.close();
  number = 0;
  flags = 0;
  encoding = file_encoding::kAnsi;
  unicode_result = false;
  buffer_chars = 0;
  std::vector<char>().swap(buffer);
  cursor = filled = 0;
  has_odd_byte = false;
}

OpenFileSlot* OpenFileTable::take_free() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].number != 0) continue;
    serial_ = serial_ + 1 < kSerialLimit ? serial_ + 1 : 1;
    slots_[i].number = static_cast<std::int32_t>((serial_ << kSlotBits) | i);
    return &slots_[i];
  }
  return nullptr;
}

OpenFileSlot* OpenFileTable::find(std::int32_t number) {
  if (number <= 0) return nullptr;
  OpenFileSlot& slot = slots_[static_cast<std::uint32_t>(number) & (kMaxOpenFiles - 1)];
  return slot.number == number ? &slot : nullptr;
}

void OpenFileTable::close_all() {
  for (OpenFileSlot& slot : slots_)
    if (slot.number != 0) slot.release();
}

}  // namespace tav
