// The command line shared by every host: parse the options, lend the engine its memory the way
// every host must, run one script and report how it ended.
#include "host/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/host/host_entries.h"
#include "platform/address_range.h"
#include "platform/memory_blocks.h"

namespace tav::host {
namespace {

constexpr std::uint16_t kVariableCapacity = 8192;
constexpr std::size_t kHeapReserve = 256u << 20;
constexpr std::uint32_t kHeapInitialCommit = 64u << 10;
constexpr const char* kHostId = "tav";

struct Options {
  bool show_vars = false;
  bool quiet = false;
  std::string quiet_log;
  bool inline_text = false;
  std::string script;  // a path, or the text itself with -e
  std::vector<std::string> args;
  bool help = false;
  bool version = false;
};

const char* const kUsage =
    "usage: tav [options] SCRIPT [ARGS...]\n"
    "       tav [options] -e TEXT [ARGS...]\n"
    "  -e TEXT            run TEXT as the script (newlines separate lines)\n"
    "  --vars             after the run, print the script's variables: name, type, value\n"
    "  --quiet[=LOGFILE]  quiet mode: message boxes are logged, not shown\n"
    "                     (--quiet LOGFILE works when an option or -e follows it)\n"
    "  --version          print the version\n"
    "  --help             print this text\n";

// Returns false (with a message) when the command line is wrong.
bool parse_options(int argc, char** argv, Options& o, std::string& problem) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.empty() || a[0] != '-') break;
    if (a == "--vars") {
      o.show_vars = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
      return true;
    } else if (a == "--version") {
      o.version = true;
      return true;
    } else if (a.rfind("--quiet=", 0) == 0) {
      o.quiet = true;
      o.quiet_log = a.substr(8);
    } else if (a == "--quiet") {
      o.quiet = true;
      // A log file name is taken only when it cannot be the script: an option follows it.
      if (i + 2 < argc && argv[i + 1][0] != '-' && argv[i + 2][0] == '-') o.quiet_log = argv[++i];
    } else if (a == "-e") {
      if (i + 1 >= argc) {
        problem = "-e needs the script text";
        return false;
      }
      o.inline_text = true;
      o.script = argv[++i];
    } else {
      problem = "unknown option " + a;
      return false;
    }
  }
  if (!o.inline_text) {
    if (i >= argc) {
      problem = "no script given";
      return false;
    }
    o.script = argv[i++];
  }
  for (; i < argc; ++i) o.args.emplace_back(argv[i]);
  return true;
}

// The largest script file the command line reads. Real scripts stay far below it (the largest,
// with their includes, run to a few megabytes); a larger file is almost certainly not a script,
// and the engine would hold several copies of it while preparing it.
// Half the bound of the expanded script text, which also counts the line-origin marks of
// every line: a file the command line accepts always fits once expanded.
constexpr std::uint64_t kMaxScriptBytes = 32u << 20;

// Reads a script file. Only a regular file is a script: a folder would read as empty, and a
// device or a pipe may never end (or block before the first byte). False with the problem.
bool read_script(const std::string& path, std::string& out, std::string& problem) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    problem = "cannot read " + path;
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    problem = path + " is a folder, not a script file";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = path + " is not a regular file";
    return false;
  }
  const std::string too_large =
      path + " is larger than a script may be (" + std::to_string(kMaxScriptBytes >> 20) + " MB)";
  if (static_cast<std::uint64_t>(info.st_size) > kMaxScriptBytes) {
    problem = too_large;
    return false;
  }
  // C stdio rather than a file stream: a stream sets up the C++ locale machinery, which costs a
  // run of one line a tenth of its instructions and nothing else needs.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    problem = "cannot read " + path;
    return false;
  }
  // The file may still grow while it is read: never more than the limit and one byte.
  out.clear();
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
    out.append(chunk, n);
    if (out.size() > kMaxScriptBytes) {
      problem = too_large;
      return false;
    }
    if (n < sizeof chunk) break;
  }
  if (std::ferror(f.get())) {
    problem = "cannot read " + path;
    return false;
  }
  return true;
}

// The memory an instance lives in; the host owns it for the instance's whole life.
class Instance {
 public:
  static std::uintptr_t host(platform::MemHandle handle) { return platform::mem_to_host(handle); }

  explicit Instance(const EngineEntries& e) : e_(e) {}
  ~Instance() {
    if (initialised_) e_.init(0, host(state_), 0, 99, 0, nullptr, nullptr);
    if (script_) platform::mem_free(script_);
    if (vars_) platform::mem_free(vars_);
    if (state_) platform::mem_free(state_);
    if (heap_) platform::release_range(heap_, kHeapReserve);
  }

  // Types 0, 1, 2 and 3 in the order every host must use.
  bool start(std::string& problem) {
    if (e_.init(0, 0, TAV_INTERFACE_VERSION, 0, 0, nullptr, nullptr) != kInterfaceAccepted) {
      problem = "the engine refused this host's interface version";
      return false;
    }
    state_ = platform::mem_alloc(kStateBlockSize);
    vars_ = platform::mem_alloc(std::size_t{kVariableCapacity} * 76);
    heap_ = platform::reserve_range(kHeapReserve);
    std::uint32_t error = 0;
    if (!state_ || !vars_ || !heap_ || !platform::commit_range(heap_, kHeapInitialCommit, &error)) {
      problem = "cannot allocate the interpreter's memory";
      return false;
    }
    if (e_.init(0, host(state_), 0, 1, 0, kHostId, nullptr) != kInitResult) {
      problem = "the engine could not create an instance";
      return false;
    }
    initialised_ = true;
    descriptor_.committed_size = kHeapInitialCommit;
    descriptor_.reserved_size = static_cast<std::uint32_t>(kHeapReserve);
    descriptor_.base = heap_;
    if (e_.init(0, host(state_), host(vars_), 2, kVariableCapacity, nullptr, nullptr) != 1 ||
        e_.init(0, host(state_), reinterpret_cast<std::uintptr_t>(heap_), 3, kHeapInitialCommit,
                nullptr, reinterpret_cast<const char*>(&descriptor_)) != 1) {
      problem = "the engine could not attach its memory";
      return false;
    }
    return true;
  }

  std::int32_t service(int number, const char* t1, char* t2, int n, void* p) {
    return e_.services(host(state_), number, const_cast<char*>(t1), t2, n, p);
  }

  // Returns ProcessDaBatBuffer's result.
  std::int32_t run(const std::string& text) {
    // Two NULs so that a UTF-16 text is terminated too.
    script_ = platform::mem_alloc(text.size() + 2);
    if (!script_) return 0;
    {
      platform::MemLock lock(script_);
      if (!lock) return 0;
      std::memcpy(lock.get(), text.data(), text.size());
    }
    // A NUL byte in the file ends its line, not the script: the engine takes the whole length.
    if (text.size() <= static_cast<std::size_t>(INT32_MAX))
      service(service::kScriptLength, nullptr, nullptr, static_cast<int>(text.size()), nullptr);
    return e_.process(0, host(state_), host(script_), nullptr, nullptr);
  }

 private:
  struct Descriptor {
    std::uint32_t committed_size;
    std::uint32_t reserved_size;
    void* base;
  };
  const EngineEntries& e_;
  platform::MemHandle state_ = 0, vars_ = 0, script_ = 0;
  void* heap_ = nullptr;
  Descriptor descriptor_{};
  bool initialised_ = false;
};

std::string escape_value(const std::string& v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string variable_text(Instance& inst, const char* name) {
  std::vector<char> buf(256);
  for (;;) {
    int need = inst.service(service::kVariableText, name, nullptr, static_cast<int>(buf.size()),
                            buf.data());
    if (need < static_cast<int>(buf.size())) return std::string(buf.data());
    buf.resize(static_cast<std::size_t>(need) + 1);
  }
}

void print_variables(Instance& inst, std::FILE* out) {
  struct Row {
    std::string name, type, value;
  };
  std::vector<Row> rows;
  int count = inst.service(service::kVariableCount, nullptr, nullptr, 1, nullptr);
  for (int slot = 1; slot < count; ++slot) {
    char name[33] = {};
    int k = inst.service(service::kSlotName, nullptr, name, slot, nullptr);
    if (k <= 0 || name[0] == '\0') continue;
    char type[128] = {};
    inst.service(service::kTypeName, name, nullptr, sizeof type - 1, type);
    Row r{name, type, {}};
    bool shows_value = (k & 0xF00) == 0 && k != 0x008;  // arrays and objects: type only
    if (shows_value) r.value = escape_value(variable_text(inst, name));
    rows.push_back(std::move(r));
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  for (const Row& r : rows) std::fprintf(out, "%s\t%s\t%s\n", r.name.c_str(), r.type.c_str(),
                                         r.value.c_str());
}

}  // namespace

int run_cli(const EngineEntries& engine, int argc, char** argv, const Output& io) {
  Options o;
  std::string problem;
  if (!parse_options(argc, argv, o, problem)) {
    std::fprintf(io.err, "tav: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  if (o.help) {
    std::fputs(kUsage, io.out);
    return 0;
  }
  if (o.version) {
    std::fprintf(io.out, "tav %s (interface 0x%04X)\n", TAV_VERSION_TEXT, TAV_INTERFACE_VERSION);
    return 0;
  }
  std::string text;
  if (o.inline_text) {
    text = o.script;
  } else if (!read_script(o.script, text, problem)) {
    std::fprintf(io.err, "tav: %s\n", problem.c_str());
    return 2;
  }

  Instance inst(engine);
  if (!inst.start(problem)) {
    std::fprintf(io.err, "tav: %s\n", problem.c_str());
    return 2;
  }
  if (!o.inline_text) inst.service(service::kScriptPath, o.script.c_str(), nullptr, 0, nullptr);
  if (o.quiet) inst.service(service::kQuietMode, o.quiet_log.c_str(), nullptr, 1, nullptr);
  for (std::size_t i = 0; i < o.args.size(); ++i) {
    std::string name = "param" + std::to_string(i + 1);
    inst.service(service::kAssignText, name.c_str(), const_cast<char*>(o.args[i].c_str()), 0,
                 nullptr);
  }
  inst.service(service::kAssignInt, "param0", nullptr, static_cast<int>(o.args.size()), nullptr);

  std::int32_t ran = inst.run(text);
  int final_error = inst.service(service::kFinalError, nullptr, nullptr, 0, nullptr);
  int completion = inst.service(service::kCompletion, nullptr, nullptr, 0, nullptr);
  if (o.show_vars) print_variables(inst, io.out);
  std::fflush(io.out);

  if (final_error != 0 && final_error != 9000) {
    // Fields: file, line, text and number of the error the engine last reported.
    char where[4096] = {};
    inst.service(service::kErrorLocation, nullptr, nullptr, sizeof where, where);
    std::vector<std::string> fields;
    std::string w(where);
    for (std::size_t start = 0;;) {
      std::size_t tab = w.find('\t', start);
      fields.push_back(w.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // A function or called file that failed stops its caller with a code of its own; the
    // error that happened inside is the one to name.
    int shown = final_error;
    bool reported_inside = final_error == 9013 || final_error == 9015 || final_error == 9016;
    if (reported_inside && fields.size() == 4 && std::atoi(fields[3].c_str()) != 0)
      shown = std::atoi(fields[3].c_str());
    char message[1024] = {};
    inst.service(service::kMessageText, nullptr, nullptr, shown, message);
    std::fprintf(io.err, "tav: error %d: %s\n", shown, message);
    if (fields.size() >= 3 && fields[1] != "0") {
      std::fprintf(io.err, "  at %s line %s: %s\n", fields[0].empty() ? "-e" : fields[0].c_str(),
                   fields[1].c_str(), fields[2].c_str());
    }
    return 1;
  }
  if (!ran) {
    std::fprintf(io.err, "tav: the script could not be prepared: %s\n",
                 o.inline_text ? "-e" : o.script.c_str());
    return 2;
  }
  (void)completion;
  return 0;
}

int report_escaped_exception(std::FILE* err) noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    std::fputs("tav: out of memory\n", err);
  } catch (const std::exception& e) {
    std::fprintf(err, "tav: internal failure: %s\n", e.what());
  } catch (...) {
    std::fputs("tav: internal failure\n", err);
  }
  return 2;
}

}  // namespace tav::host
