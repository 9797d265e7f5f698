// Clock, waits, the message pump, files read whole, and the once-per-process facts and window
// classes that initialising an instance needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav::platform {

// Milliseconds since the system started (wraps like GetTickCount).
std::uint32_t tick_count();
// Seconds since 1970.
std::int64_t unix_time();
// Dispatches the thread's pending window messages (nothing to do without windows).
void pump_messages();
// Waits `ms` milliseconds while dispatching messages.
void wait_pumping(std::uint32_t ms);

struct ProcessFacts {
  bool nt_family = true;
  unsigned major_version = 0;
  unsigned minor_version = 0;
  bool wow64 = false;
  bool dbcs_enabled = false;
};
ProcessFacts query_process_facts();

// Registers the engine's window classes; an already registered class counts as success.
bool register_window_classes();

// Directory separator handling and file access used by script preparation.
bool is_absolute_path(std::string_view path);
std::string directory_of(std::string_view path);  // with its trailing separator, or ""
std::string join_path(std::string_view dir, std::string_view name);
bool file_exists(std::string_view path);
// Reads a whole file. Returns false when it cannot be opened; `short_read` tells a read that
// stopped early.
bool read_whole_file(std::string_view path, std::string& out, bool* short_read);
// The folders of the file search path (the current directory comes first on Windows).
std::string search_path_for(std::string_view name);
std::string current_directory();
// Sets the per-drive current-directory entry ("=C:") where the system has one.
void set_drive_directory_entry();
// True when the process environment sets `name` to "1".
bool environment_flag(const char* name);

}  // namespace tav::platform

namespace tav::platform {
// The module instance handle that DllMain received (Windows only; kept for resources and classes).
void set_module_instance(std::uintptr_t instance);
std::uintptr_t module_instance();
}  // namespace tav::platform

namespace tav::platform {
// Suspends the thread without dispatching messages.
void sleep_ms(std::uint32_t ms);
// Asks the user for a line of text (used for authorization codes). False when cancelled.
bool prompt_text(std::uintptr_t owner, std::string_view prompt, std::string_view caption,
                 bool hide_input, std::string& answer);
}  // namespace tav::platform

namespace tav::platform {
// The window's parent, or the window itself when it has none.
std::uintptr_t parent_window(std::uintptr_t window);
// Creates and destroys one hidden window of the engine's notification class at the system's
// default position and returns its bottom coordinate (0 where there are no windows).
int measure_default_window_bottom();
}  // namespace tav::platform

namespace tav::platform {
// Starts watching for the user's cancel request (Ctrl+Break; SIGINT without Windows).
void watch_for_cancel();
// True once per request: the request is consumed.
bool take_cancel_request();
// The two system beeps of the Beep command.
void beep();
// Lets the user's keyboard and mouse input through again after a script blocked it (nothing to
// do where input cannot be blocked).
void unblock_user_input();
}  // namespace tav::platform

namespace tav::platform {
// The three-letter code of the user's language ("enu" when the system names none).
std::string system_language_code();
// The folder of the library's own module (of the running program where there is no library),
// with its trailing separator; "" when it cannot be told.
std::string module_directory();
// String `id` of the library's string table; false when the table or the string is missing.
bool load_resource_string(int id, std::string& out);
}  // namespace tav::platform
