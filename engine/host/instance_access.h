// Finding the engine's instance record through the host's state block.
#pragma once

#include <cstdint>

#include "engine/host/host_entries.h"
#include "engine/interpreter_state.h"
#include "platform/memory_blocks.h"

namespace tav {

// The instance a block names, or nullptr when the block holds none (never initialised, shut
// down, or not a state block at all).
InterpreterState* instance_of(const StateBlock* block);
void bind_instance(StateBlock* block, InterpreterState* st);
void unbind_instance(StateBlock* block);

// Locks the state block for one call and finds its instance.
class InstanceLock {
 public:
  explicit InstanceLock(platform::MemHandle state_handle)
      : lock_(state_handle), st_(lock_ ? instance_of(lock_.as<StateBlock>()) : nullptr) {}
  explicit operator bool() const { return st_ != nullptr; }
  InterpreterState* get() const { return st_; }
  StateBlock* block() const { return lock_.as<StateBlock>(); }

 private:
  platform::MemLock lock_;
  InterpreterState* st_;
};

}  // namespace tav
