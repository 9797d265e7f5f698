// Clock, waits and process facts without Windows: there is no message queue to pump and no
// window class to register.
#include "platform/system.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tav::platform {
namespace {
std::uintptr_t g_module_instance = 0;
}

std::uint32_t tick_count() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

std::int64_t unix_time() { return static_cast<std::int64_t>(std::time(nullptr)); }

void pump_messages() {}

// Without a message queue the waits around a run only delay it.
void wait_pumping(std::uint32_t) {}

ProcessFacts query_process_facts() { return ProcessFacts{}; }

bool register_window_classes() { return true; }

bool environment_flag(const char* name) {
  const char* value = std::getenv(name);
  return value && std::strcmp(value, "1") == 0;
}

void set_module_instance(std::uintptr_t instance) { g_module_instance = instance; }
std::uintptr_t module_instance() { return g_module_instance; }

}  // namespace tav::platform

#include <time.h>

#include <cstdio>
#include <string>

namespace tav::platform {

void sleep_ms(std::uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

// The console stand-in: prompt on stdout, answer from stdin; end of input cancels.
bool prompt_text(std::uintptr_t, std::string_view prompt, std::string_view caption, bool,
                 std::string& answer) {
  std::printf("[%.*s] %.*s ", static_cast<int>(caption.size()), caption.data(),
              static_cast<int>(prompt.size()), prompt.data());
  std::fflush(stdout);
  char line[1024];
  if (!std::fgets(line, sizeof line, stdin)) return false;
  answer = line;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return true;
}

}  // namespace tav::platform

namespace tav::platform {
std::uintptr_t parent_window(std::uintptr_t window) { return window; }
int measure_default_window_bottom() { return 0; }
}  // namespace tav::platform
