// Variable pointers and the global-variable pointer functions.
#include "engine/values/variable_pointers.h"

#include <cstdio>

#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/variable_table.h"
#include "platform/system.h"

namespace tav {
namespace {

// A pointer is the 9-character prefix, then four hex digits for the frame and eight each for the
// frame's table handle, generation and creation tick (9 + 4 + 8 + 8 + 8 = 37), then the variable's
// name.
constexpr std::string_view kPrefix = "#VAR$PTR#";
constexpr std::size_t kFixedLength = 37;  // prefix, frame (4 hex), handle, generation, tick
// The name has at least one character and at most kMaxNameLength, so a valid pointer is 38 to 67
// characters long.
constexpr std::size_t kMinLength = kFixedLength + 1;
constexpr std::size_t kMaxLength = kFixedLength + kMaxNameLength;
constexpr char kGlobalMark = 0x01;  // bit 0 of the name's last byte

// Accepts upper- and lower-case digits, so "00ff" and "00FF" both give 255. Callers pass fixed
// widths of at most eight digits, which always fit in 32 bits.
bool parse_hex(std::string_view s, std::uint32_t& out) {
  out = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    out = (out << 4) | static_cast<std::uint32_t>(d);
  }
  return true;
}

// The frame's creation tick; a frame that has not read it yet reads it now and keeps it.
std::uint32_t frame_created_tick(const FrameEntry& f) {
  // The make and parse paths both read the tick through here, so a pointer is checked against the
  // same stored value it was built from.
  if (f.tick_pending) {
    f.created_tick = platform::tick_count();
    f.tick_pending = false;
  }
  return f.created_tick;
}

void pointer_error(InterpreterState& st, int detail) {
  set_error(st, kErrPointer);
  add_error_info(st, load_message(st, detail));
}

// Runs `fn` with frame 0 current; false when frame 0 cannot be reached.
template <class Fn>
bool in_frame_zero(InterpreterState& st, Fn fn) {
  int saved = st.current_frame;
  // When frame 0 cannot be reached, `fn` is not run and the caller's result keeps its initial
  // value.
  if (!switch_frame(st, 0)) {
    set_error(st, kErrPointerTable);
    return false;
  }
  fn();
  switch_frame(st, saved);
  return true;
}

}  // namespace

std::string make_variable_pointer(const InterpreterState& st, int frame, std::string_view name) {
  const FrameEntry& f = st.frames[frame];
  char fixed[kFixedLength + 1];
  // The buffer holds exactly the 37 fixed characters plus the terminator snprintf writes. For
  // example, frame 2 prints as "0002".
  std::snprintf(fixed, sizeof fixed, "#VAR$PTR#%04X%08X%08X%08X", static_cast<unsigned>(frame),
                static_cast<unsigned>(f.table), static_cast<unsigned>(f.generation),
                static_cast<unsigned>(frame_created_tick(f)));
  std::string out(fixed);
  out.append(name);
  return out;
}

bool is_variable_pointer_text(std::string_view text) {
  return text.size() >= kMinLength && text.size() <= kMaxLength && text.substr(0, 9) == kPrefix;
}

int parse_variable_pointer(const InterpreterState& st, std::string_view text, int& frame,
                           std::string& name) {
  std::uint32_t index, handle, generation, tick;
  // Fields are read at fixed offsets 9, 13, 21 and 29, and the name starts at 37. Any non-hex
  // character there makes the text "not a pointer" rather than "stale".
  if (!is_variable_pointer_text(text) || !parse_hex(text.substr(9, 4), index) ||
      !parse_hex(text.substr(13, 8), handle) || !parse_hex(text.substr(21, 8), generation) ||
      !parse_hex(text.substr(29, 8), tick))
    return kErrNotPointer;
  // Checked before `frames` is indexed, so a well-formed but out-of-range frame number never reads
  // past the array.
  if (index >= kMaxFrames) return kErrStalePointer;
  const FrameEntry& f = st.frames[index];
  // A table of 0 means the slot holds no frame. Handle, generation and tick must all match, so a
  // frame slot reused since the pointer was made is rejected.
  if (f.table == 0 || f.table != handle || f.generation != generation ||
      frame_created_tick(f) != tick)
    return kErrStalePointer;
  frame = static_cast<int>(index);
  name.assign(text.substr(kFixedLength));
  return 0;
}

PointerTarget::PointerTarget(InterpreterState& st, std::string_view pointer)
    : st_(st), saved_frame_(st.current_frame) {
  int frame = 0;
  std::string name;
  if (int failure = parse_variable_pointer(st, pointer, frame, name)) {
    set_error(st, failure);
    return;
  }
  if (!switch_frame(st, frame)) {
    set_error(st, kErrPointerAccess);
    return;
  }
  // Set only after a successful switch, so the destructor restores the caller's frame only when it
  // was changed.
  switched_ = true;
  slot_ = lookup_var(st, name);
  if (slot_ == kNoSlot) set_error(st, kErrPointerUninitialized);
}

PointerTarget::~PointerTarget() {
  if (switched_ && !switch_frame(st_, saved_frame_)) set_error(st_, kErrPointerTable);
}

std::string pointer_to_variable(InterpreterState& st, std::string_view name) {
  std::uint16_t slot = create_var(st, name, true);
  if (slot == kNoSlot) return {};
  // The pointer carries the name as the table stores it, not as the caller spelled it.
  return make_variable_pointer(st, st.current_frame, st.vars[slot].name);
}

std::string ptr_global_define(InterpreterState& st, std::string_view name) {
  if (st.current_frame != 0) {
    pointer_error(st, kMsgGlobalDefineMainOnly);
    return {};
  }
  std::uint16_t slot = create_var(st, name, true);
  if (slot == kNoSlot) return {};
  // Names end by byte 30 at the latest, so byte 31 is never part of the text and can carry the
  // mark.
  st.vars[slot].name[31] |= kGlobalMark;
  return make_variable_pointer(st, 0, st.vars[slot].name);
}

std::string ptr_global(InterpreterState& st, std::string_view name) {
  std::string out;
  in_frame_zero(st, [&] {
    std::uint16_t slot = lookup_var(st, name);
    // The checks run in this order, and only a variable that passes all three yields a pointer.
    // Otherwise `out` stays empty.
    if (slot == kNoSlot) {
      pointer_error(st, kMsgCannotCreatePointer);
    } else if (st.vars[slot].kind == kind::kUninitialized) {
      pointer_error(st, kMsgVariableNotFound);
    } else if (!(st.vars[slot].name[31] & kGlobalMark)) {
      pointer_error(st, kMsgNotGlobal);
    } else {
      out = make_variable_pointer(st, 0, st.vars[slot].name);
    }
  });
  return out;
}

int ptr_global_test(InterpreterState& st, std::string_view name) {
  int result = 0;
  in_frame_zero(st, [&] {
    std::uint16_t slot = lookup_var(st, name);
    // The result is also 0 when frame 0 could not be reached.
    result = slot != kNoSlot && (st.vars[slot].name[31] & kGlobalMark) ? 1 : 0;
  });
  return result;
}

}  // namespace tav
