// The system's locale-aware string comparison.
#include <windows.h>

#include <string>

#include "platform/text_codepage.h"

namespace tav::platform {

int compare_text_ansi(std::string_view a, std::string_view b) {
  // The copies give the NUL-terminated texts lstrcmpA needs; a text with an embedded NUL compares
  // only up to it.
  std::string sa(a), sb(b);
  return lstrcmpA(sa.c_str(), sb.c_str());
}

int compare_text_utf16(std::u16string_view a, std::u16string_view b) {
  std::u16string sa(a), sb(b);
  return lstrcmpW(reinterpret_cast<LPCWSTR>(sa.c_str()), reinterpret_cast<LPCWSTR>(sb.c_str()));
}

int compare_text_ansi_nocase(std::string_view a, std::string_view b) {
  std::string sa(a), sb(b);
  return lstrcmpiA(sa.c_str(), sb.c_str());
}

int compare_text_utf16_nocase(std::u16string_view a, std::u16string_view b) {
  std::u16string sa(a), sb(b);
  return lstrcmpiW(reinterpret_cast<LPCWSTR>(sa.c_str()), reinterpret_cast<LPCWSTR>(sb.c_str()));
}

// Every input yields false with out untouched, so callers get no key and have to compare the texts
// directly.
bool ansi_sort_key(std::string_view, std::string&) {
  return false;  // the system's own sort keys are not promised to agree with lstrcmpA
}

bool compare_text_logical(std::u16string_view a, std::u16string_view b, int& order) {
  using LogicalFn = int(WINAPI*)(LPCWSTR, LPCWSTR);
  // Looked up once per process; the library is never freed, so the pointer stays valid.
  static LogicalFn logical = [] {
    HMODULE lib = LoadLibraryA("shlwapi.dll");
    return lib ? reinterpret_cast<LogicalFn>(
                     reinterpret_cast<void*>(GetProcAddress(lib, "StrCmpLogicalW")))
               : nullptr;
  }();
  // False when the system lacks the function, leaving order unchanged; otherwise order is
  // negative, zero or positive.
  if (!logical) return false;
  std::u16string sa(a), sb(b);
  order = logical(reinterpret_cast<LPCWSTR>(sa.c_str()), reinterpret_cast<LPCWSTR>(sb.c_str()));
  return true;
}

}  // namespace tav::platform
