// The variable table: fixed 76-byte records in a host-owned block, looked up by lower-cased
// name, one table per variable frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/interpreter_state.h"
#include "engine/values/string_heap.h"
#include "engine/values/value.h"

namespace tav {

inline constexpr int kErrUndefinedVariable = 3051;
inline constexpr int kErrUninitializedVariable = 3052;
inline constexpr int kErrNameTooLong = 3055;
inline constexpr int kErrOutOfVariables = 3097;

// Frame 0 becomes the host's table `handle` of `capacity` records; slot 0 is reset to the
// reserved nameless record. False when the block cannot be locked.
bool attach_variable_table(InterpreterState& st, platform::MemHandle handle,
                           std::uint16_t capacity);

// Keeps the current frame's table locked (st.vars valid) for the guard's lifetime; nests.
class VarTableLock {
 public:
  explicit VarTableLock(InterpreterState& st);
  ~VarTableLock();
  VarTableLock(const VarTableLock&) = delete;
  VarTableLock& operator=(const VarTableLock&) = delete;
  explicit operator bool() const { return st_.vars != nullptr; }

 private:
  InterpreterState& st_;
  bool owned_ = false;
};

// Lower-cases a name the way lookups do (the first character is kept when its high bit is set).
// False when the name is longer than 30 characters.
bool normalize_var_name(std::string_view name, char (&out)[32]);
// Folds a name longer than 30 characters into 30 bytes, as % substitution looks names up.
std::string fold_long_name(std::string_view name);

// Slot of a variable of the current frame (defined or not), or kNoSlot.
std::uint16_t lookup_var(const InterpreterState& st, std::string_view name);
// Draws a new slot stamp for the current table: every slot remembered under the old one must be
// checked again before it is trusted. Called by whatever frees, moves or renames a record, and
// after outside code (the host, an extender) may have written the table.
inline void renew_slot_stamp(InterpreterState& st) { st.var_stamp = ++st.last_var_stamp; }
// A stamp that every new frame of one function shares while the frame holds nothing but that
// function's parameters, each in its slot: a slot found in one such frame holds the same name in
// the next. The first variable added to the frame ends the sharing (the frames part from there).
inline constexpr std::uint64_t kLayoutStampBit = std::uint64_t{1} << 63;
inline std::uint64_t new_layout_stamp(InterpreterState& st) {
  return kLayoutStampBit | ++st.last_var_stamp;
}
inline void leave_layout_stamp(InterpreterState& st) {
  if (st.var_stamp & kLayoutStampBit) renew_slot_stamp(st);
}
// True when `slot` was found for its name under the current table's stamp: nothing has freed,
// moved or renamed a record since, so the slot still holds that name.
inline bool slot_stamp_holds(const InterpreterState& st, std::uint64_t stamp, std::uint16_t slot) {
  return stamp == st.var_stamp && slot < st.var_in_use;
}
// True when `slot` of the current frame holds a live variable whose stored name is `name`
// (lower-case, NUL-terminated): a slot remembered from an earlier look-up is trusted only after
// this check, so a stale one costs a look-up and never gives a wrong variable.
inline bool slot_holds_name(const InterpreterState& st, std::uint16_t slot, const char* name) {
  if (!st.vars || slot >= st.var_in_use) return false;
  const VarRecord& r = st.vars[slot];
  return r.kind != 0 && std::strncmp(r.name, name, kMaxNameLength + 1) == 0;
}
// Slot of a defined variable; otherwise kNoSlot with 3051 (absent) or 3052 (never assigned).
// With `report`, a 3052 is also written to the settings file and the additional error info.
std::uint16_t find_var(InterpreterState& st, std::string_view name, bool report);
// The slot of `name`, created when absent: UNINITIALIZED, or INT -1 with `as_pointer_target`.
// kNoSlot with 3055 or 3097 on failure.
std::uint16_t create_var(InterpreterState& st, std::string_view name, bool as_pointer_target);

// create_var for a table whose slots below its in-use count are all live, given the name as
// normalize_var_name makes it (32 bytes): when none of them carries the name and there is room, the name takes the next slot (where create_var would put
// it) after one pass over those records. Otherwise kNoSlot, with nothing changed and no error:
// the caller then uses create_var.
std::uint16_t create_absent_var(InterpreterState& st, const char* key);

// Releases the slot's strings and makes it free.
void drop_var(InterpreterState& st, std::uint16_t slot);
// Replaces the slot's value; the slot takes over the value's heap strings and array reference.
void assign_var_value(InterpreterState& st, std::uint16_t slot, const Value& v);
bool assign_var_text(InterpreterState& st, std::uint16_t slot, std::string_view text);
// Adds `tail` to the variable's ANSI text, growing its block in place where the heap allows;
// false with the error set (the variable unchanged) when the heap has no room.
bool append_var_text(InterpreterState& st, std::uint16_t slot, std::string_view tail);
bool assign_var_wtext(InterpreterState& st, std::uint16_t slot, std::u16string_view text);
void assign_var_int(InterpreterState& st, std::uint16_t slot, std::int32_t n);
// The slot's value as a Value that names its slot and frame (strings are shared, not copied).
inline Value read_var(const InterpreterState& st, std::uint16_t slot) {
  const VarRecord& r = st.vars[slot];
  Value v = empty_value();
  copy_shared_fields(v, r);
  v.slot = slot;
  v.frame = static_cast<std::int16_t>(st.current_frame);
  return v;
}

// Lets go of the arrays that the current frame's variables hold (at shutdown: the heap and the
// table stay the host's, but array records are the engine's). Those variables become
// uninitialised.
void release_variable_arrays(InterpreterState& st);

// Makes frame `index` current, saving the old frame's in-use count. False when the frame's table
// cannot be locked (the old frame stays current).
bool switch_frame_locking(InterpreterState& st, int index);
// Makes frame `index`, whose table stays locked (`held`), the current one, once the frame that
// was current has kept what it needs for the way back.
[[gnu::always_inline]] inline void enter_held_table(InterpreterState& st, int index) {
  FrameEntry& to = st.frames[index];
  VarRecord* next = static_cast<VarRecord*>(to.held);
  if (index == 0) to.held = nullptr;  // the host's table: kept only while another is current
  st.current_frame = index;
  st.vars = next;
  st.var_capacity = to.capacity;
  st.var_in_use = to.in_use;
  // A frame made since it was last current gets a stamp of its own.
  if (to.stamp == 0) {
    renew_slot_stamp(st);
  } else {
    st.var_stamp = to.stamp;
  }
}
inline bool switch_frame(InterpreterState& st, int index) {
  // Between tables that stay locked (a function frame's for its life, the host's while a
  // function frame is current) a switch locks nothing: what the general one does then, inline.
  if (index >= 0 && index < kMaxFrames && index != st.current_frame && st.vars &&
      fast_paths(st)) {
    FrameEntry& to = st.frames[index];
    FrameEntry& from = st.frames[st.current_frame];
    if (to.table != 0 && to.held && (from.held || st.current_frame == 0)) {
      if (!from.held) from.held = st.vars;  // the host's table, kept for the way back
      from.in_use = st.var_in_use;
      from.stamp = st.var_stamp;
      enter_held_table(st, index);
      return true;
    }
  }
  return switch_frame_locking(st, index);
}

}  // namespace tav
