// DLLServices: what hosts and extenders may ask of an instance between and during runs.
#include <cstring>
#include <string>

#include "engine/values/array_record.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/host/host_entries.h"
#include "engine/host/instance_access.h"
#include "engine/errors/message_lookup.h"
#include "engine/host/parse_data.h"
#include "engine/values/string_heap.h"
#include "engine/values/type_names.h"
#include "engine/values/variable_table.h"

namespace tav {
namespace {

constexpr int kSetError = 13;
// Size of the `pointer` buffer that a kMessageText caller must supply.
constexpr std::size_t kMessageBufferSize = 1024;

// Copies at most size - 1 bytes and a NUL; returns the length the whole text needs.
std::int32_t copy_out(std::string_view text, char* out, std::int32_t size) {
  // Returning the full length lets a caller see truncation: for "hello" and size 4 the buffer gets
  // "hel" and the result is 5. A null buffer or size 0 writes nothing and still reports the
  // length.
  if (out && size > 0) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<std::int32_t>(text.size());
}

std::int32_t assign_text(InterpreterState& st, const char* name, const char* text) {
  if (!name || !text) return 0;
  // create_var yields kNoSlot when the variable cannot be made; a failed text assignment also
  // yields 0.
  std::uint16_t slot = create_var(st, name, false);
  return slot != kNoSlot && assign_var_text(st, slot, text) ? 1 : 0;
}

std::int32_t assign_int(InterpreterState& st, const char* name, std::int32_t n) {
  if (!name) return 0;
  std::uint16_t slot = create_var(st, name, false);
  if (slot == kNoSlot) return 0;
  assign_var_int(st, slot, n);
  return 1;
}

// The text of a variable the way the services show it; `known` false for kinds without text.
std::string variable_text(InterpreterState& st, const char* name) {
  // A null name, an unknown variable and an uninitialised one all read as "---"; a kind that
  // value_as_text cannot render reads as an error text instead.
  std::uint16_t slot = name ? lookup_var(st, name) : kNoSlot;
  if (slot == kNoSlot || st.vars[slot].kind == kind::kUninitialized) return "---";
  std::string text;
  if (!value_as_text(st, read_var(st, slot), text)) return "Error - unknown type";
  return text;
}

std::int32_t value_into(InterpreterState& st, const char* name, char* out, std::int32_t size) {
  std::uint16_t slot = name ? lookup_var(st, name) : kNoSlot;
  if (slot == kNoSlot) return 0;
  std::string text;
  if (!value_as_text(st, read_var(st, slot), text)) return 0;
  // The result is 1 whether or not the text fitted in `size` bytes; the length of the copy is not
  // returned.
  copy_out(text, out, size);
  return 1;
}

std::int32_t slot_name(InterpreterState& st, std::int32_t slot, char* out) {
  // Slot 0 is refused along with anything at or past var_in_use; `out` must hold kMaxNameLength
  // bytes and a NUL, and the result is the slot's kind as a number.
  if (slot <= 0 || slot >= st.var_in_use || !out) return 0;
  const VarRecord& r = st.vars[slot];
  std::memcpy(out, r.name, kMaxNameLength);
  out[kMaxNameLength] = '\0';
  return static_cast<std::int32_t>(r.kind);
}

std::int32_t type_name_into(InterpreterState& st, const char* name, char* out,
                            std::int32_t size) {
  std::uint16_t slot = name ? lookup_var(st, name) : kNoSlot;
  if (slot == kNoSlot) return 0;
  copy_out(kind_type_name(st.vars[slot].kind), out, size);
  return 1;
}

std::int32_t quiet_mode(InterpreterState& st, const char* log, std::int32_t mode) {
  std::int32_t previous = st.quiet ? 1 : 0;
  // Modes other than 0 and 1 change nothing, so they only query the setting; a null or empty log
  // keeps the old path.
  if (mode == 0 || mode == 1) st.quiet = mode == 1;
  if (log && *log) st.quiet_log_path = log;
  return previous;
}

std::int32_t last_suppressed(InterpreterState& st, char* caption, char* text, std::int32_t n) {
  if (!st.has_suppressed_box) return 0;
  // The same size `n` bounds both the caption and the text buffer.
  copy_out(st.last_suppressed_caption, caption, n);
  copy_out(st.last_suppressed_text, text, n);
  return 1;
}

std::int32_t parse_data_service(InterpreterState& st, const char* text1, const char* text2) {
  // A narrow text in text1 wins; otherwise text2 is read as a UTF-16 text ending at its NUL unit.
  if (text1) return parse_data(st, std::string_view(text1));
  if (!text2) return 0;
  auto* w = reinterpret_cast<const char16_t*>(text2);
  return parse_data(st, std::u16string_view(w));
}

std::int32_t include_flags(InterpreterState& st, std::int32_t number) {
  std::int32_t old = static_cast<std::int32_t>(st.include_flags);
  // Values outside 0 to 3 leave the flags alone, so such a call only reads them.
  if (number >= 0 && number <= 3) st.include_flags = static_cast<std::uint32_t>(number);
  return old;
}

std::int32_t address_result(const void* p) {
  // Addresses fit the 32-bit result only in the 32-bit build.
  if constexpr (sizeof(void*) == 4) {
    return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(p));
  } else {
    // Here 0 stands for no address, the same result as a failed lookup.
    return 0;
  }
}

std::int32_t dispatch(InterpreterState& st, std::int32_t number_of_service, char* text1,
                      char* text2, std::int32_t number, void* pointer) {
  switch (number_of_service) {
    case service::kAssignText: return assign_text(st, text1, text2);
    case service::kValueText: return value_into(st, text1, text2, number);
    case service::kAssignInt: return assign_int(st, text1, number);
    case service::kFinalError: return st.final_error;
    case service::kCompletion: return st.completion;
    case service::kMessageText:
      // The message is cut to fit 1024 bytes, NUL included, and the call reports 1 regardless.
      copy_out(load_message(st, number), static_cast<char*>(pointer), kMessageBufferSize);
      return 1;
    case service::kSlotName: return slot_name(st, number, text2);
    case service::kTypeName:
      return type_name_into(st, text1, static_cast<char*>(pointer), number);
    case service::kScriptPath:
      st.main_script_path = text1 ? text1 : "";
      return 1;
    case service::kErrorLocation: {
      const ErrorLocation& w = st.last_error_location;
      // Fields are tab-separated; the return is the length of the whole text even when `pointer`
      // received less.
      std::string where = w.file + "\t" + std::to_string(w.line) + "\t" + w.text + "\t" +
                          std::to_string(st.last_reported_error);
      return copy_out(where, static_cast<char*>(pointer), number);
    }
    case service::kLineBudget:
      st.line_budget = number;
      return 1;
    case service::kScriptLength:
      // Any negative length becomes -1, the value that makes the next run read its block up to the
      // first NUL.
      st.script_length = number < 0 ? -1 : number;
      return 1;
    case service::kParseData: return parse_data_service(st, text1, text2);
    case service::kQuietMode: return quiet_mode(st, text1, number);
    case service::kLastSuppressedBox: return last_suppressed(st, text1, text2, number);
    case service::kVariableCount:
      // Number 1 gives the count of slots in use; number 2 reads an index through `pointer` and
      // returns that record's address, or 0 when the index is out of range.
      if (number == 1) return st.var_in_use;
      if (number == 2 && pointer) {
        std::int32_t index = *static_cast<std::int32_t*>(pointer);
        if (index >= 0 && index < st.var_in_use) return address_result(&st.vars[index]);
      }
      return 0;
    case service::kIncludeFlags: return include_flags(st, number);
    // Number 0 gives 0 without asking the heap.
    case service::kHeapAddress: return number ? address_result(heap_ptr(st, number)) : 0;
    // Copies text1 into the instance's string heap and returns what heap_store_text gives for it.
    case service::kHeapCopy: return text1 ? static_cast<std::int32_t>(heap_store_text(st, text1)) : 0;
    case service::kVariableText:
      return copy_out(variable_text(st, text1), static_cast<char*>(pointer), number);
    case service::kAddErrorInfo:
      if (text1) add_error_info(st, text1);
      return 1;
    case service::kOwnerWindow: return static_cast<std::int32_t>(st.owner_window);
    // Answers with the file number itself when it is open, so 0 also means not open.
    case service::kOpenFile: return st.open_files.find(number) ? number : 0;
    default: return 0;
  }
}

}  // namespace
}  // namespace tav

using namespace tav;

extern "C" std::int32_t TAV_CDECL DLLServices(std::uintptr_t state_handle, std::int32_t number_of_service,
                                              char* text1, char* text2, std::int32_t number,
                                              void* pointer) {
  try {
    InstanceLock inst(platform::mem_from_host(state_handle));
    if (!inst) return 0;
    InterpreterState& st = *inst.get();
    VarTableLock vars(st);
    if (!vars) return 0;
    // The caller may have written records through an address it was given.
    renew_slot_stamp(st);
    // The script's current error survives a service call, unless the call is to set it.
    int saved_error = st.error;
    // Cleared so that only an error raised by this call counts in `raised` below.
    st.error = 0;
    // kSetError is handled here, not in dispatch, because the error it sets must survive the
    // restore below.
    std::int32_t result = number_of_service == kSetError
                              ? (st.error = number, 1)
                              : dispatch(st, number_of_service, text1, text2, number, pointer);
    bool raised = st.error != 0;
    if (number_of_service != kSetError) st.error = saved_error;
    // Example: the script holds error 5 and a service raises its own error; the call returns 0 and
    // st.error goes back to 5.
    return raised && number_of_service != kSetError ? 0 : result;
  } catch (...) {
    // Nothing may unwind into the host, so any exception becomes 0.
    return 0;
  }
}

extern "C" std::int32_t TAV_CDECL CreateMyArray(std::uintptr_t state_handle, void* result,
                                                std::uint32_t size1, std::uint32_t size2,
                                                std::uint32_t size3, std::uint32_t size4,
                                                std::uint32_t size5, std::int32_t tag,
                                                std::int32_t count) {
  try {
    InstanceLock inst(platform::mem_from_host(state_handle));
    // A missing instance or result record gives -1 without setting any error in the instance.
    if (!inst || !result) return -1;
    const std::uint32_t sizes[kMaxDimensions] = {size1, size2, size3, size4, size5};
    Value made = empty_value();
    // A negative count is taken as 0, so every size then counts as 0.
    int r = tav::CreateMyArray(*inst.get(), made, sizes, count < 0 ? 0 : count,
                               static_cast<std::uint8_t>(tag));
    // The caller's record may be a bare Value of a companion module: only it is written.
    if (r >= 0) std::memcpy(result, &made, sizeof made);
    return r;
  } catch (...) {
    return -1;
  }
}
