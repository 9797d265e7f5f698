// Lock holders through the restart manager, looked up when first asked for: older systems do
// not have it.
#include "platform/file_locks.h"

#include <windows.h>
#include <restartmanager.h>

#include <cwchar>

namespace tav::platform {
namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                         LPCWSTR*);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
using EndSession = DWORD(WINAPI*)(DWORD);
using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

// Function pointers to the restart manager calls and to QueryFullProcessImageNameW, filled once by
// restart_manager(); a member stays null when its entry point was not found.
struct RestartManager {
  StartSession start = nullptr;
  RegisterResources register_resources = nullptr;
  GetList get_list = nullptr;
  EndSession end = nullptr;
  QueryImageName image_name = nullptr;
  // programs_holding_file calls all five, so it reports kNotSupported unless every one was found.
  bool complete() const { return start && register_resources && get_list && end && image_name; }
};

template <typename F>
F entry(HMODULE module, const char* name) {
  // With a null module GetProcAddress is not called and the result is null, which complete() then
  // reports; the cast goes through void* to turn the FARPROC into the wanted function type.
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

const RestartManager& restart_manager() {
  // The lambda runs on the first call only, and the static is initialised once even with
  // concurrent callers; the library is never freed, so the pointers stay valid for the life of the
  // process.
  static const RestartManager rm = [] {
    RestartManager r;
    HMODULE lib = LoadLibraryW(L"Rstrtmgr.dll");
    r.start = entry<StartSession>(lib, "RmStartSession");
    r.register_resources = entry<RegisterResources>(lib, "RmRegisterResources");
    r.get_list = entry<GetList>(lib, "RmGetList");
    r.end = entry<EndSession>(lib, "RmEndSession");
    // kernel32 is always loaded, so it only needs to be found, not loaded; the image-name call is
    // looked up as well because it is absent on the same older systems.
    r.image_name = entry<QueryImageName>(GetModuleHandleW(L"kernel32.dll"),
                                         "QueryFullProcessImageNameW");
    return r;
  }();
  return rm;
}

std::u16string u(const wchar_t* s, std::size_t n) {
  // wchar_t is 16 bits on Windows, so the units are reinterpreted and copied as they are; n counts
  // units, not bytes.
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

// The process's image path when it is still the process the list names; empty when it cannot
// be had; false when the process id now belongs to another process.
bool holder_path(const RestartManager& rm, const RM_PROCESS_INFO& info, std::u16string& out) {
  out.clear();
  // A process that cannot be opened, for example one of another user, is still reported, with an
  // empty path so the caller falls back to the name from the list.
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.Process.dwProcessId);
  if (!h) return true;
  FILETIME created, exited, kernel, user;
  bool same = true;
  // If the times cannot be read, the process is taken to be the listed one.
  if (GetProcessTimes(h, &created, &exited, &kernel, &user))
    same = CompareFileTime(&created, &info.Process.ProcessStartTime) == 0;
  if (same) {
    wchar_t path[MAX_PATH] = {0};
    DWORD n = MAX_PATH;
    // On success n holds the length without the NUL; a path that fills the buffer is left out and
    // the list name is used.
    if (rm.image_name(h, 0, path, &n) && n < MAX_PATH) out = u(path, n);
  }
  CloseHandle(h);
  return same;
}

}  // namespace

LockList programs_holding_file(std::u16string_view path, std::vector<std::u16string>& out) {
  const RestartManager& rm = restart_manager();
  if (!rm.complete()) return LockList::kNotSupported;
  DWORD session = 0;
  // The key is required by RmStartSession but not used afterwards; the extra unit holds the
  // terminating NUL.
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {0};
  if (rm.start(&session, 0, key) != ERROR_SUCCESS) return LockList::kFailed;
  // Widens each char16_t unit to wchar_t one for one.
  const std::wstring name(path.begin(), path.end());
  LPCWSTR names[] = {name.c_str()};
  LockList result = LockList::kFailed;
  std::vector<RM_PROCESS_INFO> infos;
  // One file is registered, with no applications and no services.
  if (rm.register_resources(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    for (;;) {
      // count goes in as the capacity of infos and comes back as the number of entries filled.
      UINT needed = 0, count = static_cast<UINT>(infos.size());
      DWORD reasons = 0;
      // The first pass has an empty vector and a null buffer, so it returns ERROR_MORE_DATA with
      // the size needed.
      const DWORD r = rm.get_list(session, &needed, &count, infos.empty() ? nullptr : infos.data(),
                                  &reasons);
      // Grow and ask again only while more is needed than there is room for: needed 3 with an
      // empty vector resizes to 3, and the second call fills 3 and succeeds; if the list grows
      // between calls, the loop runs once more.
      if (r == ERROR_MORE_DATA && needed > infos.size()) {
        infos.resize(needed);
        continue;
      }
      if (r != ERROR_SUCCESS) break;
      infos.resize(count);
      result = LockList::kListed;
      break;
    }
  }
  // The session ends on every path once it was started, including a failed registration.
  rm.end(session);
  if (result != LockList::kListed) return result;
  for (const RM_PROCESS_INFO& info : infos) {
    std::u16string held;
    // Reused ids are dropped instead of reporting another program.
    if (!holder_path(rm, info, held)) continue;
    // Without an image path, the application name the restart manager gave stands in.
    if (held.empty()) held = u(info.strAppName, std::wcslen(info.strAppName));
    out.push_back(std::move(held));
  }
  return LockList::kListed;
}

}  // namespace tav::platform
