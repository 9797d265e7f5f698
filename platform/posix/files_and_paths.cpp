// Paths and whole-file reads on POSIX. Backslashes count as separators too, so scripts written
// with Windows paths keep working where that is unambiguous.
#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tav::platform {
namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
}

// Only a leading '/' counts, so "\tmp\x" is relative here even though is_sep takes '\' as a
// separator.
bool is_absolute_path(std::string_view path) { return !path.empty() && path[0] == '/'; }

// The trailing separator is kept: "a/b\c.txt" gives "a/b\", "/x" gives "/", and a bare name gives
// an empty string.
std::string directory_of(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_sep(path[i - 1])) return std::string(path.substr(0, i));
  return {};
}

// A '/' is added only between a non-empty dir and a name when dir does not already end in a
// separator. So ("", "f") gives "f" and ("d\", "f") gives "d\f".
std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !is_sep(out.back())) out += '/';
  out += name;
  return out;
}

bool file_exists(std::string_view path) {
  struct stat st;
  return stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The buffer is sized from fstat. If fewer bytes arrive, out shrinks and *short_read is set, but
// the result is still true. Bytes added during the read are not taken.
bool read_whole_file(std::string_view path, std::string& out, bool* short_read) {
  if (short_read) *short_read = false;
  std::FILE* f = std::fopen(std::string(path).c_str(), "rb");
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return false;
  }
  out.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  if (got != out.size()) {
    if (short_read) *short_read = true;
    out.resize(got);
  }
  return true;
}

// Empty PATH entries are skipped. The first regular file found wins, whether or not it is
// executable.
std::string search_path_for(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string candidate = join_path(dir, name);
      if (file_exists(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

std::string current_directory() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void set_drive_directory_entry() {}

}  // namespace tav::platform
