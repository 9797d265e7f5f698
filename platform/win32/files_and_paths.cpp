// Paths and whole-file reads on Windows: drive letters, UNC names and the system's search path.
#include "platform/system.h"

#include <windows.h>

#include <cctype>
#include <vector>

namespace tav::platform {
namespace {

bool is_sep(char c) {
  // Both separators are accepted, as the system itself accepts both.
  return c == '\\' || c == '/';
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  // Only a drive root form "X:\" and the UNC prefix "\\" count as absolute; "C:file", "\dir" and
  // "C:/dir" are all treated as relative here.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      path[2] == '\\') {
    return true;
  }
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::string directory_of(std::string_view path) {
  // The result keeps its trailing separator: "C:\a\b.txt" gives "C:\a\", and "b.txt" with no
  // separator or drive gives an empty string.
  for (std::size_t i = path.size(); i > 0; --i)
    if (is_sep(path[i - 1])) return std::string(path.substr(0, i));
  // "C:name" lives in the current folder of drive C:, which "C:" names.
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  return {};
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // No backslash goes after a drive-only "C:", so "C:" and "x" stay the drive-relative "C:x"; an
  // empty dir leaves the name as it is.
  if (!out.empty() && !is_sep(out.back()) && out.back() != ':') out += '\\';
  out += name;
  return out;
}

bool file_exists(std::string_view path) {
  // The path goes through the ANSI code page of the A call; a directory does not count as a file.
  DWORD attributes = GetFileAttributesA(std::string(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns false only when the file cannot be opened or sized; a read that stops early still
// returns true with the bytes read, and sets *short_read when given.
bool read_whole_file(std::string_view path, std::string& out, bool* short_read) {
  if (short_read) *short_read = false;
  out.clear();
  // Write sharing lets a file be read while another program has it open for writing.
  HANDLE file =
      CreateFileA(std::string(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  // A 32-bit process could not hold more than 2 GB anyway.
  if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) {
    CloseHandle(file);
    return false;
  }
  // The buffer is sized once from the file size; an empty file gives an empty string and true.
  out.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t got = 0;
  while (got < out.size()) {
    DWORD n = 0;
    if (!ReadFile(file, out.data() + got, static_cast<DWORD>(out.size() - got), &n, nullptr) ||
        n == 0) {
      break;
    }
    got += n;
  }
  CloseHandle(file);
  if (got != out.size()) {
    if (short_read) *short_read = true;
    out.resize(got);
  }
  return true;
}

std::string search_path_for(std::string_view name) {
  std::string n(name);
  std::vector<char> buf(MAX_PATH + 1);
  for (;;) {
    char* file_part = nullptr;
    DWORD got = SearchPathA(nullptr, n.c_str(), nullptr, static_cast<DWORD>(buf.size()), buf.data(),
                            &file_part);
    // Zero means the name was not found on the search path.
    if (got == 0) return {};
    // On success the count excludes the NUL, so it is below the buffer size.
    if (got < buf.size()) return std::string(buf.data(), got);
    buf.resize(got + 1);  // too small: `got` is the size needed, NUL included
  }
}

std::string current_directory() {
  // With no buffer the call returns the size needed, NUL included.
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  if (need == 0) return {};
  std::string dir(need, '\0');
  DWORD got = GetCurrentDirectoryA(need, dir.data());
  // A result at or above need means the directory changed between the two calls and grew, so
  // nothing is returned.
  if (got == 0 || got >= need) return {};
  dir.resize(got);
  return dir;
}

void set_drive_directory_entry() {
  std::string dir = current_directory();
  // A UNC current directory has no drive, hence no entry.
  if (dir.size() < 2 || dir[1] != ':') return;
  // Builds the hidden per-drive variable such as "=C:", which records the current directory of
  // drive C: that drive-relative paths resolve against.
  char name[4] = {'=', static_cast<char>(std::toupper(static_cast<unsigned char>(dir[0]))), ':',
                  '\0'};
  SetEnvironmentVariableA(name, dir.c_str());
}

}  // namespace tav::platform
