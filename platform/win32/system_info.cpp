// The user's language, the library's own folder and its string table on Windows.
#include "platform/system.h"

#include <windows.h>

#include <vector>

namespace tav::platform {

std::string system_language_code() {
  char code[64] = {};
  DWORD got = GetProfileStringA("INTL", "sLanguage", "enu", code, sizeof code);
  return std::string(code, got);
}

std::string module_directory() {
  // Zero (no DllMain ran, as in a test program) names the executable, which is what we want then.
  HMODULE module = reinterpret_cast<HMODULE>(module_instance());
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    DWORD got = GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    // A full buffer may mean a cut name (and, on older systems, no NUL): grow and ask again.
    if (got < path.size() - 1) return directory_of(std::string_view(path.data(), got));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

bool load_resource_string(int id, std::string& out) {
  if (id < 0 || id > 0xFFFF) return false;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(module_instance());
  // With a zero length LoadStringW hands out a pointer into the resource itself, so texts of
  // any length come through whole.
  const wchar_t* text = nullptr;
  int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return false;
  int need = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return false;
  out.assign(static_cast<std::size_t>(need), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), need, nullptr, nullptr);
  return true;
}

}  // namespace tav::platform
