// The string heap: a host-reserved address range holding every script string. Strings are named
// by 32-bit offsets from the base, so the heap grows in place by committing more of the range.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

// Tags at both ends of every block: "5678" marks used blocks and the fixed headers, "QRST" free
// blocks (the bytes as they lie in memory).
inline constexpr std::uint32_t kTagUsed = 0x38373635;  // "5678"
inline constexpr std::uint32_t kTagFree = 0x54535251;  // "QRST"
inline constexpr int kErrOutOfStrings = 3096;  // callers raise it when VMalloc gives 0
inline constexpr std::uint32_t kHeapFirstBlock = 40;
inline constexpr std::uint32_t kHeapMinBlock = 28;
// Smallest heap that `heap_init` accepts: header, one minimal block, end sentinel.
inline constexpr std::uint32_t kHeapMinSize = kHeapFirstBlock + kHeapMinBlock + 8;

// Lays out an empty heap of `committed` bytes at `base`. False when the size is too small.
bool heap_init(InterpreterState& st, std::uint8_t* base, std::uint32_t committed,
               HeapDescriptor* descriptor);

// Payload offset of a new block of at least n bytes, or 0 when memory cannot be had.
HeapOffset VMalloc(InterpreterState& st, std::uint32_t n);
// Frees the block whose payload starts at `offset` (0 is ignored). Damaged tags are reported
// in a message box and the block is left in place.
void VFree(InterpreterState& st, HeapOffset offset);

// Address of a heap offset (nullptr for 0).
inline char* heap_ptr(const InterpreterState& st, HeapOffset offset) {
  return offset ? reinterpret_cast<char*>(st.heap_base + offset) : nullptr;
}
// Payload capacity in bytes of the block at `offset`.
std::uint32_t heap_block_capacity(const InterpreterState& st, HeapOffset offset);

// The block at `offset`, when a text of `bytes` bytes (its terminator included) may be written
// over what it holds: it has the room and is not so much larger that keeping it would hold on
// to memory a new block would give back. 0 otherwise. The caller writes the whole text; what
// was remembered of the old one (its length, for appends) is forgotten.
HeapOffset heap_block_for_rewrite(InterpreterState& st, HeapOffset offset, std::uint32_t bytes);

// `text` written over the text in the block at `offset`, when heap_block_for_rewrite accepts
// the block for it: `offset`, or 0 with nothing changed. `text` must not lie in that block.
HeapOffset heap_rewrite_text(InterpreterState& st, HeapOffset offset, std::string_view text);

// Copies `text` into a new NUL-terminated heap string; 0 (and error 3096) when it cannot.
HeapOffset heap_store_text(InterpreterState& st, std::string_view text);
HeapOffset heap_store_wtext(InterpreterState& st, std::u16string_view text);
// The texts `a` and `b` joined in one new heap string; 0 (and error 3096) when it cannot.
HeapOffset heap_store_joined(InterpreterState& st, std::string_view a, std::string_view b);
// The text at `offset` followed by `tail`. It stays in its block when the block has room or can
// take in the free block above it; else it moves to a new block of at least 1.5 times the size,
// so that a string built by appends is copied a number of times logarithmic in its length. The
// result is `offset` or the new block's; a block left behind is still the caller's to free. 0
// (and error 3096) when memory cannot be had, the text unchanged.
HeapOffset heap_append_text(InterpreterState& st, HeapOffset offset, std::string_view tail);
// The NUL-terminated text at an offset ("" for 0).
std::string_view heap_text(const InterpreterState& st, HeapOffset offset);
std::u16string_view heap_wtext(const InterpreterState& st, HeapOffset offset);

// Heap offsets freed when the guard goes out of scope, unless released to a value.
class HeapTemp {
 public:
  HeapTemp(InterpreterState& st, HeapOffset offset) : st_(st), offset_(offset) {}
  ~HeapTemp() { VFree(st_, offset_); }
  HeapTemp(const HeapTemp&) = delete;
  HeapTemp& operator=(const HeapTemp&) = delete;
  HeapOffset get() const { return offset_; }
  HeapOffset release() {
    HeapOffset o = offset_;
    offset_ = 0;
    return o;
  }

 private:
  InterpreterState& st_;
  HeapOffset offset_;
};

}  // namespace tav
