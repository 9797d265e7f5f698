// Starting, watching and ending other programs: process creation from a command line, waits,
// exit codes, the list of running processes and their ending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

#ifdef _WIN32
inline constexpr bool kHasWindows = true;
#else
inline constexpr bool kHasWindows = false;
#endif

// A started program. `handle` is the system's handle where there is one (0 elsewhere).
struct Process {
  std::uintptr_t handle = 0;
  std::uint32_t id = 0;
};

// What a start failed of, in the system's terms, sorted into the kinds the fallbacks look at.
enum class StartFailure { kNone, kFileNotFound, kBadFormat, kOther };

struct StartResult {
  StartFailure failure = StartFailure::kNone;
  std::uint32_t code = 0;  // the system's error number
};

// Window states of the started program's main window (the system's show values).
enum ShowState : int {
  kShowHide = 0,
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShowNoActivate = 4,
  kShowPlain = 5,
  kShowMinimize = 6,
};

struct StartRequest {
  // The whole command line, program first, in the system's quoting rules, and the same split
  // into arguments by those rules: Windows hands the program the line, elsewhere the arguments.
  std::u16string command_line;
  std::vector<std::u16string> arguments;
  // The program (or document) and the parameters as the script gave them, for the shell.
  std::u16string program;
  std::u16string parameters;
  std::u16string directory;   // empty: the current directory
  int show = kShowNormal;
  std::uint32_t creation_flags = 0;
  // Folders put in front of PATH in the new program's environment alone.
  std::u16string path_prefix;
};

StartResult start_process(const StartRequest& request, Process& out);

// The same under another user's logon (Windows only; elsewhere kOther with code 0).
struct LogonAccount {
  std::u16string user;
  std::u16string domain;
  std::u16string password;
  std::uint32_t flags = 0;
};
StartResult start_process_as(const StartRequest& request, const LogonAccount& who, Process& out,
                             std::string& failed_call);

// A program registered under the system's application paths: its full path and its extra
// search folders. False where there is no such registration.
bool registered_program(std::u16string_view program, std::u16string& path,
                        std::u16string& extra_path);

// The command template of the program that opens `document` by its type; false when none.
bool document_opener(std::u16string_view document, std::u16string_view directory,
                     std::u16string& command_template);

// Whether `word` alone names a program that can start as it is written: a bare name found on the
// search path, or a name with its folders and its own extension that exists.
bool names_program(std::u16string_view word);

// The full path of the interpreter's own program file.
std::u16string own_program_path();

// The system's own text for one of its error numbers, without a trailing line break.
std::u16string system_error_text(std::uint32_t code);

// Waits up to `ms` for the program to become idle after its start (no-op without windows).
void wait_until_idle(const Process& p, std::uint32_t ms);
// Waits up to `ms` for the program to end while dispatching window messages; true once it has.
bool wait_for_end(const Process& p, std::uint32_t ms);
// The exit code of an ended program.
std::uint32_t exit_code(const Process& p);
// Lets go of a started program (it goes on running).
void release(Process& p);

// A pause between two looks at the process list, dispatching window messages.
void pause_between_checks(std::uint32_t ms);

struct RunningProcess {
  std::uint32_t id = 0;
  std::vector<std::u16string> names;  // the image name, and others the system knows it by
};
// The running processes, of the caller's own session (or user) only when `own_session`.
bool list_processes(bool own_session, std::vector<RunningProcess>& out);
// Ends a process at once; false when it cannot be opened or ended.
bool end_process(std::uint32_t id);

// Top-level windows of other programs, for ending them through their windows (Windows only;
// the window itself is found by the window family's lookup).
bool window_alive(std::uintptr_t window);
// Asks a window to close: through its system menu's Close, or with a close message.
void ask_window_to_close(std::uintptr_t window, bool system_command);
std::uint32_t window_process_id(std::uintptr_t window);

// The shell's action `verb` (empty: the default one) on the request's file (its first argument)
// with the parameters after it; the shell's result (> 32 is success). Without a shell the file is
// started as a program.
int shell_execute(const StartRequest& request, std::u16string_view verb, std::uintptr_t owner);
// Hands a shortcut file to the shell to start it; false with the system's code when it failed.
bool start_shortcut(std::u16string_view shortcut, std::u16string_view parameters,
                    std::u16string_view directory, int show, Process& out, std::uint32_t& code);
// Whether `program`, searched on the path with the default extension ".LNK", is a shortcut.
bool find_shortcut(std::u16string_view program, std::u16string& found);

// Registered programs and help (Windows only; elsewhere they find and do nothing).
// The full name of a program found on the search path (default extension ".EXE").
bool search_program(std::u16string_view program, std::u16string& full);
// Writes the program's registration under the application paths of the machine; `view` 0 is
// the default registry view, 32 and 64 the other ones. False when the key cannot be written.
bool register_program(std::u16string_view full, std::u16string_view extra_path, int view);
// One request to the classic help engine; the command is its number, `data` its argument.
bool help_request(std::u16string_view file, unsigned command, std::uintptr_t data,
                  std::uintptr_t owner);

}  // namespace tav::platform
