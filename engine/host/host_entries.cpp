// DoDaDllInit and ProcessDaBatBuffer: the life of an instance, from the version check to
// shutdown, and the preparation and run of each script a host hands over.
#include "engine/host/host_entries.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "engine/errors/engine_message_box.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/fp_faults.h"
#include "engine/host/include_expansion.h"
#include "engine/host/instance_access.h"
#include "engine/host/script_loader.h"
#include "engine/host/script_preparation.h"
#include "engine/run/script_run.h"
#include "engine/values/string_heap.h"
#include "engine/calls/user_functions.h"
#include "engine/values/variable_table.h"
#include "platform/memory_blocks.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "platform/system.h"

namespace tav {
namespace {

constexpr std::uint32_t kInterfaceMajor = 0x13;
// Milliseconds spent waiting while pumping messages, before and after each run.
constexpr std::uint32_t kRunSettleMs = 20;

std::atomic<int> g_init_busy{0};
bool g_process_ready = false;  // facts, permutation and classes: once per process
platform::ProcessFacts g_facts;

// Serialises DoDaDllInit across threads: wait for the mark, polling every 50 ms.
class InitGuard {
 public:
  InitGuard() {
    int expected = 0;
    // On failure compare_exchange writes the current value into `expected`, so it must be reset to
    // 0 before the next try.
    while (!g_init_busy.compare_exchange_strong(expected, 1)) {
      expected = 0;
      platform::sleep_ms(50);
    }
  }
  ~InitGuard() { g_init_busy.store(0); }
  InitGuard(const InitGuard&) = delete;
  InitGuard& operator=(const InitGuard&) = delete;
};

std::int32_t check_interface(std::uintptr_t hwnd, std::uintptr_t version) {
  // The interface major is the version's second byte: 0x1300 gives 0x13 and is accepted.
  if (((version >> 8) & 0xFF) == kInterfaceMajor) return kInterfaceAccepted;
  platform::show_message_box(hwnd, "Version Interface Incompatible", "DLL mismatch",
                             platform::kMbSetForeground);
  return 0;
}


// Defaults applied on every create, including a repeated one for an existing instance.
void reset_instance_options(InterpreterState& st) {
  st.include_flags = kIncludeAtLoad | kIncludeAtRun;
  st.decimals = -1;
  st.four_digit_years = true;
  st.code_page = 0;
  st.error_mode = kErrorModeCancel;
}

std::int32_t create_instance(platform::MemHandle state_handle, const char* host_id) {
  if (!state_handle) return 0;
  platform::MemLock lock(state_handle);
  if (!lock) return kInitResult;
  // A block too small for StateBlock is refused before anything is written to it.
  if (platform::mem_size(state_handle) < sizeof(StateBlock)) return 0;
  auto* block = lock.as<StateBlock>();
  InterpreterState* st = instance_of(block);
  // A second type 1 call reuses the bound instance and only rereads its settings and resets its
  // options.
  if (!st) {
    st = new (std::nothrow) InterpreterState();
    if (!st) return 0;
    bind_instance(block, st);
  }
  // Process facts are read again on each create until the process is marked ready.
  if (!g_process_ready) g_facts = platform::query_process_facts();
  st->sounds = platform::read_setting_int("MAIN", "Sounds", 0) != 0;
  st->pretty_dialogs = platform::read_setting_int("MAIN", "PrettyDialogs", 1) != 0;
  std::memset(st->host_id, 0, sizeof st->host_id);
  if (host_id) std::strncpy(st->host_id, host_id, kHostIdLength);
  reset_instance_options(*st);
  st->plain_lines = platform::environment_flag("TAV_PLAIN_LINES");
  st->random.seed(clock_random_seed());
  install_math_error_hook();
  // g_process_ready is set only after the window classes register, so a failed registration is
  // tried again by the next create.
  if (!g_process_ready) {
    draw_scramble_tables(st->random);
    if (!platform::register_window_classes()) return 0;
    g_process_ready = true;
  }
  return kInitResult;
}

std::int32_t attach_table(platform::MemHandle state_handle, std::uintptr_t hwnd,
                          std::uintptr_t table, std::uintptr_t capacity) {
  InstanceLock inst(state_handle);
  if (!inst) return 0;
  InterpreterState& st = *inst.get();
  // Capacity is cut to 16 bits, the width of a slot number.
  if (!attach_variable_table(st, platform::mem_from_host(table),
                             static_cast<std::uint16_t>(capacity)))
    return 0;
  st.owner_window = hwnd;
  st.parent_window = platform::parent_window(hwnd);
  st.decimals = -1;
  st.default_window_bottom = platform::measure_default_window_bottom();
  return 1;
}

std::int32_t attach_heap(platform::MemHandle state_handle, std::uintptr_t base, std::uintptr_t size,
                         const char* descriptor) {
  InstanceLock inst(state_handle);
  if (!inst || base == 0) return 0;
  auto* desc = reinterpret_cast<HeapDescriptor*>(const_cast<char*>(descriptor));
  // A descriptor with nothing committed is passed on as no descriptor.
  if (desc && desc->committed_size == 0) desc = nullptr;
  if (!heap_init(*inst.get(), reinterpret_cast<std::uint8_t*>(base),
                 static_cast<std::uint32_t>(size), desc))
    return 0;
  platform::pump_messages();
  platform::set_drive_directory_entry();
  return 1;
}

std::int32_t shut_down(platform::MemHandle state_handle) {
  platform::MemLock lock(state_handle);
  if (!lock) return 0;
  auto* block = lock.as<StateBlock>();
  InterpreterState* st = instance_of(block);
  // Shutting down a block with no instance still counts as success.
  if (!st) return 1;
  {
    // The table lock is held only while the arrays are released, and is dropped before the
    // instance is deleted.
    VarTableLock vars(*st);
    release_variable_arrays(*st);
  }
  free_user_functions(*st);
  platform::pump_messages();
  unbind_instance(block);
  delete st;
  return 1;
}

// Copies the script out of the host's block: the length the host told, NULs and all, or else
// a UTF-16 text to its NUL unit and an ANSI text to its NUL byte.
std::string read_script_block(const char* p, std::size_t size, std::int64_t told) {
  // A told length is used only when it fits the block: 5 of 8 bytes takes those 5 bytes, NULs
  // included; 10 of 8 falls back to scanning.
  if (told >= 0 && static_cast<std::uint64_t>(told) <= size)
    return std::string(p, static_cast<std::size_t>(told));
  std::string_view all(p, size);
  if (starts_with_utf16_bom(all)) {
    std::size_t n = 2;
    while (n + 1 < size && (p[n] || p[n + 1])) n += 2;
    return std::string(p, n);
  }
  std::size_t n = 0;
  while (n < size && p[n]) ++n;
  return std::string(p, n);
}

// Puts the prepared text back into the host's block, scrambled with its NUL.
bool store_scrambled(platform::MemHandle& handle, std::string& text) {
  std::size_t need = text.size() + 1;
  if (platform::mem_size(handle) < need) {
    // mem_realloc may return a new handle, which is why `handle` is a reference and the caller's
    // copy follows it.
    platform::MemHandle grown = platform::mem_realloc(handle, need);
    if (!grown) return false;
    handle = grown;
  }
  platform::MemLock lock(handle);
  if (!lock) return false;
  auto* p = lock.as<std::uint8_t>();
  std::memcpy(p, text.c_str(), need);
  // The plain copy is wiped as soon as the block holds it, and only then is the block scrambled.
  wipe(text);
  scramble(p, need);
  return true;
}

// Writes the outcome both into the instance and into the part of the block that hosts read.
void record_outcome(StateBlock* block, InterpreterState& st) {
  st.final_error = st.error;
  // Hosts read a 16-bit field, so a larger error number is cut to its low 16 bits.
  block->final_error = static_cast<std::int16_t>(st.final_error);
  block->completion = st.completion;
}

// The host's script block is lent for one call only: its engine handle is dropped when the call
// ends, so the handles of a long-lived host's scripts do not pile up.
struct LentScript {
  platform::MemHandle handle;
  ~LentScript() { platform::mem_forget_host(handle); }
};

std::int32_t process(std::uintptr_t hwnd, platform::MemHandle state_handle,
                     std::uintptr_t script_handle, void* extender_handle, void* extender_table) {
  platform::MemLock state_lock(state_handle);
  if (!state_lock) return 0;
  auto* block = state_lock.as<StateBlock>();
  InterpreterState* inst = instance_of(block);
  if (!inst) return 0;
  InterpreterState& st = *inst;
  // Error state is reset first, so a failed preparation reports only this call's error in the
  // outcome.
  st.owner_window = hwnd;
  st.error = 0;
  st.additional_error_info.clear();

  LentScript lent{platform::mem_from_host(script_handle)};
  platform::MemHandle& script = lent.handle;
  const std::int64_t told_length = st.script_length;
  st.script_length = -1;  // told for this block alone
  std::string text;
  {
    platform::MemLock script_lock(script);
    if (!script_lock) return 0;
    // The lock is scoped so the block is unlocked before preparation and before store_scrambled
    // may reallocate it.
    text = read_script_block(script_lock.as<char>(), platform::mem_size(script), told_length);
  }
  PrepareResult prepared =
      prepare_script_text(st, text, platform::mem_size(script), st.main_script_path);
  if (prepared != PrepareResult::kOk) {
    wipe(text);
    record_outcome(block, st);
    return 0;
  }
  // The prepared text and its NUL: a longer block holds nothing of the script after them.
  std::size_t prepared_size = text.size() + 1;
  // From here the run reads the scrambled block, not `text`, which store_scrambled has wiped.
  if (!store_scrambled(script, text)) {
    wipe(text);
    report_fatal(st, kErrWorkBuffer, "");
    record_outcome(block, st);
    return 0;
  }

  VarTableLock vars(st);
  // Both the variable table and the heap must already be attached, by DoDaDllInit types 2 and 3.
  if (!vars || !st.heap_base) return 0;
  st.parent_window = platform::parent_window(hwnd);
  st.extender_handle = extender_handle;
  st.extender_table = extender_table;
  st.cancel_requested = false;
  st.cancel_notice = false;
  st.structs.clear();  // blocks a run before left open (an Exit, a cancel) are not this one's
  st.error_mode = kErrorModeCancel;
  st.last_error = 0;
  // Per-run state is reset here rather than at creation, because one instance runs many scripts.
  st.function_depth = 0;
  platform::wait_pumping(kRunSettleMs);
  platform::pump_messages();

  {
    platform::MemLock script_lock(script);
    if (!script_lock) return 0;
    st.completion =
        run_script(st, ScriptBody{script_lock.as<std::uint8_t>(), prepared_size, 0});
  }
  // However the run ended, the user gets the keyboard and mouse back.
  if (st.input_blocked) {
    platform::unblock_user_input();
    st.input_blocked = false;
  }
  // Open files, the return value and the outcome are closed, freed or recorded after every run,
  // however it ended.
  st.open_files.close_all();
  free_value(st, st.return_value);
  st.return_with_value = false;
  record_outcome(block, st);
  platform::wait_pumping(kRunSettleMs);
  platform::pump_messages();
  return 1;
}

}  // namespace

std::uint32_t clock_random_seed() {
  // Seconds since 1970 modulo milliseconds since start; 1 is the generator's default, so
  // avoid it.
  std::int64_t seconds = platform::unix_time();
  // Example: 1000 seconds and 999 ticks give 1, so seconds becomes 1001 and the tick count is read
  // again; zero ticks use the seconds alone.
  for (;;) {
    std::uint32_t ticks = platform::tick_count();
    std::uint32_t seed = ticks ? static_cast<std::uint32_t>(seconds % ticks)
                               : static_cast<std::uint32_t>(seconds);
    if (seed != 1) return seed;
    seconds += 1;
  }
}

}  // namespace tav

using namespace tav;

extern "C" std::int32_t TAV_CDECL DoDaDllInit(std::uintptr_t hwnd, std::uintptr_t host_state,
                                              std::uintptr_t a, std::int32_t type,
                                              std::uintptr_t b, const char* text1,
                                              const char* text2) {
  try {
    InitGuard guard;
    platform::MemHandle state_handle = platform::mem_from_host(host_state);
    // Only the low 16 bits of `type` choose the step, and the guard serialises every step, not
    // only creation.
    switch (static_cast<std::int16_t>(type)) {
      // Type 0 reads the version from `a`.
      case 0: return check_interface(hwnd, a);
      case 1: return create_instance(state_handle, text1);
      // Type 2 takes the table address from `a` and its capacity from `b`.
      case 2: return attach_table(state_handle, hwnd, a, b);
      // Type 3 takes the heap's base and size from `a` and `b`, and its descriptor from text2.
      case 3: return attach_heap(state_handle, a, b, text2);
      case 99: return shut_down(state_handle);
      default: return 0;
    }
  } catch (...) {
    return 0;  // nothing may unwind into the host
  }
}

extern "C" std::int32_t TAV_CDECL ProcessDaBatBuffer(std::uintptr_t hwnd,
                                                     std::uintptr_t state_handle,
                                                     std::uintptr_t script_handle,
                                                     void* extender_handle,
                                                     void* extender_table) {
  // A thrown failure inside process reaches the host as 0, the same result as a returned failure.
  try {
    return process(hwnd, platform::mem_from_host(state_handle), script_handle, extender_handle,
                   extender_table);
  } catch (...) {
    return 0;
  }
}
