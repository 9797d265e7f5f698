// Profile files on Windows: the system's own profile calls. A file named without a folder is
// looked for in the Windows folder, as those calls do it.
#include "platform/profile.h"

#include <windows.h>

namespace tav::platform {
namespace {

// Copies a view into a string so the ANSI calls below get a null-terminated text.
std::string z(std::string_view s) { return std::string(s); }

// Reads a list or a value with a buffer that grows while the call fills it to the brim.
std::string read_list(const std::string& file, const char* section, std::size_t initial) {
  std::string buf(initial, '\0');
  // With a null key the calls return every key of the section, or every section name when section
  // is null, each name ended by a null character.
  DWORD got = file.empty()
                  ? GetProfileStringA(section, nullptr, "", buf.data(), DWORD(buf.size()))
                  : GetPrivateProfileStringA(section, nullptr, "", buf.data(), DWORD(buf.size()),
                                             file.c_str());
  // The count returned leaves out the final null, so the resize keeps each name with the null
  // after it: five characters for the names a and bc.
  buf.resize(got);
  return buf;
}

std::size_t file_size(const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // An empty name, meaning the system's own profile, or a file that cannot be read gives 0, so the
  // caller falls back to its minimum size.
  if (file.empty() || !GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) return 0;
  return data.nFileSizeLow;
}

}  // namespace

std::string profile_read(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view fallback) {
  // One extra character for the terminating null, so values of up to kProfileValueLimit characters
  // come back whole and longer ones are cut to that length.
  std::string buf(kProfileValueLimit + 1, '\0');
  std::string s = z(section), k = z(key), d = z(fallback);
  // An empty file name goes to the system's own profile (win.ini); the fallback is returned when
  // the key is absent.
  DWORD got = file.empty() ? GetProfileStringA(s.c_str(), k.c_str(), d.c_str(), buf.data(),
                                               DWORD(buf.size()))
                           : GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buf.data(),
                                                      DWORD(buf.size()), file.c_str());
  buf.resize(got);
  return buf;
}

bool profile_write(const std::string& file, std::string_view section, std::string_view key,
                   std::string_view value) {
  std::string s = z(section), k = z(key), v = z(value);
  if (file.empty()) return WriteProfileStringA(s.c_str(), k.c_str(), v.c_str()) != 0;
  return WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), file.c_str()) != 0;
}

bool profile_delete_key(const std::string& file, std::string_view section, std::string_view key) {
  std::string s = z(section), k = z(key);
  // A null value removes the key itself rather than writing an empty one.
  if (file.empty()) return WriteProfileStringA(s.c_str(), k.c_str(), nullptr) != 0;
  return WritePrivateProfileStringA(s.c_str(), k.c_str(), nullptr, file.c_str()) != 0;
}

bool profile_delete_section(const std::string& file, std::string_view section) {
  std::string s = z(section);
  // A null key removes the whole section with all its keys.
  if (file.empty()) return WriteProfileStringA(s.c_str(), nullptr, nullptr) != 0;
  return WritePrivateProfileStringA(s.c_str(), nullptr, nullptr, file.c_str()) != 0;
}

std::vector<std::string> profile_names(const std::string& file, std::string_view section) {
  std::size_t size = file_size(file);
  std::string s = z(section);
  // An empty section asks for the section names; the buffer is kProfileListLimit, or the file's
  // size when that is larger.
  std::string list =
      read_list(file, section.empty() ? nullptr : s.c_str(),
                size > kProfileListLimit ? size : kProfileListLimit);
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    // Empty pieces are skipped, so stray nulls add no empty names.
    if (end > start) names.emplace_back(list, start, end - start);
    start = end + 1;
  }
  return names;
}

void profile_flush(const std::string& file) {
  if (file.empty()) {
    // All-null arguments make the system write its cached copy of the profile to disk.
    WriteProfileStringA(nullptr, nullptr, nullptr);
  } else {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
  }
}

void profile_announce_change(std::string_view section) {
  std::string s = z(section);
  DWORD_PTR ignored = 0;
  // Broadcasts the section name to the top-level windows; a hung window is skipped, the wait ends
  // after 2000 ms and the result is not used.
  SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(s.c_str()),
                      SMTO_ABORTIFHUNG, 2000, &ignored);
}

}  // namespace tav::platform
