// The user's language, the program's own folder and the string table stand-in without Windows.
#include "platform/system.h"

#include <unistd.h>

#include <cstdlib>

namespace tav::platform {

// POSIX locales do not map onto the three-letter codes language files carry, so the code is
// chosen explicitly.
std::string system_language_code() {
  if (const char* code = std::getenv("TAV_LANGUAGE"); code && *code) return code;
  return "enu";
}

std::string module_directory() {
  std::string path(4096, '\0');
  ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
  if (got <= 0 || static_cast<std::size_t>(got) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(got));
  return directory_of(path);
}

// There is no resource section: the compiled message table is the only source.
bool load_resource_string(int, std::string&) {
  return false;
}

}  // namespace tav::platform
