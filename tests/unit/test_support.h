// An interpreter state with a real string heap and variable table, for unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "engine/interpreter_state.h"
#include "engine/values/string_heap.h"
#include "engine/values/variable_table.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::test {

// Each test gets its own interpreter state, with a string heap placed in a freshly reserved
// address range and a frame-0 variable table of kCapacity records; SetUp stops the test at the
// first step that fails.
class EngineFixture : public ::testing::Test {
 protected:
  // 64 MiB of address space is reserved, but only the first 64 KiB is committed before heap_init;
  // the descriptor hands the heap both sizes and the base.
  static constexpr std::size_t kReserve = 64u << 20;
  static constexpr std::uint32_t kCommit = 64u << 10;
  static constexpr std::uint16_t kCapacity = 64;

  void SetUp() override {
    st.quiet = true;  // heap damage and the like are recorded, not shown
    base = static_cast<std::uint8_t*>(platform::reserve_range(kReserve));
    ASSERT_NE(base, nullptr);
    std::uint32_t err = 0;
    ASSERT_TRUE(platform::commit_range(base, kCommit, &err));
    descriptor = HeapDescriptor{kCommit, static_cast<std::uint32_t>(kReserve), base};
    ASSERT_TRUE(heap_init(st, base, kCommit, &descriptor));
    table = platform::mem_alloc(std::size_t{kCapacity} * sizeof(VarRecord));
    ASSERT_NE(table, 0u);
    attach_table(table, kCapacity);
  }

  // Undoes SetUp in reverse: variable arrays, then frame 0's lock, then the table memory, then the
  // whole reserved range. The unlock happens only while st.vars is set, because a test may clear
  // it after unlocking the table itself.
  void TearDown() override {
    release_variable_arrays(st);
    if (st.vars) platform::mem_unlock(st.frames[0].table);
    platform::mem_free(table);
    platform::release_range(base, kReserve);
  }

  // Frame 0 is `handle`, locked as the current table, slot 0 reserved.
  void attach_table(platform::MemHandle handle, std::uint16_t capacity) {
    // var_in_use starts at 1 because slot 0 is taken by the record written below: uninitialized
    // kind, integer -1.
    st.frames[0] = FrameEntry{handle, 0, 0, capacity, 1, kNoSlot};
    st.current_frame = 0;
    st.vars = static_cast<VarRecord*>(platform::mem_lock(handle));
    st.var_capacity = capacity;
    st.var_in_use = 1;
    std::memset(&st.vars[0], 0, sizeof(VarRecord));
    st.vars[0].kind = kind::kUninitialized;
    st.vars[0].integer = -1;
  }

  InterpreterState st;
  std::uint8_t* base = nullptr;
  HeapDescriptor descriptor{};
  platform::MemHandle table = 0;
};

}  // namespace tav::test
