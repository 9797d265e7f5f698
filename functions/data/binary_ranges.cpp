// Functions over ranges of two buffers: BinaryCopy, BinaryCompare, BinaryAnd, BinaryOr and
// BinaryXor. Every offset and count is checked against both buffers before a byte moves.
#include <cstring>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"

namespace tav {
namespace {

constexpr int kErrCopyOffset = 3327;
constexpr int kErrCopyTargetFull = 3328;
constexpr int kErrCopySourceShort = 3329;

struct Range {
  BinaryBuffer* buffer;
  std::int64_t offset;
};

// The checks of the comparing and combining functions, in their order over both ranges. Sets
// `past_eod` instead of failing when a range reaches past its end of data and `bitwise` is
// false (BinaryCompare then answers 0).
bool check_pair(InterpreterState& st, const Range (&r)[2], std::int64_t count, bool bitwise,
                bool& past_eod) {
  past_eod = false;
  for (const Range& x : r)
    if (x.offset < 0) return set_error(st, kErrInvalidOffset), false;
  if (count < 0) return set_error(st, kErrInvalidCount), false;
  for (const Range& x : r)
    if (x.offset >= x.buffer->size) return set_error(st, kErrOffsetBeyondBuffer), false;
  if (bitwise)
    for (const Range& x : r)
      if (x.offset >= x.buffer->eod) return set_error(st, kErrOffsetBeyondEod), false;
  for (const Range& x : r)
    if (!within(x.offset, count, x.buffer->size)) return set_error(st, kErrCountBeyondBuffer), false;
  for (const Range& x : r) {
    if (within(x.offset, count, x.buffer->eod)) continue;
    if (bitwise) return set_error(st, kErrCountBeyondEod), false;
    past_eod = true;
  }
  return true;
}

bool read_pair(InterpreterState& st, CallContext& call, Range (&r)[2]) {
  r[0] = {buffer_arg(st, call, 1), arg64(call, 2)};
  if (!r[0].buffer) return false;
  r[1] = {buffer_arg(st, call, 3), arg64(call, 4)};
  return r[1].buffer != nullptr;
}

template <class Op>
void combine(InterpreterState& st, CallContext& call, Op op) {
  Range r[2];
  if (!read_pair(st, call, r)) return;
  std::int64_t count = arg64(call, 5);
  bool past_eod;
  if (!check_pair(st, r, count, true, past_eod)) return;
  std::uint8_t* t = r[0].buffer->data + r[0].offset;
  const std::uint8_t* s = r[1].buffer->data + r[1].offset;
  // Byte by byte from the lowest address: an overlapping source sees the bytes already combined.
  for (std::int64_t i = 0; i < count; ++i) t[i] = op(t[i], s[i]);
  return_int(call, 1);
}

}  // namespace

void binary_and(InterpreterState& st, CallContext& call) {
  combine(st, call, [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a & b); });
}
void binary_or(InterpreterState& st, CallContext& call) {
  combine(st, call, [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a | b); });
}
void binary_xor(InterpreterState& st, CallContext& call) {
  combine(st, call, [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a ^ b); });
}

void binary_compare(InterpreterState& st, CallContext& call) {
  Range r[2];
  if (!read_pair(st, call, r)) return;
  std::int64_t count = arg64(call, 5);
  bool past_eod;
  if (!check_pair(st, r, count, false, past_eod)) return;
  if (past_eod) return return_int(call, 0);
  bool equal = std::memcmp(r[0].buffer->data + r[0].offset, r[1].buffer->data + r[1].offset,
                           static_cast<std::size_t>(count)) == 0;
  return_int(call, equal ? 1 : 0);
}

void binary_copy(InterpreterState& st, CallContext& call) {
  Range r[2];
  if (!read_pair(st, call, r)) return;
  std::int64_t count = arg64(call, 5);
  if (r[0].offset < 0 || r[1].offset < 0) return set_error(st, kErrInvalidOffset);
  if (count < 0) return set_error(st, kErrInvalidCount);
  if (r[0].offset >= r[0].buffer->size || r[1].offset >= r[1].buffer->size)
    return set_error(st, kErrCopyOffset);
  if (!within(r[0].offset, count, r[0].buffer->size)) return set_error(st, kErrCopyTargetFull);
  if (!within(r[1].offset, count, r[1].buffer->size)) return set_error(st, kErrCopySourceShort);
  std::uint8_t* t = r[0].buffer->data + r[0].offset;
  const std::uint8_t* s = r[1].buffer->data + r[1].offset;
  auto n = static_cast<std::size_t>(count);
  if (t > s && t < s + n) {
    // The copy runs from the lowest address up, so a target just above its source repeats the
    // source's first bytes; memmove would not.
    for (std::size_t i = 0; i < n; ++i) t[i] = s[i];
  } else {
    std::memmove(t, s, n);
  }
  if (count > 0) raise_eod(*r[0].buffer, r[0].offset + count);
  return_int(call, static_cast<std::int32_t>(count));
}

}  // namespace tav
