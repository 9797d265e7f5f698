// What the binary buffer functions share: reaching the buffer a handle names, range checks that
// cannot overflow, the end-of-data rule and byte case folding. The handlers live in the
// binary_*.cpp files; binary_buffers.cpp registers them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/binary_buffer_table.h"
#include "engine/calls/builtins.h"

namespace tav {

inline constexpr int kErrBadBufferHandle = 3023;
inline constexpr int kErrInvalidOffset = 1548;
inline constexpr int kErrInvalidCount = 1549;
inline constexpr int kErrOffsetBeyondBuffer = 1543;
inline constexpr int kErrCountBeyondBuffer = 1544;
inline constexpr int kErrOffsetBeyondEod = 1550;
inline constexpr int kErrCountBeyondEod = 1551;
inline constexpr int kErrNotSupported = 1193;

// The buffer that argument k names (3023 when it names no buffer in use).
BinaryBuffer* buffer_arg(InterpreterState& st, const CallContext& call, int k);

inline std::int64_t arg64(const CallContext& call, int k) { return call.args[k].integer; }

// Whether [offset, offset + count) lies within [0, limit); offset and count not negative. The
// sum is never formed, so no check can wrap.
inline bool within(std::int64_t offset, std::int64_t count, std::int64_t limit) {
  return offset >= 0 && count >= 0 && offset <= limit && count <= limit - offset;
}

// Functions that write or touch bytes raise the end of data to the end of what they reached.
// Writing nothing reaches nothing: callers skip it for empty writes.
inline void raise_eod(BinaryBuffer& b, std::int64_t end) {
  if (end > b.eod) b.eod = static_cast<std::int32_t>(end);
}

// The system's ANSI upper-casing of every byte value, built once.
const unsigned char* byte_upper_table();

// The bytes that pairs of hex digits (either case) stand for; with `allow_breaks`, spaces, CR
// and LF between pairs are passed over. False for anything else or an odd digit.
bool decode_hex(std::string_view text, bool allow_breaks, std::string& bytes);

// Returns a BINBUF handle.
void return_handle(CallContext& call, int slot);

// Handlers, by file.
void binary_alloc(InterpreterState& st, CallContext& call);
void binary_free(InterpreterState& st, CallContext& call);
void binary_buf_info(InterpreterState& st, CallContext& call);
void binary_eod_get(InterpreterState& st, CallContext& call);
void binary_eod_set(InterpreterState& st, CallContext& call);

void binary_peek(InterpreterState& st, CallContext& call);
void binary_peek2(InterpreterState& st, CallContext& call);
void binary_peek4(InterpreterState& st, CallContext& call);
void binary_peek_flt(InterpreterState& st, CallContext& call);
void binary_poke(InterpreterState& st, CallContext& call);
void binary_poke2(InterpreterState& st, CallContext& call);
void binary_poke4(InterpreterState& st, CallContext& call);
void binary_poke_flt(InterpreterState& st, CallContext& call);
void binary_incr(InterpreterState& st, CallContext& call);
void binary_incr2(InterpreterState& st, CallContext& call);
void binary_incr4(InterpreterState& st, CallContext& call);
void binary_incr_flt(InterpreterState& st, CallContext& call);
void binary_peek_str(InterpreterState& st, CallContext& call);
void binary_peek_str_w(InterpreterState& st, CallContext& call);
void binary_poke_str(InterpreterState& st, CallContext& call);
void binary_poke_str_w(InterpreterState& st, CallContext& call);
void binary_peek_hex(InterpreterState& st, CallContext& call);
void binary_poke_hex(InterpreterState& st, CallContext& call);

void binary_copy(InterpreterState& st, CallContext& call);
void binary_compare(InterpreterState& st, CallContext& call);
void binary_and(InterpreterState& st, CallContext& call);
void binary_or(InterpreterState& st, CallContext& call);
void binary_xor(InterpreterState& st, CallContext& call);

void binary_index(InterpreterState& st, CallContext& call);
void binary_index_nc(InterpreterState& st, CallContext& call);
void binary_index_ex(InterpreterState& st, CallContext& call);
void binary_index_bin(InterpreterState& st, CallContext& call);
void binary_str_cnt(InterpreterState& st, CallContext& call);
void binary_replace(InterpreterState& st, CallContext& call);

void binary_read(InterpreterState& st, CallContext& call);
void binary_write(InterpreterState& st, CallContext& call);
void binary_read_ex(InterpreterState& st, CallContext& call);
void binary_write_ex(InterpreterState& st, CallContext& call);

void binary_convert(InterpreterState& st, CallContext& call);
void binary_xlate(InterpreterState& st, CallContext& call);

void binary_checksum(InterpreterState& st, CallContext& call);
void binary_comp(InterpreterState& st, CallContext& call);
void binary_uncomp(InterpreterState& st, CallContext& call);

void binary_hash_rec(InterpreterState& st, CallContext& call);
void binary_sort(InterpreterState& st, CallContext& call);

void binary_tag_init(InterpreterState& st, CallContext& call);
void binary_tag_find(InterpreterState& st, CallContext& call);
void binary_tag_extr(InterpreterState& st, CallContext& call);
void binary_tag_index(InterpreterState& st, CallContext& call);
void binary_tag_len(InterpreterState& st, CallContext& call);
void binary_tag_repl(InterpreterState& st, CallContext& call);

void binary_clip_get(InterpreterState& st, CallContext& call);
void binary_clip_put(InterpreterState& st, CallContext& call);

void binary_ole_type(InterpreterState& st, CallContext& call);
void binary_alloc_array(InterpreterState& st, CallContext& call);

}  // namespace tav
