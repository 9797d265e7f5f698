// Binding instances to host state blocks, with a check word so that a stale or foreign block is
// refused rather than followed.
#include "engine/host/instance_access.h"

namespace tav {
namespace {

std::uint32_t check_word(const InterpreterState* st) {
  return kStateMagic ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(st));
}

}  // namespace

InterpreterState* instance_of(const StateBlock* block) {
  if (!block || block->magic != kStateMagic || !block->instance) return nullptr;
  if (block->check != check_word(block->instance)) return nullptr;
  return block->instance;
}

void bind_instance(StateBlock* block, InterpreterState* st) {
  block->magic = kStateMagic;
  block->instance = st;
  block->check = check_word(st);
  block->final_error = 0;
  block->completion = 0;
}

void unbind_instance(StateBlock* block) {
  block->magic = 0;
  block->instance = nullptr;
  block->check = 0;
}

}  // namespace tav
