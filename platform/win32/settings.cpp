// Settings on Windows: integers from the machine's registry key, text in "QUILLON.INI" under the
// user's application-data folder ($TAV_SETTINGS_DIR overrides the folder, as tests do).
#include "platform/settings.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tav::platform {
namespace {

constexpr const char* kRegistryRoot = "Software\\Tessaly Works\\Settings\\QUILLON\\";
constexpr const char* kSettingsFile = "QUILLON.INI";
constexpr int kCsidlAppData = 26;

using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

// Looked up at run time: systems whose shell lacks the call still get a settings folder.
GetFolderPathFn folder_path_function() {
  static const GetFolderPathFn fn = [] {
    HMODULE shell = GetModuleHandleA("shell32.dll");
    if (!shell) shell = LoadLibraryA("shell32.dll");  // kept loaded for the process
    FARPROC p = shell ? GetProcAddress(shell, "SHGetFolderPathA") : nullptr;
    return reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void (*)()>(p));
  }();
  return fn;
}

std::string with_backslash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

std::string environment_value(const char* name) {
  DWORD need = GetEnvironmentVariableA(name, nullptr, 0);
  if (need == 0) return {};
  std::string value(need, '\0');
  DWORD got = GetEnvironmentVariableA(name, value.data(), need);
  if (got == 0 || got >= need) return {};
  value.resize(got);
  return value;
}

// The folder of the settings file, with its trailing backslash.
std::string settings_dir() {
  std::string override_dir = environment_value("TAV_SETTINGS_DIR");
  if (!override_dir.empty()) return with_backslash(override_dir);
  char base[MAX_PATH + 1] = {};
  GetFolderPathFn get_folder = folder_path_function();
  if (!get_folder || FAILED(get_folder(nullptr, kCsidlAppData, nullptr, 0, base)) || !base[0]) {
    UINT n = GetWindowsDirectoryA(base, sizeof base);
    if (n == 0 || n >= sizeof base) base[0] = '\0';
  }
  return with_backslash(base) + "Quillon\\Settings\\";
}

// Creates every missing folder of `dir`; true when it exists afterwards.
bool make_dirs(const std::string& dir) {
  std::string path = dir;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.empty()) return false;
  // Skip the root ("C:" or "\\server\share"), which can never be created.
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  } else if (path.rfind("\\\\", 0) == 0) {
    std::size_t server_end = path.find('\\', 2);
    start = server_end == std::string::npos ? path.size() : path.find('\\', server_end + 1);
    if (start == std::string::npos) start = path.size();
  }
  for (std::size_t i = start + 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      CreateDirectoryA(path.substr(0, i).c_str(), nullptr);  // an existing folder is fine
    }
  }
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string settings_file_path() {
  return settings_dir() + kSettingsFile;
}

int read_setting_int(std::string_view section, std::string_view name, int fallback) {
  std::string key_path = std::string(kRegistryRoot) + std::string(section);
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return fallback;
  }
  std::string value_name(name);
  DWORD type = 0, size = 0;
  int result = fallback;
  if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // One spare byte: registry text is not guaranteed to end in a NUL.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type, data.data(), &size) ==
        ERROR_SUCCESS) {
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        data[size < data.size() ? size : data.size() - 1] = 0;
        result =
            static_cast<int>(std::strtol(reinterpret_cast<const char*>(data.data()), nullptr, 10));
      } else if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD v;
        std::memcpy(&v, data.data(), sizeof v);
        result = static_cast<int>(v);
      }
    }
  }
  RegCloseKey(key);
  return result;
}

std::string read_setting_text(std::string_view section, std::string_view key,
                              std::string_view fallback) {
  std::string path = settings_file_path();
  std::string s(section), k(key), d(fallback);
  std::vector<char> buf(256);
  for (;;) {
    DWORD got = GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buf.data(),
                                         static_cast<DWORD>(buf.size()), path.c_str());
    // A result of size - 1 means the value may have been cut short.
    if (got + 1 < buf.size() || buf.size() >= (1u << 20)) return std::string(buf.data(), got);
    buf.resize(buf.size() * 4);
  }
}

std::string read_ini_text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  std::string s(section), k(key), d(fallback);
  std::vector<char> buf(256);
  for (;;) {
    DWORD got = GetPrivateProfileStringA(s.c_str(), k.c_str(), d.c_str(), buf.data(),
                                         static_cast<DWORD>(buf.size()), file.c_str());
    if (got + 1 < buf.size() || buf.size() >= (1u << 20)) return std::string(buf.data(), got);
    buf.resize(buf.size() * 4);
  }
}

bool write_setting_text(std::string_view section, std::string_view key, std::string_view value) {
  if (!make_dirs(settings_dir())) return false;
  std::string s(section), k(key), v(value);
  return WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(),
                                    settings_file_path().c_str()) != 0;
}

}  // namespace tav::platform
