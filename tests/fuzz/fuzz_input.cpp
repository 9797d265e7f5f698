// Runs one fuzz input the way a host does, with every box logged instead of shown and a line
// budget so that endless loops end; and runs it both ways, fast and plain, to compare.
#include "fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/host/host_entries.h"
#include "engine/host/instance_access.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::fuzz {
namespace {

using platform::MemHandle;

constexpr std::size_t kReserve = 64u << 20;
constexpr std::uint32_t kCommit = 64u << 10;
constexpr std::uint16_t kCapacity = 512;
constexpr int kLineBudget = 20000;
constexpr int kBoxText = 4096;
constexpr std::uint32_t kSeed = 12345;  // both runs of a comparison draw the same numbers

struct Descriptor {
  std::uint32_t committed_size;
  std::uint32_t reserved_size;
  void* base;
};

// An instance in quiet mode with a line budget, shut down and freed at the end of its scope.
class Instance {
 public:
  explicit Instance(const char* quiet_log) {
    state_ = platform::mem_alloc(kStateBlockSize);
    vars_ = platform::mem_alloc(std::size_t{kCapacity} * 76);
    heap_ = platform::reserve_range(kReserve);
    std::uint32_t error = 0;
    if (!state_ || !vars_ || !heap_ || !platform::commit_range(heap_, kCommit, &error) ||
        DoDaDllInit(0, state_, 0, 1, 0, "fuzz", nullptr) != kInitResult)
      return;
    created_ = true;
    descriptor_ = Descriptor{kCommit, static_cast<std::uint32_t>(kReserve), heap_};
    DoDaDllInit(0, state_, vars_, 2, kCapacity, nullptr, nullptr);
    DoDaDllInit(0, state_, reinterpret_cast<std::uintptr_t>(heap_), 3, kCommit, nullptr,
                reinterpret_cast<const char*>(&descriptor_));
    std::string log = quiet_log ? quiet_log : "";
    DLLServices(state_, service::kQuietMode, log.data(), nullptr, 1, nullptr);
    DLLServices(state_, service::kLineBudget, nullptr, nullptr, kLineBudget, nullptr);
  }
  ~Instance() {
    if (created_) DoDaDllInit(0, state_, 0, 99, 0, nullptr, nullptr);
    if (heap_) platform::release_range(heap_, kReserve);
    if (vars_) platform::mem_free(vars_);
    if (state_) platform::mem_free(state_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool created() const { return created_; }

  // The random numbers a script draws are the same in every instance of a comparison.
  void seed_random() {
    platform::MemLock lock(state_);
    if (InterpreterState* st = lock ? instance_of(lock.as<StateBlock>()) : nullptr)
      st->random.seed(kSeed);
  }

  std::int32_t run(const std::uint8_t* data, std::size_t size) {
    MemHandle script = platform::mem_alloc(size + 2);
    if (!script) return 0;
    std::memcpy(platform::mem_lock(script), data, size);
    platform::mem_unlock(script);
    // The whole input is the script, as the command line hands over a file: NUL bytes in it
    // end lines, not the script.
    if (size <= static_cast<std::size_t>(INT32_MAX))
      DLLServices(state_, service::kScriptLength, nullptr, nullptr, static_cast<int>(size),
                  nullptr);
    std::int32_t r = ProcessDaBatBuffer(0, state_, script, nullptr, nullptr);
    platform::mem_free(script);
    return r;
  }

  std::int32_t service(int number, const char* text1, char* text2, int n, void* p) {
    return DLLServices(state_, number, const_cast<char*>(text1), text2, n, p);
  }

  // A text service that says how long its whole answer is.
  std::string text_of(int number, const char* text1) {
    std::vector<char> buf(256);
    for (;;) {
      int need = service(number, text1, nullptr, static_cast<int>(buf.size()), buf.data());
      if (need < static_cast<int>(buf.size())) return std::string(buf.data());
      buf.assign(static_cast<std::size_t>(need) + 1, '\0');
    }
  }

  // A script can move the log (or stop quiet mode), so the last box kept back counts as well.
  std::string last_box() {
    std::vector<char> caption(kBoxText), text(kBoxText);
    if (service(service::kLastSuppressedBox, caption.data(), text.data(), kBoxText, nullptr) != 1)
      return "(none)";
    return std::string(caption.data()) + "\n" + text.data();
  }

  // Every variable of the host's table, in slot order, the way the --vars listing reads them.
  std::string variables() {
    std::string out;
    int count = service(service::kVariableCount, nullptr, nullptr, 1, nullptr);
    for (int slot = 1; slot < count; ++slot) {
      char name[33] = {};
      int k = service(service::kSlotName, nullptr, name, slot, nullptr);
      if (k <= 0 || name[0] == '\0') continue;
      char type[128] = {};
      service(service::kTypeName, name, nullptr, sizeof type - 1, type);
      out += std::to_string(slot) + "\t" + name + "\t" + std::to_string(k) + "\t" + type + "\t";
      if ((k & 0xF00) == 0 && k != 0x008) out += text_of(service::kVariableText, name);
      out += "\n";
    }
    return out;
  }

 private:
  MemHandle state_ = 0, vars_ = 0;
  void* heap_ = nullptr;
  Descriptor descriptor_{};
  bool created_ = false;
};

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The log without the time each box was logged at ("MM/DD/YY  HH:MM:SS  " starts a record).
std::string without_times(const std::string& log) {
  static const std::string kSeparator = "\r\n\r\n<HR>\r\n\r\n";
  static const std::string kPattern = "99/99/99  99:99:99  ";
  std::string out = log;
  for (std::size_t at = 0; at < out.size();) {
    bool stamp = at + kPattern.size() <= out.size();
    for (std::size_t i = 0; stamp && i < kPattern.size(); ++i)
      stamp = kPattern[i] == '9' ? is_digit(out[at + i]) : out[at + i] == kPattern[i];
    if (stamp) out.replace(at, kPattern.size(), "--/--/--  --:--:--  ");
    std::size_t next = out.find(kSeparator, at);
    if (next == std::string::npos) break;
    at = next + kSeparator.size();
  }
  return out;
}

bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }

// A variable pointer names its frame's table handle and the tick the frame was made at: which
// block the allocator hands out and the clock are not the script's doing, so they are masked
// (the frame's number and generation stay).
std::string without_pointer_identities(std::string text) {
  static const std::string kPrefix = "#VAR$PTR#";
  constexpr std::size_t kDigits = 28;  // frame 4, handle 8, generation 8, tick 8
  for (std::size_t at = text.find(kPrefix); at != std::string::npos;
       at = text.find(kPrefix, at + 1)) {
    std::size_t digits = at + kPrefix.size();
    bool pointer = digits + kDigits <= text.size();
    for (std::size_t i = 0; pointer && i < kDigits; ++i) pointer = is_hex(text[digits + i]);
    if (!pointer) continue;
    text.replace(digits + 4, 8, "hhhhhhhh");
    text.replace(digits + 20, 8, "tttttttt");
  }
  return text;
}

std::string quiet_log_path() {
  std::filesystem::path p = std::filesystem::temp_directory_path() /
                            ("tav-fuzz-boxes-" + std::to_string(::getpid()) + ".log");
  return p.string();
}

std::string describe(const Outcome& o) {
  if (!o.ran) return "  (the instance could not be set up)\n";
  return "  ProcessDaBatBuffer: " + std::to_string(o.processed) +
         "\n  final error: " + std::to_string(o.final_error) +
         "\n  completion: " + std::to_string(o.completion) +
         "\n  error location: " + o.error_location + "\n  variables:\n" + o.variables +
         "  boxes:\n" + o.boxes + "\n  last box kept back:\n" + o.last_box + "\n";
}

bool same_outcome(const Outcome& a, const Outcome& b) {
  return a.ran == b.ran && a.processed == b.processed && a.final_error == b.final_error &&
         a.completion == b.completion && a.error_location == b.error_location &&
         a.variables == b.variables && a.boxes == b.boxes && a.last_box == b.last_box;
}

}  // namespace

void use_scratch_settings() {
  static std::string folder;
  if (!folder.empty()) return;
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::string pattern = (base / "tav-fuzz-settings-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return;
  folder = pattern;
  ::setenv("TAV_SETTINGS_DIR", folder.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
}

void run_input(const std::uint8_t* data, std::size_t size) {
  Instance inst(nullptr);
  if (inst.created()) inst.run(data, size);
}

Outcome run_observed(const std::uint8_t* data, std::size_t size, bool plain_lines,
                     const char* script_path) {
  std::string log = quiet_log_path();
  std::remove(log.c_str());
  if (plain_lines) ::setenv("TAV_PLAIN_LINES", "1", 1);
  Outcome o;
  {
    Instance inst(log.c_str());
    ::unsetenv("TAV_PLAIN_LINES");
    if (inst.created()) {
      inst.seed_random();
      if (script_path) inst.service(service::kScriptPath, script_path, nullptr, 0, nullptr);
      o.ran = true;
      o.processed = inst.run(data, size);
      o.final_error = inst.service(service::kFinalError, nullptr, nullptr, 0, nullptr);
      o.completion = inst.service(service::kCompletion, nullptr, nullptr, 0, nullptr);
      o.error_location =
          without_pointer_identities(inst.text_of(service::kErrorLocation, nullptr));
      o.variables = without_pointer_identities(inst.variables());
      o.last_box = without_pointer_identities(inst.last_box());
    }
  }
  o.boxes = without_pointer_identities(without_times(read_file(log)));
  std::remove(log.c_str());
  return o;
}

std::string compare_fast_and_plain(const std::uint8_t* data, std::size_t size,
                                   const char* script_path) {
  Outcome fast = run_observed(data, size, false, script_path);
  Outcome plain = run_observed(data, size, true, script_path);
  if (same_outcome(fast, plain)) return {};
  // A script that reads the clock (a tick count, the time of day) ends differently from one run
  // to the next whichever way it runs: only a difference that each way gives again, with the
  // same outcome as its first run, is the paths' doing.
  Outcome fast_again = run_observed(data, size, false, script_path);
  Outcome plain_again = run_observed(data, size, true, script_path);
  if (!same_outcome(fast, fast_again) || !same_outcome(plain, plain_again)) return {};
  return "the fast and the plain path differ\nfast:\n" + describe(fast) + "plain:\n" +
         describe(plain);
}

}  // namespace tav::fuzz
