// Variable pointers: "#VAR$PTR#" strings that name a variable of a particular frame, and stop
// working once that frame is gone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interpreter_state.h"

namespace tav {

inline constexpr int kErrNotPointer = 3813;
inline constexpr int kErrStalePointer = 3814;
inline constexpr int kErrPointerAccess = 3815;
inline constexpr int kErrPointerTable = 3816;
inline constexpr int kErrPointerUninitialized = 3817;
inline constexpr int kErrPointer = 3821;
inline constexpr int kMsgGlobalDefineMainOnly = 9507;
inline constexpr int kMsgPersistentNameTooLong = 9508;
inline constexpr std::size_t kMaxPersistentName = 25;
inline constexpr int kMsgCannotCreatePointer = 9510;
inline constexpr int kMsgVariableNotFound = 9511;
inline constexpr int kMsgNotGlobal = 9512;

// The pointer to variable `name` (already lower-case) of frame `frame`.
std::string make_variable_pointer(const InterpreterState& st, int frame, std::string_view name);
// Checks a pointer; 0 with its frame and name, or 3813 (wrong form) / 3814 (stale frame).
int parse_variable_pointer(const InterpreterState& st, std::string_view text, int& frame,
                           std::string& name);
bool is_variable_pointer_text(std::string_view text);

// Makes the pointer's frame current for the guard's lifetime and finds the variable. On failure
// slot() is kNoSlot and the error is set.
class PointerTarget {
 public:
  PointerTarget(InterpreterState& st, std::string_view pointer);
  ~PointerTarget();
  PointerTarget(const PointerTarget&) = delete;
  PointerTarget& operator=(const PointerTarget&) = delete;
  std::uint16_t slot() const { return slot_; }

 private:
  InterpreterState& st_;
  int saved_frame_;
  bool switched_ = false;
  std::uint16_t slot_ = kNoSlot;
};

// The pointer of a variable of the current frame, creating it as INT -1 when new ('&name').
// Empty (with the error set) when the name cannot be a variable.
std::string pointer_to_variable(InterpreterState& st, std::string_view name);
// PtrGlobalDefine: frame 0 only; creates the variable if new and marks it global.
std::string ptr_global_define(InterpreterState& st, std::string_view name);
// PtrGlobal: the pointer of a variable marked global in frame 0.
std::string ptr_global(InterpreterState& st, std::string_view name);
// PtrGlobalTest: 1 when frame 0 has the variable and it is marked global.
int ptr_global_test(InterpreterState& st, std::string_view name);

}  // namespace tav
