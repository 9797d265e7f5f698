// The variable table: linear lookup by lower-cased name, creation in the highest free slot,
// assignment that owns heap strings, and switching between variable frames.
#include "engine/values/variable_table.h"

#include <cstring>

#include "engine/values/array_record.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/string_heap.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kMsgUninitializedInfo = 880;

void reset_record(VarRecord& r) { std::memset(&r, 0, sizeof r); }

void release_strings(InterpreterState& st, VarRecord& r) {
  release_payload(st, r.kind, r.text, r.wtext);
}

}  // namespace

bool attach_variable_table(InterpreterState& st, platform::MemHandle handle,
                           std::uint16_t capacity) {
  VarRecord* vars = static_cast<VarRecord*>(platform::mem_lock(handle));
  if (!vars) return false;
  if (capacity > platform::mem_size(handle) / sizeof(VarRecord))
    capacity = static_cast<std::uint16_t>(platform::mem_size(handle) / sizeof(VarRecord));
  if (capacity > 0) {
    reset_record(vars[0]);
    vars[0].kind = kind::kUninitialized;
    vars[0].integer = -1;
  }
  platform::mem_unlock(handle);
  st.frames[0] = FrameEntry{handle, ++st.frame_generation, platform::tick_count(), capacity, 1,
                            kNoSlot};
  renew_slot_stamp(st);
  st.name_index[0].clear();
  st.current_frame = 0;
  st.vars = nullptr;
  st.var_capacity = capacity;
  st.var_in_use = 1;
  return true;
}

VarTableLock::VarTableLock(InterpreterState& st) : st_(st) {
  if (st_.vars) return;
  const FrameEntry& f = st_.frames[st_.current_frame];
  st_.vars = static_cast<VarRecord*>(platform::mem_lock(f.table));
  owned_ = st_.vars != nullptr;
  // While it was unlocked the table was the host's to write.
  if (owned_) renew_slot_stamp(st_);
}

VarTableLock::~VarTableLock() {
  if (!owned_) return;
  platform::mem_unlock(st_.frames[st_.current_frame].table);
  st_.vars = nullptr;
}

bool normalize_var_name(std::string_view name, char (&out)[32]) {
  std::memset(out, 0, sizeof out);
  if (name.size() > kMaxNameLength) return false;
  const unsigned char* lower = platform::ansi_lower_table();
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool keep = i == 0 && (c & 0x80);  // a first character with its high bit set stays as written
    out[i] = static_cast<char>(keep ? c : lower[c]);
  }
  return true;
}

std::string fold_long_name(std::string_view name) {
  if (name.size() <= kMaxNameLength) return std::string(name);
  std::string out(name.substr(0, kMaxNameLength));
  std::size_t pos = 5;
  for (std::size_t i = 29; i < name.size(); ++i) {
    out[pos] = static_cast<char>(static_cast<unsigned char>(out[pos]) +
                                 static_cast<unsigned char>(name[i]));
    pos = pos == 29 ? 5 : pos + 1;
  }
  return out;
}

namespace {

// The plain lookup: the first record in use with the name, or kNoSlot.
std::uint16_t search_table(const InterpreterState& st, const char* key) {
  for (std::uint16_t i = 0; i < st.var_in_use; ++i) {
    const VarRecord& r = st.vars[i];
    if (r.kind != 0 && std::strncmp(r.name, key, kMaxNameLength + 1) == 0) return i;
  }
  return kNoSlot;
}

}  // namespace

std::uint16_t lookup_var(const InterpreterState& st, std::string_view name) {
  char key[32];
  if (!st.vars || !normalize_var_name(name, key) || key[0] == '\0') return kNoSlot;
  auto& index = st.name_index[st.current_frame];
  std::string k(key);
  if (auto it = index.find(k); it != index.end()) {
    std::uint16_t i = it->second;
    const VarRecord& r = st.vars[i];
    if (i < st.var_in_use && r.kind != 0 && std::strncmp(r.name, key, kMaxNameLength + 1) == 0)
      return i;
    index.erase(it);
  }
  std::uint16_t i = search_table(st, key);
  // The plain path never fills the index, so every lookup ends in the search.
  if (i != kNoSlot && fast_paths(st)) index.emplace(std::move(k), i);
  return i;
}

std::uint16_t find_var(InterpreterState& st, std::string_view name, bool report) {
  std::uint16_t slot = lookup_var(st, name);
  if (slot == kNoSlot) {
    set_error(st, kErrUndefinedVariable);
    return kNoSlot;
  }
  if (is_defined_kind(st.vars[slot].kind)) return slot;
  set_error(st, kErrUninitializedVariable);
  if (report) {
    std::string shown(name);
    platform::update_setting_text("Error Reporting", "3052", shown);
    std::string info(load_message(st, kMsgUninitializedInfo));
    info += "\r\n\r\n    ";
    info += shown;
    add_error_info(st, info);
  }
  return kNoSlot;
}

std::uint16_t create_var(InterpreterState& st, std::string_view name, bool as_pointer_target) {
  char key[32];
  if (!normalize_var_name(name, key)) {
    set_error(st, kErrNameTooLong);
    return kNoSlot;
  }
  if (!st.vars || key[0] == '\0') {
    set_error(st, kErrOutOfVariables);
    return kNoSlot;
  }
  std::uint16_t slot = lookup_var(st, name);
  if (slot != kNoSlot) return slot;
  for (std::uint16_t i = st.var_in_use; i-- > 1;) {
    if (st.vars[i].kind == 0) {
      slot = i;
      break;
    }
  }
  if (slot == kNoSlot) {
    if (st.var_in_use + 1 >= st.var_capacity) {
      set_error(st, kErrOutOfVariables);
      return kNoSlot;
    }
    slot = st.var_in_use++;
  }
  leave_layout_stamp(st);
  VarRecord& r = st.vars[slot];
  reset_record(r);
  std::memcpy(r.name, key, sizeof key);
  r.integer = -1;
  r.kind = as_pointer_target ? kind::kInt : kind::kUninitialized;
  return slot;
}

std::uint16_t create_absent_var(InterpreterState& st, const char* key) {
  if (!st.vars || key[0] == '\0') return kNoSlot;
  for (std::uint16_t i = 1; i < st.var_in_use; ++i) {
    const VarRecord& r = st.vars[i];
    if (r.kind == 0 || std::strncmp(r.name, key, kMaxNameLength + 1) == 0) return kNoSlot;
  }
  if (st.var_in_use + 1 >= st.var_capacity) return kNoSlot;
  std::uint16_t slot = st.var_in_use++;
  leave_layout_stamp(st);
  VarRecord& r = st.vars[slot];
  reset_record(r);
  std::memcpy(r.name, key, sizeof r.name);
  r.integer = -1;
  r.kind = kind::kUninitialized;
  return slot;
}

void drop_var(InterpreterState& st, std::uint16_t slot) {
  if (slot == 0 || slot >= st.var_in_use) return;
  release_strings(st, st.vars[slot]);
  reset_record(st.vars[slot]);
  renew_slot_stamp(st);
}

void assign_var_value(InterpreterState& st, std::uint16_t slot, const Value& v) {
  VarRecord& r = st.vars[slot];
  // The value brings its own array reference, so the old one always goes; a string block that
  // is already the variable's own must not be freed under it.
  bool own_strings = !(r.kind & kind::kArray) && r.text == v.text && r.wtext == v.wtext &&
                     !(v.kind & kind::kArray);
  if (!own_strings) release_strings(st, r);
  copy_shared_fields(r, v);
}

bool assign_var_text(InterpreterState& st, std::uint16_t slot, std::string_view text) {
  HeapOffset o = heap_store_text(st, text);
  if (!o) return false;
  Value v = empty_value();
  v.kind = kind::kString;
  v.text = o;
  assign_var_value(st, slot, v);
  return true;
}

bool append_var_text(InterpreterState& st, std::uint16_t slot, std::string_view tail) {
  VarRecord& r = st.vars[slot];
  HeapOffset o = heap_append_text(st, r.text, tail);
  if (!o) return false;
  if (o == r.text && r.wtext == 0 && !(r.kind & kind::kArray)) {
    // Grown where it lay: the record becomes the text alone, as storing the text would make it.
    r.variant = VariantStorage{};
    r.real = 0.0;
    r.integer = 0;
    r.kind = kind::kString;
    r.reserved = 0;
    return true;
  }
  Value v = empty_value();
  v.kind = kind::kString;
  v.text = o;
  assign_var_value(st, slot, v);  // frees the old block when the text moved
  return true;
}

bool assign_var_wtext(InterpreterState& st, std::uint16_t slot, std::u16string_view text) {
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return false;
  Value v = empty_value();
  v.kind = kind::kUnicode;
  v.wtext = o;
  assign_var_value(st, slot, v);
  return true;
}

void assign_var_int(InterpreterState& st, std::uint16_t slot, std::int32_t n) {
  Value v = empty_value();
  v.kind = kind::kInt;
  v.integer = n;
  assign_var_value(st, slot, v);
}

void release_variable_arrays(InterpreterState& st) {
  if (!st.vars) return;
  for (std::uint16_t i = 1; i < st.var_in_use; ++i) {
    VarRecord& r = st.vars[i];
    if (!(r.kind & kind::kArray)) continue;
    array_release(st, r.text);
    r.text = 0;
    r.kind = kind::kUninitialized;
  }
}

bool switch_frame_locking(InterpreterState& st, int index) {
  if (index < 0 || index >= kMaxFrames || st.frames[index].table == 0) return false;
  if (index == st.current_frame) return true;
  bool locked = st.vars != nullptr;
  VarRecord* next = nullptr;
  if (locked) {
    // A function frame's table is held locked for its whole life: switching to it or away from
    // it needs no lock of its own. The host's table, left for a function frame, stays locked
    // until the frame switches back to it, which then takes that lock over.
    FrameEntry& to = st.frames[index];
    FrameEntry& from = st.frames[st.current_frame];
    bool lean = fast_paths(st);
    if (lean && to.held) {
      next = static_cast<VarRecord*>(to.held);
    } else {
      next = static_cast<VarRecord*>(platform::mem_lock(to.table));
      if (!next) return false;
      to.stamp = 0;  // a table locked afresh may have been written while it was not
    }
    if (lean && from.held) {
      // held for its life, or the host's table kept for the way back
    } else if (lean && to.held && st.current_frame == 0) {
      from.held = st.vars;
    } else {
      platform::mem_unlock(from.table);
    }
    if (index == 0) to.held = nullptr;
  }
  st.frames[st.current_frame].in_use = st.var_in_use;
  st.frames[st.current_frame].stamp = st.var_stamp;
  st.current_frame = index;
  st.vars = next;
  st.var_capacity = st.frames[index].capacity;
  st.var_in_use = st.frames[index].in_use;
  // A frame made since it was last current (or never current) gets a stamp of its own.
  if (st.frames[index].stamp == 0) {
    renew_slot_stamp(st);
  } else {
    st.var_stamp = st.frames[index].stamp;
  }
  return true;
}

}  // namespace tav
