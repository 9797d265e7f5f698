// Runs one fuzz input the way a host does, with every box logged instead of shown and a line
// budget so that endless loops end.
#include "fuzz_input.h"

#include <cstdlib>
#include <cstring>

#include "engine/host_entries.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::fuzz {
namespace {

constexpr std::size_t kReserve = 64u << 20;
constexpr std::uint32_t kCommit = 64u << 10;
constexpr std::uint16_t kCapacity = 512;
constexpr int kLineBudget = 20000;

struct Descriptor {
  std::uint32_t committed_size;
  std::uint32_t reserved_size;
  void* base;
};

}  // namespace

void run_input(const std::uint8_t* data, std::size_t size) {
  using platform::MemHandle;
  MemHandle state = platform::mem_alloc(kStateBlockSize);
  MemHandle vars = platform::mem_alloc(std::size_t{kCapacity} * 76);
  void* heap = platform::reserve_range(kReserve);
  std::uint32_t error = 0;
  if (state && vars && heap && platform::commit_range(heap, kCommit, &error) &&
      DoDaDllInit(0, state, 0, 1, 0, "fuzz", nullptr) == kInitResult) {
    Descriptor d{kCommit, static_cast<std::uint32_t>(kReserve), heap};
    DoDaDllInit(0, state, vars, 2, kCapacity, nullptr, nullptr);
    DoDaDllInit(0, state, reinterpret_cast<std::uintptr_t>(heap), 3, kCommit, nullptr,
                reinterpret_cast<const char*>(&d));
    char none[] = "";
    DLLServices(state, service::kQuietMode, none, nullptr, 1, nullptr);
    DLLServices(state, service::kLineBudget, nullptr, nullptr, kLineBudget, nullptr);
    MemHandle script = platform::mem_alloc(size + 2);
    if (script) {
      std::memcpy(platform::mem_lock(script), data, size);
      platform::mem_unlock(script);
      ProcessDaBatBuffer(0, state, script, nullptr, nullptr);
      platform::mem_free(script);
    }
    DoDaDllInit(0, state, 0, 99, 0, nullptr, nullptr);
  }
  if (heap) platform::release_range(heap, kReserve);
  if (vars) platform::mem_free(vars);
  if (state) platform::mem_free(state);
}

}  // namespace tav::fuzz
