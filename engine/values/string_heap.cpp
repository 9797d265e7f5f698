// The string heap: next-fit allocation over a circular free list whose links are offsets, with
// boundary tags for merging on free and growth by committing more of the reserved range.
#include "engine/values/string_heap.h"

#include <cstring>
#include <string>

#include "engine/errors/engine_message_box.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "platform/address_range.h"
#include "platform/message_box.h"

namespace tav {
namespace {

// Header words (the header is also the free list's sentinel node at offset 0).
constexpr std::uint32_t kFirstFree = 8;  // sentinel "next"
constexpr std::uint32_t kLastFree = 12;  // sentinel "prev"
constexpr std::uint32_t kRover = 28;
constexpr std::uint32_t kGrowSlack = 32768;
constexpr int kMsgDynallocCaption = 845;
constexpr int kMsgTagOverwrite1 = 846;
constexpr int kMsgTagOverwrite2 = 847;

std::uint32_t rd(const InterpreterState& st, std::uint32_t off) {
  std::uint32_t v;
  std::memcpy(&v, st.heap_base + off, 4);
  return v;
}
void wr(InterpreterState& st, std::uint32_t off, std::uint32_t v) {
  std::memcpy(st.heap_base + off, &v, 4);
}

std::uint32_t next_of(const InterpreterState& st, std::uint32_t b) { return rd(st, b + 8); }
std::uint32_t prev_of(const InterpreterState& st, std::uint32_t b) { return rd(st, b + 12); }

void unlink_free(InterpreterState& st, std::uint32_t b) {
  std::uint32_t next = next_of(st, b), prev = prev_of(st, b);
  wr(st, prev + 8, next);  // prev 0 is the sentinel: its "next" is the first-free word
  wr(st, next + 12, prev);
  if (rd(st, kRover) == b) wr(st, kRover, 0);
}

void push_free_head(InterpreterState& st, std::uint32_t b) {
  std::uint32_t first = rd(st, kFirstFree);
  wr(st, b + 8, first);
  wr(st, b + 12, 0);
  wr(st, first + 12, b);
  wr(st, kFirstFree, b);
}

void write_free_block(InterpreterState& st, std::uint32_t b, std::uint32_t size) {
  wr(st, b, kTagFree);
  wr(st, b + 4, size);
  wr(st, b + size - 8, size);
  wr(st, b + size - 4, kTagFree);
}

void write_used_block(InterpreterState& st, std::uint32_t b, std::uint32_t size) {
  wr(st, b, kTagUsed);
  wr(st, b + 4, size);
  wr(st, b + size - 4, kTagUsed);
}

void report_damage(InterpreterState& st, int message) {
  engine_message_box(st, load_message(st, message), load_message(st, kMsgDynallocCaption),
                     platform::kMbOk | platform::kMbIconHand);
}

std::uint32_t committed_size(const InterpreterState& st) {
  return st.heap_descriptor ? st.heap_descriptor->committed_size : st.heap_committed;
}

// A free block `b` as the list and its neighbours' tags describe it, checked against the heap's
// bounds so that damaged links never take us outside the range.
bool plausible_block(const InterpreterState& st, std::uint32_t b, std::uint32_t size) {
  return b >= kHeapFirstBlock && (b & 3) == 0 && size >= kHeapMinBlock && (size & 3) == 0 &&
         size <= st.heap_end - b;
}

// First free block of at least `c` bytes, searching from the rover to the end of the list and
// then once more from its head; 0 when none fits.
std::uint32_t find_fit(const InterpreterState& st, std::uint32_t c) {
  std::uint32_t head = rd(st, kFirstFree);
  std::uint32_t start = rd(st, kRover) ? rd(st, kRover) : head;
  for (std::uint32_t b = start; b != 0; b = next_of(st, b))
    if (rd(st, b + 4) >= c) return b;
  for (std::uint32_t b = head; b != 0 && b != start; b = next_of(st, b))
    if (rd(st, b + 4) >= c) return b;
  return 0;
}

HeapOffset take_block(InterpreterState& st, std::uint32_t b, std::uint32_t c) {
  std::uint32_t size = rd(st, b + 4);
  std::uint32_t used = b;
  if (size - c > kHeapMinBlock - 1) {
    // Cut the used block from the high end so the free block keeps its place in the list.
    write_free_block(st, b, size - c);  // its list links stay as they are
    wr(st, kRover, b);
    used = b + size - c;
  } else {
    unlink_free(st, b);
    c = size;
  }
  write_used_block(st, used, c);
  return used + 8;
}

// Commits more of the reserved range and frees the new area into the list.
bool grow(InterpreterState& st, std::uint32_t c) {
  std::uint64_t page = platform::page_size();
  std::uint64_t old_size = committed_size(st);
  std::uint64_t want = old_size + c + kGrowSlack;
  want = (want + page - 1) / page * page;
  std::uint32_t error = 0;
  bool within_reservation = want <= 0xFFFFFFF0u && !(st.heap_descriptor &&
                                                     st.heap_descriptor->reserved_size != 0 &&
                                                     want > st.heap_descriptor->reserved_size);
  if (!within_reservation) {
    error = platform::kErrorInvalidAddress;
  } else if (platform::commit_range(st.heap_base, static_cast<std::size_t>(want), &error)) {
    std::uint32_t b = st.heap_end;
    std::uint32_t size = c + kGrowSlack - 12;
    write_used_block(st, b, size);
    st.heap_end = b + size;
    wr(st, st.heap_end, kTagUsed);
    wr(st, st.heap_end + 4, 0);
    st.heap_committed = static_cast<std::uint32_t>(want);
    if (st.heap_descriptor) st.heap_descriptor->committed_size = st.heap_committed;
    VFree(st, b + 8);
    return true;
  }
  if (error != platform::kErrorNotEnoughMemory && error != platform::kErrorInvalidAddress) {
    engine_message_box(st, std::to_string(error), "VMalloc error - VirtualAlloc failed",
                       platform::kMbOk | platform::kMbIconHand);
  }
  return false;
}

// Block size for a payload of n bytes.
std::uint32_t block_size_for(std::uint32_t n) {
  std::uint32_t c = (n + 15) & ~3u;
  return c < kHeapMinBlock ? kHeapMinBlock : c;
}

// Widens the used block `b` to at least `c` bytes by taking in the free block above it: half as
// much again as it has when that is there to take, so that appends rarely come back here. What
// is left of the free block stays free (at the head of the list). False when that cannot be.
bool grow_in_place(InterpreterState& st, std::uint32_t b, std::uint32_t c) {
  std::uint32_t size = rd(st, b + 4);
  std::uint32_t upper = b + size;
  if (upper >= st.heap_end || rd(st, upper) != kTagFree) return false;
  std::uint32_t upper_size = rd(st, upper + 4);
  if (!plausible_block(st, upper, upper_size) || rd(st, upper + upper_size - 4) != kTagFree)
    return false;
  std::uint32_t total = size + upper_size;
  if (total < c) return false;
  std::uint32_t roomy = (size + size / 2) & ~3u;
  std::uint32_t target = roomy > c && roomy <= total ? roomy : c;
  unlink_free(st, upper);
  std::uint32_t rest = total - target;
  if (rest >= kHeapMinBlock) {
    write_free_block(st, b + target, rest);
    push_free_head(st, b + target);
    if (rd(st, kRover) == 0) wr(st, kRover, b + target);
  } else {
    target = total;
  }
  write_used_block(st, b, target);
  return true;
}

// Length of the text at `offset` in a block of `capacity` payload bytes: remembered when this
// block was the last one appended to, else measured.
std::uint32_t text_length(const InterpreterState& st, HeapOffset offset, std::uint32_t capacity) {
  const char* p = heap_ptr(st, offset);
  if (offset == st.appended_text && st.appended_length < capacity && p[st.appended_length] == '\0')
    return st.appended_length;
  const void* end = std::memchr(p, '\0', capacity);
  return end ? static_cast<std::uint32_t>(static_cast<const char*>(end) - p) : capacity;
}

}  // namespace

bool heap_init(InterpreterState& st, std::uint8_t* base, std::uint32_t committed,
               HeapDescriptor* descriptor) {
  committed &= ~3u;
  if (!base || committed < kHeapMinSize) return false;
  st.heap_base = base;
  st.heap_descriptor = descriptor;
  st.appended_text = 0;
  st.heap_committed = committed;
  if (descriptor) descriptor->committed_size = committed;
  std::memset(base, 0, kHeapFirstBlock);
  wr(st, 0, kTagUsed);
  wr(st, 16, kTagUsed);
  wr(st, 20, kTagUsed);
  wr(st, 36, kTagUsed);
  st.heap_end = committed - 8;
  std::uint32_t size = st.heap_end - kHeapFirstBlock;
  write_free_block(st, kHeapFirstBlock, size);
  wr(st, kHeapFirstBlock + 8, 0);
  wr(st, kHeapFirstBlock + 12, 0);
  wr(st, kFirstFree, kHeapFirstBlock);
  wr(st, kLastFree, kHeapFirstBlock);
  wr(st, kRover, kHeapFirstBlock);
  wr(st, st.heap_end, kTagUsed);
  wr(st, st.heap_end + 4, 0);
  return true;
}

HeapOffset VMalloc(InterpreterState& st, std::uint32_t n) {
  if (!st.heap_base || n > 0x7FFF0000u) return 0;
  std::uint32_t c = block_size_for(n);
  for (;;) {
    if (std::uint32_t b = find_fit(st, c)) return take_block(st, b, c);
    if (!grow(st, c)) return 0;
  }
}

void VFree(InterpreterState& st, HeapOffset offset) {
  if (offset == 0 || !st.heap_base) return;
  if (offset == st.appended_text) st.appended_text = 0;
  if (offset < kHeapFirstBlock + 8 || offset >= st.heap_end || (offset & 3) != 0) {
    report_damage(st, kMsgTagOverwrite1);
    return;
  }
  std::uint32_t b = offset - 8;
  std::uint32_t size = rd(st, b + 4);
  if (rd(st, b) != kTagUsed || !plausible_block(st, b, size) ||
      rd(st, b + size - 4) != kTagUsed) {
    report_damage(st, kMsgTagOverwrite1);
    return;
  }

  // Check both neighbours before changing anything, so a damaged heap is left as it was.
  std::uint32_t lower_tag = rd(st, b - 4);
  std::uint32_t lower = 0, lower_size = 0;
  if (lower_tag == kTagFree) {
    lower_size = rd(st, b - 8);
    lower = b - lower_size;
    if (lower_size > b || !plausible_block(st, lower, lower_size) || rd(st, lower) != kTagFree ||
        rd(st, lower + 4) != lower_size) {
      report_damage(st, kMsgTagOverwrite1);
      return;
    }
  } else if (lower_tag != kTagUsed) {
    report_damage(st, kMsgTagOverwrite1);
    return;
  }
  std::uint32_t upper = b + size;
  std::uint32_t upper_tag = rd(st, upper);
  std::uint32_t upper_size = 0;
  if (upper_tag == kTagFree) {
    upper_size = rd(st, upper + 4);
    if (!plausible_block(st, upper, upper_size) ||
        rd(st, upper + upper_size - 4) != kTagFree) {
      report_damage(st, kMsgTagOverwrite2);
      return;
    }
  } else if (upper_tag != kTagUsed) {
    report_damage(st, kMsgTagOverwrite2);
    return;
  }

  if (lower) {
    unlink_free(st, lower);
    b = lower;
    size += lower_size;
  }
  if (upper_size) {
    unlink_free(st, upper);
    size += upper_size;
  }
  write_free_block(st, b, size);
  push_free_head(st, b);
  if (rd(st, kRover) == 0) wr(st, kRover, b);
}

std::uint32_t heap_block_capacity(const InterpreterState& st, HeapOffset offset) {
  if (!offset) return 0;
  return rd(st, offset - 4) - 12;
}

HeapOffset heap_block_for_rewrite(InterpreterState& st, HeapOffset offset, std::uint32_t bytes) {
  // A block whose tags are not whole is left to VFree, which reports it.
  if (!offset || !st.heap_base || bytes == 0 || offset < kHeapFirstBlock + 8 || offset >= st.heap_end ||
      (offset & 3) != 0)
    return 0;
  std::uint32_t b = offset - 8;
  std::uint32_t size = rd(st, b + 4);
  if (rd(st, b) != kTagUsed || !plausible_block(st, b, size) || rd(st, b + size - 4) != kTagUsed)
    return 0;
  std::uint32_t capacity = size - 12;
  // A new block for the text would have at least kHeapMinBlock - 12 bytes; twice that much
  // again is the most a kept block may have beyond the text.
  if (bytes > capacity || capacity - bytes > 2 * bytes + 2 * (kHeapMinBlock - 12)) return 0;
  if (offset == st.appended_text) st.appended_text = 0;
  return offset;
}

HeapOffset heap_rewrite_text(InterpreterState& st, HeapOffset offset, std::string_view text) {
  if (text.size() >= 0x7FFF0000u ||
      !heap_block_for_rewrite(st, offset, static_cast<std::uint32_t>(text.size() + 1)))
    return 0;
  char* p = heap_ptr(st, offset);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  return offset;
}

HeapOffset heap_store_text(InterpreterState& st, std::string_view text) {
  if (text.size() >= 0x7FFF0000u) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  HeapOffset o = VMalloc(st, static_cast<std::uint32_t>(text.size() + 1));
  if (!o) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  if (!text.empty()) std::memcpy(heap_ptr(st, o), text.data(), text.size());
  heap_ptr(st, o)[text.size()] = '\0';
  return o;
}

HeapOffset heap_store_joined(InterpreterState& st, std::string_view a, std::string_view b) {
  if (a.size() >= 0x7FFF0000u || b.size() >= 0x7FFF0000u - a.size()) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  std::uint32_t n = static_cast<std::uint32_t>(a.size() + b.size());
  HeapOffset o = VMalloc(st, n + 1);
  if (!o) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  char* p = heap_ptr(st, o);
  if (!a.empty()) std::memcpy(p, a.data(), a.size());
  if (!b.empty()) std::memcpy(p + a.size(), b.data(), b.size());
  p[n] = '\0';
  return o;
}

HeapOffset heap_append_text(InterpreterState& st, HeapOffset offset, std::string_view tail) {
  if (!offset) return heap_store_text(st, tail);
  std::uint32_t capacity = rd(st, offset - 4) - 12;  // as heap_block_capacity, without the call
  std::uint32_t length = text_length(st, offset, capacity);
  if (tail.size() >= 0x7FFF0000u - length) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  std::uint32_t need = length + static_cast<std::uint32_t>(tail.size()) + 1;
  HeapOffset target = offset;
  if (need > capacity && !grow_in_place(st, offset - 8, block_size_for(need))) {
    std::uint64_t roomy = std::uint64_t{capacity} + capacity / 2;
    if (roomy < need || roomy >= 0x7FFF0000u) roomy = need;
    target = VMalloc(st, static_cast<std::uint32_t>(roomy));
    if (!target && roomy > need) target = VMalloc(st, need);
    if (!target) {
      set_error(st, kErrOutOfStrings);
      return 0;
    }
    std::memcpy(heap_ptr(st, target), heap_ptr(st, offset), length);
  }
  char* p = heap_ptr(st, target);
  if (!tail.empty()) std::memcpy(p + length, tail.data(), tail.size());
  p[need - 1] = '\0';
  st.appended_text = target;
  st.appended_length = need - 1;
  return target;
}

HeapOffset heap_store_wtext(InterpreterState& st, std::u16string_view text) {
  if (text.size() >= 0x3FFF0000u) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  std::uint32_t bytes = static_cast<std::uint32_t>((text.size() + 1) * 2);
  HeapOffset o = VMalloc(st, bytes);
  if (!o) {
    set_error(st, kErrOutOfStrings);
    return 0;
  }
  char* p = heap_ptr(st, o);
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * 2);
  p[bytes - 2] = p[bytes - 1] = 0;
  return o;
}

std::string_view heap_text(const InterpreterState& st, HeapOffset offset) {
  if (!offset || !st.heap_base) return {};
  return std::string_view(heap_ptr(st, offset));
}

std::u16string_view heap_wtext(const InterpreterState& st, HeapOffset offset) {
  if (!offset || !st.heap_base) return {};
  // The payload may be only 2-aligned relative to char16_t's needs on some ABIs; heap blocks are
  // 4-aligned, so the cast is sound.
  const char16_t* p = reinterpret_cast<const char16_t*>(heap_ptr(st, offset));
  std::size_t n = 0;
  while (p[n]) ++n;
  return std::u16string_view(p, n);
}

}  // namespace tav
