// Programs without Windows: posix_spawn with the arguments split by the command-line rules,
// waitpid for their ends, /proc for the running processes and kill to end them.
#include "platform/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/posix/native_path.h"
#include "platform/system.h"

// The interpreter's own environment. It is handed to children unchanged unless a PATH prefix is
// asked for.
extern char** environ;

namespace tav::platform {
namespace {

// Children are reaped here: the ones waited for keep their status until it is read, the ones let
// go are collected whenever the process list is read, so none lingers as a zombie.
struct Children {
  // One lock guards both collections, and every waitpid on a tracked child is made while holding
  // it.
  std::mutex lock;
  std::map<pid_t, int> ended;  // status of children reaped and not yet let go
  // Children let go while possibly still running. They are polled until reaped, then dropped.
  std::set<pid_t> released;
};

Children& children() {
  static Children c;
  return c;
}

// Each pid is polled with WNOHANG. A result of 0 means it is still running and it is kept. A
// reaped child, or an error because it is no child of ours, drops it.
void reap_released() {
  Children& c = children();
  std::lock_guard<std::mutex> hold(c.lock);
  for (auto it = c.released.begin(); it != c.released.end();) {
    int status = 0;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    it = r == 0 ? std::next(it) : c.released.erase(it);
  }
}

// EACCES is taken as a bad format, like ENOEXEC. ENOENT and ENOTDIR mean the file was not found.
StartFailure failure_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return StartFailure::kFileNotFound;
    case ENOEXEC:
    case EACCES:
      return StartFailure::kBadFormat;
    default:
      return StartFailure::kOther;
  }
}

bool is_directory(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool is_program_file(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string base_of(const std::string& path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::u16string wide(const std::string& s) {
  std::u16string out;
  if (!ansi_to_utf16(s, kCodePageUtf8, out)) out.clear();
  return out;
}

// Reads until the end of the stream rather than by size, because /proc files report a size of 0.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// The names a process is known by: its command name (cut at 15 characters by the kernel), the
// file of its program image and of its first argument, and for a script its script file.
std::vector<std::u16string> names_of(const std::string& dir) {
  // The arguments in cmdline are separated by NULs, so c_str() stops at the first one and gives
  // argv[0]. For a script started through an interpreter, the second argument is kept when it
  // begins with comm. So a comm cut to "very_long_scrip" also yields "very_long_script.py".
  std::vector<std::string> names;
  std::string comm;
  if (read_file(dir + "/comm", comm)) {
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names.push_back(comm);
  }
  char target[4096];
  // readlink adds no terminating NUL, so the returned length n bounds the string. It fails for
  // processes of other users, and then that name is left out.
  const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) names.push_back(base_of(std::string(target, static_cast<std::size_t>(n))));
  std::string cmdline;
  if (read_file(dir + "/cmdline", cmdline) && !cmdline.empty()) {
    const std::string first = cmdline.c_str();
    names.push_back(base_of(first));
    const std::size_t next = first.size() + 1;
    if (next < cmdline.size() && !comm.empty()) {
      const std::string script = base_of(cmdline.c_str() + next);
      if (script.compare(0, comm.size(), comm) == 0) names.push_back(script);
    }
  }
  std::vector<std::u16string> out;
  for (const std::string& s : names)
    if (!s.empty()) out.push_back(wide(s));
  return out;
}

// The state letter comes two characters after the last ')'. Searching from the end copes with
// command names that contain ')' or spaces: "7 (a) b) Z 1" gives 'Z'. An unreadable stat counts as
// ended, so a process that has vanished is skipped.
bool is_zombie(const std::string& dir) {
  std::string stat;
  if (!read_file(dir + "/stat", stat)) return true;
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
         stat[close + 2] == 'X';
}

// posix_spawn returns once the child has left our memory, which is before the kernel has given
// it its new command name and arguments. A program just started must be found by its name at
// once, as on Windows, so the start waits (briefly, bounded) until its arguments can be read or
// it has already ended.
void wait_until_named(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  constexpr int kChecks = 2000;  // of 1 ms: far beyond any exec
  // Returns once cmdline is unreadable, is non-empty, or the process has ended. Otherwise it
  // checks at most 2000 times with 1 ms pauses.
  for (int i = 0; i < kChecks; ++i) {
    std::string cmdline;
    if (!read_file(dir + "/cmdline", cmdline) || !cmdline.empty() || is_zombie(dir)) return;
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

// The environment of the new program: the interpreter's, with `prefix` in front of PATH.
std::vector<std::string> child_environment(const std::string& prefix) {
  // A prefix of /opt/t with PATH=/usr/bin gives PATH=/opt/t:/usr/bin. With no PATH entry the
  // result is just PATH=/opt/t.
  std::vector<std::string> env;
  bool had_path = false;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (entry.compare(0, 5, "PATH=") == 0) {
      entry = "PATH=" + prefix + ":" + entry.substr(5);
      had_path = true;
    }
    env.push_back(std::move(entry));
  }
  if (!had_path) env.push_back("PATH=" + prefix);
  return env;
}

}  // namespace

// args[0] is converted without the backslash change, so the child sees its name as written.
// program, which is used to find the file, has '\' turned into '/'. An argument holding a NUL is
// refused with EINVAL.
StartResult start_process(const StartRequest& request, Process& out) {
  reap_released();
  const std::vector<std::u16string>& words = request.arguments;
  if (words.empty()) return {StartFailure::kFileNotFound, ENOENT};
  std::vector<std::string> args(words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    if (!utf16_to_ansi(words[i], kCodePageUtf8, args[i]) ||
        args[i].find('\0') != std::string::npos)
      return {StartFailure::kOther, EINVAL};
  std::string program;
  if (!native_path(words[0], program)) return {StartFailure::kOther, EINVAL};
  std::string directory;
  if (!request.directory.empty()) {
    if (!native_entry_path(request.directory, directory)) return {StartFailure::kOther, EINVAL};
    // A missing folder is reported as ENOTDIR here, before any spawn is tried.
    if (!is_directory(directory)) return {StartFailure::kOther, ENOTDIR};
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  // env_text owns the strings that envp points into, so it must live until the spawn returns.
  if (!request.path_prefix.empty()) {
    std::string prefix;
    if (!native_path(request.path_prefix, prefix)) return {StartFailure::kOther, EINVAL};
    env_text = child_environment(prefix);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  char** environment = envp.empty() ? environ : envp.data();
  // A name with no '/' goes through posix_spawnp's PATH search. Otherwise it is used as a path.
  const int error = program.find('/') == std::string::npos
                        ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                       environment)
                        : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                                      environment);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {failure_of(error), static_cast<std::uint32_t>(error)};
  // The process is known only by its pid from here on; handle stays 0.
  wait_until_named(pid);
  out.handle = 0;
  out.id = static_cast<std::uint32_t>(pid);
  return {};
}

StartResult start_process_as(const StartRequest&, const LogonAccount&, Process&, std::string&) {
  return {StartFailure::kOther, ENOSYS};
}

bool registered_program(std::u16string_view, std::u16string&, std::u16string&) { return false; }

bool document_opener(std::u16string_view, std::u16string_view, std::u16string&) { return false; }

// Unlike search_path_for, an empty PATH entry means the current folder here, and an unset PATH
// falls back to /usr/bin:/bin. The start <= size test also checks the empty entry after a trailing
// colon: "/bin:" tries /bin/x, then ./x.
bool names_program(std::u16string_view word) {
  std::string name;
  if (word.empty() || !native_path(word, name)) return false;
  if (name.find('/') != std::string::npos) return is_program_file(name);
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (is_program_file((folder.empty() ? "." : folder) + "/" + name)) return true;
    start = end + 1;
  }
  return false;
}

std::u16string own_program_path() {
  char target[4096];
  const ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  return n > 0 ? wide(std::string(target, static_cast<std::size_t>(n))) : std::u16string();
}

std::u16string system_error_text(std::uint32_t code) {
  return wide(std::strerror(static_cast<int>(code)));
}

void wait_until_idle(const Process&, std::uint32_t) {}

// Polls at most every 10 ms until ms have passed; an ms of 0 checks once. The unsigned subtraction
// stays right when tick_count wraps. The status goes into ended for exit_code.
bool wait_for_end(const Process& p, std::uint32_t ms) {
  const pid_t pid = static_cast<pid_t>(p.id);
  Children& c = children();
  const std::uint32_t start = tick_count();
  while (true) {
    {
      std::lock_guard<std::mutex> hold(c.lock);
      if (c.ended.count(pid)) return true;
      int status = 0;
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        c.ended[pid] = status;
        return true;
      }
      // An error counts as ended with status 0, so exit_code then gives 0.
      if (r < 0) {
        c.ended[pid] = 0;  // not a child of ours, or already collected
        return true;
      }
    }
    const std::uint32_t spent = tick_count() - start;
    if (spent >= ms) return false;
    sleep_ms(ms - spent < 10 ? ms - spent : 10);
  }
}

// exit(3) gives 3, and a kill by signal 9 gives 128 + 9 = 137. A child not yet seen ending gives
// 0.
std::uint32_t exit_code(const Process& p) {
  Children& c = children();
  std::lock_guard<std::mutex> hold(c.lock);
  auto it = c.ended.find(static_cast<pid_t>(p.id));
  if (it == c.ended.end()) return 0;
  const int status = it->second;
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

void release(Process& p) {
  if (p.id == 0) return;
  Children& c = children();
  {
    std::lock_guard<std::mutex> hold(c.lock);
    // A child already collected is forgotten; its number may belong to another process soon.
    if (c.ended.erase(static_cast<pid_t>(p.id)) == 0) c.released.insert(static_cast<pid_t>(p.id));
  }
  p = Process{};
  reap_released();
}

void pause_between_checks(std::uint32_t ms) { sleep_ms(ms); }

// own_session keeps only processes whose /proc folder has the caller's user id. Processes with no
// readable name are left out.
bool list_processes(bool own_session, std::vector<RunningProcess>& out) {
  reap_released();
  out.clear();
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  const uid_t me = getuid();
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(e->d_name, &end, 10);
    // Entries that are not wholly decimal, such as "self", are skipped.
    if (!end || *end != '\0' || id == 0) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat s {};
    if (stat(dir.c_str(), &s) != 0 || (own_session && s.st_uid != me) || is_zombie(dir)) continue;
    RunningProcess p;
    p.id = static_cast<std::uint32_t>(id);
    p.names = names_of(dir);
    if (!p.names.empty()) out.push_back(std::move(p));
  }
  closedir(proc);
  return true;
}

// pid_t is signed, so larger ids are refused rather than turned into negative pids. A negative
// pid, like 0, would make kill signal a whole process group. SIGKILL cannot be caught.
bool end_process(std::uint32_t id) {
  if (id == 0 || id > 0x7FFFFFFFu) return false;
  return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

// Not-found gives 2, any other failure gives 31, and success gives 33. The child is released at
// once and reaped later by reap_released.
int shell_execute(const StartRequest& request, std::u16string_view, std::uintptr_t) {
  Process p;
  const StartResult r = start_process(request, p);
  if (r.failure != StartFailure::kNone) return r.failure == StartFailure::kFileNotFound ? 2 : 31;
  release(p);
  return 33;
}

bool start_shortcut(std::u16string_view, std::u16string_view, std::u16string_view, int, Process&,
                    std::uint32_t& code) {
  code = ENOSYS;
  return false;
}

bool window_alive(std::uintptr_t) { return false; }
void ask_window_to_close(std::uintptr_t, bool) {}
std::uint32_t window_process_id(std::uintptr_t) { return 0; }

bool find_shortcut(std::u16string_view, std::u16string&) { return false; }

bool search_program(std::u16string_view, std::u16string&) { return false; }
bool register_program(std::u16string_view, std::u16string_view, int) { return false; }
bool help_request(std::u16string_view, unsigned, std::uintptr_t, std::uintptr_t) { return false; }

}  // namespace tav::platform
