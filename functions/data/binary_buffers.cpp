// Binary buffers: allocating and freeing them, asking about them, their end of data; what the
// binary functions share; and the family's registration table.
#include <cstdint>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "platform/text_services.h"

namespace tav {

// ---------------------------------------------------------------------------------------------
// Shared helpers

BinaryBuffer* buffer_arg(InterpreterState& st, const CallContext& call, int k) {
  // An unknown handle raises 3023 here and yields null, so callers need only test the pointer.
  BinaryBuffer* b = st.buffers.find(call.args[k].integer);
  if (!b) set_error(st, kErrBadBufferHandle);
  return b;
}

const unsigned char* byte_upper_table() {
  // The lambda runs once, on the first call. It fills the bytes 0 to 255 in order and upper-cases
  // them in place, so t[c] is the upper-case form of byte c.
  static const auto table = [] {
    // Static, so the returned pointer stays valid after the lambda ends.
    static unsigned char t[256];
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    platform::upper_case(reinterpret_cast<char*>(t), sizeof t);
    return t;
  }();
  return table;
}

void return_handle(CallContext& call, int slot) {
  call.result.kind = kind::kBinbuf;
  // Handles are offset from slot numbers by kBinaryHandleBase, so slot 0 is returned as
  // kBinaryHandleBase itself.
  call.result.integer = slot + kBinaryHandleBase;
}

namespace {

constexpr int kErrTooManyBuffers = 3024;
constexpr int kErrAllocBuffer = 1126;
constexpr int kErrInvalidRequest = 1809;
constexpr int kErrEodBeyondSize = 3127;

// Request codes for BinaryBufInfo: -1 validity, 0 size, 1 address, 2 end of data.
constexpr int kInfoValid = -1;
constexpr int kInfoSize = 0;
constexpr int kInfoAddress = 1;
constexpr int kInfoEod = 2;

}  // namespace

// ---------------------------------------------------------------------------------------------
// BinaryAlloc, BinaryFree, BinaryBufInfo, BinaryEodGet, BinaryEodSet

void binary_alloc(InterpreterState& st, CallContext& call) {
  // A full table is reported (3024) before the size is even looked at.
  int slot = st.buffers.free_slot();
  if (slot < 0) {
    set_error(st, kErrTooManyBuffers);
    return;
  }
  std::int32_t size = call.args[1].integer;
  // A negative size gets the same error as a failed allocation; a size of zero is passed on to
  // allocate.
  if (size < 0 || !st.buffers.allocate(slot, size)) {
    set_error(st, kErrAllocBuffer);
    return;
  }
  return_handle(call, slot);
}

void binary_free(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  // Success returns 0.
  st.buffers.release(*b);
  return_int(call, 0);
}

void binary_buf_info(InterpreterState& st, CallContext& call) {
  const Value& h = call.args[1];
  int request = call.args[2].integer;
  BinaryBuffer* b = nullptr;
  // Only a value whose kind has both the BINBUF bit and the integer bit is looked up; anything
  // else leaves b null without raising an error yet.
  if ((h.kind & kind::kBinbufBit) && (h.kind & kind::kInt)) b = st.buffers.find(h.integer);
  // The validity request never raises an error: it answers 1 or 0, even for a value that is not a
  // handle.
  if (request == kInfoValid) {
    return_int(call, b ? 1 : 0);
    return;
  }
  if (!b) {
    set_error(st, kErrBadBufferHandle);
    return;
  }
  switch (request) {
    case kInfoSize:
      return_int(call, b->size);
      return;
    case kInfoAddress:
      // The low 32 bits: what a 32-bit host can use of it.
      return_int(call, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(b->data)));
      return;
    case kInfoEod:
      return_int(call, b->eod);
      return;
    // Any request other than -1 to 2 raises 1809.
    default:
      set_error(st, kErrInvalidRequest);
  }
}

void binary_eod_get(InterpreterState& st, CallContext& call) {
  if (BinaryBuffer* b = buffer_arg(st, call, 1)) return_int(call, b->eod);
}

void binary_eod_set(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int32_t offset = call.args[2].integer;
  if (offset < 0) {
    set_error(st, kErrInvalidOffset);
    return;
  }
  // The end of data may equal the size but not pass it: with a size of 100, an offset of 100 is
  // accepted and 101 raises 3127.
  if (offset > b->size) {
    set_error(st, kErrEodBeyondSize);
    return;
  }
  // The old end of data is returned before the new one is stored.
  return_int(call, b->eod);
  b->eod = offset;
}

// ---------------------------------------------------------------------------------------------
// Registration

extern const BuiltinRow kBinaryBufferBuiltins[] = {
    {"binaryalloc", binary_alloc},
    {"binaryallocarray", binary_alloc_array},
    {"binaryand", binary_and},
    {"binarybufinfo", binary_buf_info},
    {"binarychecksum", binary_checksum},
    {"binaryclipget", binary_clip_get},
    {"binaryclipput", binary_clip_put},
    {"binarycomp", binary_comp},
    {"binarycompare", binary_compare},
    {"binaryconvert", binary_convert},
    {"binarycopy", binary_copy},
    {"binaryeodget", binary_eod_get},
    {"binaryeodset", binary_eod_set},
    {"binaryfree", binary_free},
    {"binaryhashrec", binary_hash_rec},
    {"binaryincr", binary_incr},
    {"binaryincr2", binary_incr2},
    {"binaryincr4", binary_incr4},
    {"binaryincrflt", binary_incr_flt},
    {"binaryindex", binary_index},
    {"binaryindexbin", binary_index_bin},
    {"binaryindexex", binary_index_ex},
    {"binaryindexnc", binary_index_nc},
    {"binaryoletype", binary_ole_type},
    {"binaryor", binary_or},
    {"binarypeek", binary_peek},
    {"binarypeek2", binary_peek2},
    {"binarypeek4", binary_peek4},
    {"binarypeekflt", binary_peek_flt},
    {"binarypeekhex", binary_peek_hex},
    {"binarypeekstr", binary_peek_str},
    {"binarypeekstrw", binary_peek_str_w},
    {"binarypoke", binary_poke},
    {"binarypoke2", binary_poke2},
    {"binarypoke4", binary_poke4},
    {"binarypokeflt", binary_poke_flt},
    {"binarypokehex", binary_poke_hex},
    {"binarypokestr", binary_poke_str},
    {"binarypokestrw", binary_poke_str_w},
    {"binaryread", binary_read},
    {"binaryreadex", binary_read_ex},
    {"binaryreplace", binary_replace},
    {"binarysort", binary_sort},
    {"binarystrcnt", binary_str_cnt},
    {"binarytagextr", binary_tag_extr},
    {"binarytagfind", binary_tag_find},
    {"binarytagindex", binary_tag_index},
    {"binarytaginit", binary_tag_init},
    {"binarytaglen", binary_tag_len},
    {"binarytagrepl", binary_tag_repl},
    {"binaryuncomp", binary_uncomp},
    {"binarywrite", binary_write},
    {"binarywriteex", binary_write_ex},
    {"binaryxlate", binary_xlate},
    {"binaryxor", binary_xor},
    {"", nullptr},
};

}  // namespace tav
