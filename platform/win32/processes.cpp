// Programs on Windows: CreateProcessW (and CreateProcessWithLogonW) from a command line, the
// application paths and document associations of the registry, the shell for documents and
// shortcuts, waits that go on dispatching messages, the tool-help snapshot of running processes
// and TerminateProcess.
#include "platform/processes.h"

#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <userenv.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tav::platform {
namespace {

// char16_t and wchar_t are both 16-bit units on Windows, so the string is reinterpreted without
// conversion.
const wchar_t* w(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
std::u16string u16(const wchar_t* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// An empty string becomes null, which lets the API use its default, such as the caller's current
// directory or no domain.
const wchar_t* optional(const std::u16string& s) { return s.empty() ? nullptr : w(s); }

// Only two error codes get their own kind; every code is kept as it is for the caller.
StartResult failure(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return {StartFailure::kFileNotFound, code};
    case ERROR_BAD_EXE_FORMAT:
      return {StartFailure::kBadFormat, code};
    default:
      return {StartFailure::kOther, code};
  }
}

// Compares unit by unit with towupper, so "Path=" matches "PATH=" as environment names do.
bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i)
    if (std::towupper(text[i]) != std::towupper(start[i])) return false;
  return true;
}

// The interpreter's environment with `prefix` in front of PATH, as a block for the new program;
// the interpreter's own PATH is never touched.
std::vector<wchar_t> environment_with_path(const std::u16string& prefix) {
  std::vector<wchar_t> block;
  wchar_t* env = GetEnvironmentStringsW();
  bool had_path = false;
  // The block is a run of NUL-terminated strings ended by an empty one, so the loop stops at the
  // first empty entry.
  for (const wchar_t* e = env; e && *e; e += wcslen(e) + 1) {
    std::u16string entry = u16(e);
    if (starts_with_ignoring_case(entry, u"PATH=")) {
      had_path = true;
      const std::u16string old = entry.substr(5);
      // The prefix is not added twice: with prefix "C:\tools;" and PATH "c:\TOOLS;C:\Windows" the
      // entry is copied as it is.
      if (!starts_with_ignoring_case(old, prefix)) entry = entry.substr(0, 5) + prefix + old;
    }
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  if (env) FreeEnvironmentStringsW(env);
  // Without any PATH the child still gets one holding the prefix alone.
  if (!had_path) {
    const std::u16string entry = u"PATH=" + prefix;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  // The extra NUL ends the whole block.
  block.push_back(0);
  return block;
}

STARTUPINFOW startup_info(int show) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // STARTF_FORCEONFEEDBACK shows the busy cursor while the program starts; the show flag is
  // honoured only because STARTF_USESHOWWINDOW is set.
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
  si.wShowWindow = static_cast<WORD>(show);
  return si;
}

void take(const PROCESS_INFORMATION& pi, Process& out) {
  // The thread handle is not needed and is closed here; the process handle passes to out and stays
  // open until release().
  if (pi.hThread) CloseHandle(pi.hThread);
  out.handle = reinterpret_cast<std::uintptr_t>(pi.hProcess);
  out.id = pi.dwProcessId;
}

bool read_value(HKEY key, const wchar_t* name, std::u16string& out) {
  DWORD type = 0, size = 0;
  // The first call asks only for the size in bytes and the type.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // Only string values are read; any other type counts as missing.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // Two extra zeroed units keep the text terminated even when the stored string has no NUL of its
  // own.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, 0);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS)
    return false;
  out = u16(buffer.data());
  if (type == REG_EXPAND_SZ) {
    // need counts the expanded text with its NUL; if expansion fails, out keeps the text
    // unexpanded.
    const DWORD need = ExpandEnvironmentStringsW(buffer.data(), nullptr, 0);
    std::vector<wchar_t> expanded(need + 1, 0);
    if (need && ExpandEnvironmentStringsW(buffer.data(), expanded.data(), need)) out = u16(expanded.data());
  }
  return true;
}

bool read_key_value(HKEY root, const std::u16string& path, const wchar_t* name, std::u16string& out) {
  HKEY key = nullptr;
  // A null name passed on reads the key's default value.
  if (RegOpenKeyExW(root, w(path), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool found = read_value(key, name, out);
  RegCloseKey(key);
  return found;
}

std::u16string upper(std::u16string s) {
  for (char16_t& c : s) c = static_cast<char16_t>(std::towupper(c));
  return s;
}

const std::u16string kAppPaths = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

std::u16string extension_of(std::u16string_view file) {
  // A dot only counts after the last separator: "C:\a.b\c" has none, "x.tar.gz" gives ".gz" and
  // "name." gives ".".
  const std::size_t cut = file.find_last_of(u"\\/:");
  const std::size_t dot = file.rfind(u'.');
  if (dot == std::u16string_view::npos || (cut != std::u16string_view::npos && dot < cut))
    return {};
  return std::u16string(file.substr(dot));
}

bool exists_as_file(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(w(path));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool search(std::u16string_view name, const wchar_t* extension, std::u16string& found) {
  const std::u16string n(name);
  wchar_t buffer[MAX_PATH * 4];
  // The extension is added only when the name has none; a result at or above the buffer size means
  // the buffer was too small and is treated as not found.
  const DWORD got = SearchPathW(nullptr, w(n), extension, MAX_PATH * 4, buffer, nullptr);
  if (got == 0 || got >= MAX_PATH * 4) return false;
  found = u16(buffer);
  return true;
}

void enable_privilege(const wchar_t* name) {
  HANDLE token = nullptr;
  // The privilege is left enabled afterwards; any failure is silent.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
  CloseHandle(token);
}

// ---- starting under a logged-on user's token, when the logon service refuses

// Closes a handle on every way out.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (h_) CloseHandle(h_);
  }
  // Hands the slot to calls that write a handle into it; a handle already there is overwritten,
  // not closed.
  HANDLE* put() { return &h_; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// Records the call that failed and its error number.
struct Failure {
  // A reference to the caller's string, so the failing call's name reaches failed_call directly.
  std::string& call;
  DWORD code = 0;
  bool set(const char* name, DWORD error) {
    call = name;
    // A zero error becomes ERROR_ACCESS_DENIED so a failure never reports the success code; set
    // returns false so callers can return its result.
    code = error ? error : ERROR_ACCESS_DENIED;
    return false;
  }
  bool last(const char* name) { return set(name, GetLastError()); }
};

// A privilege of the interpreter's own token, enabled for a scope and put back as it was.
class EnabledPrivilege {
 public:
  explicit EnabledPrivilege(const wchar_t* name) {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_))
      token_ = nullptr;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof previous_;
    if (token_ && LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid))
      adjusted_ = AdjustTokenPrivileges(token_, FALSE, &tp, sizeof previous_, &previous_, &size);
  }
  EnabledPrivilege(const EnabledPrivilege&) = delete;
  EnabledPrivilege& operator=(const EnabledPrivilege&) = delete;
  ~EnabledPrivilege() {
    // The old state is restored only when the adjustment succeeded and recorded an entry.
    if (adjusted_ && previous_.PrivilegeCount > 0)
      AdjustTokenPrivileges(token_, FALSE, &previous_, 0, nullptr, nullptr);
    if (token_) CloseHandle(token_);
  }

 private:
  HANDLE token_ = nullptr;
  TOKEN_PRIVILEGES previous_{};
  bool adjusted_ = false;
};

// The user's profile, loaded for the start and unloaded after it.
class LoadedProfile {
 public:
  LoadedProfile(HANDLE token, const std::u16string& user) : token_(token) {
    user_ = user;
    info_.dwSize = sizeof info_;
    info_.dwFlags = PI_NOUI;
    // lpUserName points into user_, which lives as long as info_; LoadUserProfileW fills hProfile,
    // which the destructor needs to unload.
    info_.lpUserName = const_cast<wchar_t*>(w(user_));
    loaded_ = LoadUserProfileW(token, &info_);
  }
  LoadedProfile(const LoadedProfile&) = delete;
  LoadedProfile& operator=(const LoadedProfile&) = delete;
  ~LoadedProfile() {
    if (loaded_) UnloadUserProfile(token_, info_.hProfile);
  }
  bool loaded() const { return loaded_; }

 private:
  HANDLE token_;
  std::u16string user_;
  PROFILEINFOW info_{};
  bool loaded_ = false;
};

// Acts as the user until the end of the scope.
class Impersonation {
 public:
  // RevertToSelf runs only if impersonation actually began.
  explicit Impersonation(HANDLE token) : active_(ImpersonateLoggedOnUser(token)) {}
  Impersonation(const Impersonation&) = delete;
  Impersonation& operator=(const Impersonation&) = delete;
  ~Impersonation() {
    if (active_) RevertToSelf();
  }
  bool active() const { return active_; }

 private:
  bool active_;
};

// The logon identity of the token (the group marked as the logon id).
bool logon_sid(HANDLE token, std::vector<BYTE>& sid, Failure& f) {
  DWORD size = 0;
  // The sizing call is expected to fail; only the size it returns matters, and zero means a real
  // failure.
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  if (size == 0) return f.last("GetTokenInformation");
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size))
    return f.last("GetTokenInformation");
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    // The first group carrying the logon-id attribute is taken; the SID is copied because buffer
    // goes away on return.
    if ((groups->Groups[i].Attributes & SE_GROUP_LOGON_ID) != SE_GROUP_LOGON_ID) continue;
    const DWORD length = GetLengthSid(groups->Groups[i].Sid);
    sid.resize(length);
    if (!CopySid(length, sid.data(), groups->Groups[i].Sid)) return f.last("CopySid");
    return true;
  }
  return f.set("GetTokenInformation", ERROR_NO_SUCH_LOGON_SESSION);
}

// Adds allow entries for `sid` to the access list of a window station or desktop.
bool grant(HANDLE object, std::vector<EXPLICIT_ACCESSW> entries, const char* what, Failure& f) {
  PACL old_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // old_list points into descriptor, so descriptor is freed only after SetEntriesInAclW has copied
  // from it.
  DWORD r = GetSecurityInfo(object, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &old_list, nullptr, &descriptor);
  if (r != ERROR_SUCCESS) return f.set(what, r);
  PACL new_list = nullptr;
  // The new list merges the given entries into the existing ones rather than replacing them.
  r = SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), old_list, &new_list);
  if (r == ERROR_SUCCESS)
    r = SetSecurityInfo(object, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        new_list, nullptr);
  if (new_list) LocalFree(new_list);
  LocalFree(descriptor);
  return r == ERROR_SUCCESS ? true : f.set(what, r);
}

EXPLICIT_ACCESSW allow(std::vector<BYTE>& sid, DWORD rights, DWORD inheritance) {
  EXPLICIT_ACCESSW e{};
  e.grfAccessPermissions = rights;
  e.grfAccessMode = GRANT_ACCESS;
  e.grfInheritance = inheritance;
  e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  e.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  // The trustee points into sid's buffer, so sid must outlive the entries built from it.
  e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
  return e;
}

// The interactive window station and its default desktop, open to the user's logon identity
// for as long as the started program may use them.
bool grant_interactive_desktop(HANDLE token, Failure& f) {
  std::vector<BYTE> sid;
  if (!logon_sid(token, sid, f)) return false;
  HWINSTA station = OpenWindowStationW(L"winsta0", FALSE, READ_CONTROL | WRITE_DAC);
  if (!station) return f.last("AddTheAceWindowStation: OpenWindowStation");
  // The desktop below is opened by name within the process's window station, so winsta0 is made
  // current for that and the previous station is put back afterwards.
  HWINSTA previous = GetProcessWindowStation();
  bool ok = grant(station,
                  {allow(sid, GENERIC_ALL, CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE |
                                               OBJECT_INHERIT_ACE),
                   allow(sid, WINSTA_ALL_ACCESS | READ_CONTROL, NO_INHERITANCE)},
                  "AddTheAceWindowStation: SetSecurityInfo", f);
  if (ok && !SetProcessWindowStation(station)) ok = f.last("AddTheAceDesktop: SetProcessWindowStation");
  if (ok) {
    HDESK desktop = OpenDesktopW(L"default", 0, FALSE, READ_CONTROL | WRITE_DAC |
                                                          DESKTOP_WRITEOBJECTS | DESKTOP_READOBJECTS);
    if (!desktop) {
      ok = f.last("AddTheAceDesktop: OpenDesktop");
    } else {
      ok = grant(desktop, {allow(sid, GENERIC_ALL, NO_INHERITANCE)},
                 "AddTheAceDesktop: SetSecurityInfo", f);
      CloseDesktop(desktop);
    }
    if (previous) SetProcessWindowStation(previous);
  }
  // The station handle is closed on every path, whether granting failed or not.
  CloseWindowStation(station);
  return ok;
}

// The user logged on interactively, its profile loaded, the interactive desktop opened to it,
// and the program created with its token; everything set up is undone again on the way out.
StartResult start_as_logged_on_user(const StartRequest& request, const LogonAccount& who,
                                    std::u16string domain, const wchar_t* password, Process& out,
                                    std::string& failed_call) {
  Failure f{failed_call};
  // "." stands for this machine; LogonUserW is given the computer name instead.
  if (domain == u".") {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (GetComputerNameW(name, &size)) domain = u16(name);
  }
  OwnedHandle token;
  if (!LogonUserW(w(who.user), optional(domain), password, LOGON32_LOGON_INTERACTIVE,
                  LOGON32_PROVIDER_DEFAULT, token.put())) {
    f.last("LogonUserW");
    return failure(f.code);
  }
  // These privileges are enabled for LoadUserProfileW; locals are destroyed in reverse, so after
  // return impersonation ends, the profile unloads, the privileges are restored and the token
  // closes, in that order.
  EnabledPrivilege restore(L"SeRestorePrivilege"), backup(L"SeBackupPrivilege");
  LoadedProfile profile(token.get(), who.user);
  if (!profile.loaded()) {
    f.last("LoadUserProfileW");
    return failure(f.code);
  }
  if (!grant_interactive_desktop(token.get(), f)) return failure(f.code);
  Impersonation as_user(token.get());
  if (!as_user.active()) {
    f.last("ImpersonateLoggedOnUser");
    return failure(f.code);
  }
  // A writable copy of the command line, as CreateProcessAsUserW takes a non-const buffer.
  std::vector<wchar_t> line(request.command_line.begin(), request.command_line.end());
  line.push_back(0);
  STARTUPINFOW si = startup_info(request.show);
  // A writable array, because lpDesktop is a non-const pointer.
  wchar_t desktop[] = L"winsta0\\default";
  si.lpDesktop = desktop;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessAsUserW(token.get(), nullptr, line.data(), nullptr, nullptr, FALSE,
                            request.creation_flags, nullptr, optional(request.directory), &si,
                            &pi)) {
    f.last("CreateProcessAsUserW");
    return failure(f.code);
  }
  take(pi, out);
  // An empty failed_call goes with success.
  failed_call.clear();
  return {};
}

}  // namespace

StartResult start_process(const StartRequest& request, Process& out) {
  // CreateProcessW may write into the command line, so it gets a writable, NUL-terminated copy.
  std::vector<wchar_t> line(request.command_line.begin(), request.command_line.end());
  line.push_back(0);
  STARTUPINFOW si = startup_info(request.show);
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> environment;
  DWORD flags = request.creation_flags;
  // An environment is built only for a PATH prefix; otherwise the child inherits the interpreter's
  // own.
  if (!request.path_prefix.empty()) {
    environment = environment_with_path(request.path_prefix);
    // The block holds wchar_t strings, which this flag tells CreateProcessW.
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags,
                      environment.empty() ? nullptr : environment.data(),
                      optional(request.directory), &si, &pi))
    return failure(GetLastError());
  take(pi, out);
  return {};
}

StartResult start_process_as(const StartRequest& request, const LogonAccount& who, Process& out,
                             std::string& failed_call) {
  using Create = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID,
                               LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  // Looked up when needed: systems without it still start programs the ordinary way.
  HMODULE advapi = GetModuleHandleW(L"ADVAPI32.DLL");
  // The cast goes through void* to turn the FARPROC into the function type.
  auto create = advapi ? reinterpret_cast<Create>(
                             reinterpret_cast<void*>(GetProcAddress(advapi, "CreateProcessWithLogonW")))
                       : nullptr;
  if (!create) {
    failed_call = "CreateProcessWithLogonW";
    return {StartFailure::kOther, ERROR_PROC_NOT_FOUND};
  }
  std::u16string domain = who.domain;
  const wchar_t* password = w(who.password);
  DWORD error = 0;
  // Up to three tries. With domain "." and an empty password, a logon failure first swaps in the
  // computer name; if that fails again the domain is no longer ".", so the empty password becomes
  // null for the third try.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The command line is rebuilt on each try because the call may write into it.
    std::vector<wchar_t> line(request.command_line.begin(), request.command_line.end());
    line.push_back(0);
    STARTUPINFOW si = startup_info(request.show);
    PROCESS_INFORMATION pi{};
    if (create(w(who.user), optional(domain), password, who.flags, nullptr, line.data(),
               request.creation_flags, nullptr, optional(request.directory), &si, &pi)) {
      take(pi, out);
      return {};
    }
    error = GetLastError();
    if ((error == ERROR_LOGON_FAILURE || error == ERROR_NO_LOGON_SERVERS) && domain == u".") {
      wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
      DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
      if (!GetComputerNameW(name, &size)) break;
      domain = u16(name);
    } else if (error == ERROR_LOGON_FAILURE && password && *password == 0) {
      password = nullptr;
    } else {
      break;
    }
  }
  // The logon service refuses callers that run under certain service accounts; a user logged on
  // here can still be given the program.
  if (error == ERROR_ACCESS_DENIED)
    return start_as_logged_on_user(request, who, domain, password, out, failed_call);
  failed_call = "CreateProcessWithLogonW";
  return failure(error);
}

bool registered_program(std::u16string_view program, std::u16string& path,
                        std::u16string& extra_path) {
  // A program named with its folder is that file; the registration is for bare names.
  if (program.empty() || program.find_first_of(u"\\/:") != std::u16string_view::npos) return false;
  // App Paths keys are looked up by the upper-cased name, e.g. "notepad" gives "...App
  // Paths\NOTEPAD".
  std::u16string key = kAppPaths + upper(std::u16string(program));
  if (!read_key_value(HKEY_LOCAL_MACHINE, key, nullptr, path)) {
    // Only a name without an extension is tried again with ".EXE" added.
    if (!extension_of(program).empty()) return false;
    key += u".EXE";
    if (!read_key_value(HKEY_LOCAL_MACHINE, key, nullptr, path)) return false;
  }
  if (path.empty()) return false;
  // A quoted default value is unquoted: "\"C:\x y\a.exe\"" gives C:\x y\a.exe, and with no closing
  // quote the rest is kept.
  if (!path.empty() && path[0] == u'"') {
    const std::size_t close = path.find(u'"', 1);
    path = path.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
  }
  extra_path.clear();
  // The optional Path value gets a trailing ';' so it can go straight in front of another list of
  // folders.
  if (read_key_value(HKEY_LOCAL_MACHINE, key, L"Path", extra_path) && !extra_path.empty() &&
      extra_path.back() != u';')
    extra_path += u';';
  return true;
}

bool document_opener(std::u16string_view document, std::u16string_view directory,
                     std::u16string& command_template) {
  const std::u16string extension = extension_of(document);
  if (!extension.empty()) {
    std::u16string type;
    // The extension's file type is followed to its open command first, then the extension's own
    // open command is tried.
    if (read_key_value(HKEY_CLASSES_ROOT, extension, nullptr, type) && !type.empty() &&
        read_key_value(HKEY_CLASSES_ROOT, type + u"\\shell\\open\\command", nullptr,
                       command_template) && !command_template.empty())
      return true;
    if (read_key_value(HKEY_CLASSES_ROOT, extension + u"\\shell\\open\\command", nullptr,
                       command_template) && !command_template.empty())
      return true;
  }
  const std::u16string d(document), dir(directory);
  wchar_t found[MAX_PATH];
  const auto r = reinterpret_cast<INT_PTR>(FindExecutableW(w(d), optional(dir), found));
  // FindExecutableW reports success with a value above 32.
  if (r <= 32) return false;
  // The template quotes the program and passes the document as "%1" and any further arguments as
  // %*.
  command_template = u"\"" + u16(found) + u"\" \"%1\" %*";
  return true;
}

bool names_program(std::u16string_view word) {
  if (word.empty()) return false;
  std::u16string found;
  // With its folders it must carry its own extension, so that no name is completed into another
  // file ("C:\Program" never becomes "C:\Program.exe").
  if (word.find_first_of(u"\\/:") != std::u16string_view::npos)
    return !extension_of(word).empty() && exists_as_file(std::u16string(word));
  // A bare name is searched on the system path with ".exe" added when it has no extension.
  return search(word, L".exe", found);
}

std::u16string own_program_path() {
  wchar_t path[MAX_PATH * 4];
  // n counts the characters without the NUL; a longer path is cut to the buffer.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  return n ? std::u16string(reinterpret_cast<const char16_t*>(path), n) : std::u16string();
}

std::u16string system_error_text(std::uint32_t code) {
  wchar_t* text = nullptr;
  // The system allocates text, which is freed with LocalFree below.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string out;
  if (n && text) {
    out = u16(text);
  } else {
    // When the system has no text for the code, the number itself is shown.
    const std::string digits = "System error " + std::to_string(code);
    out.assign(digits.begin(), digits.end());
  }
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == u'\r' || out.back() == u'\n')) out.pop_back();
  return out;
}

void wait_until_idle(const Process& p, std::uint32_t ms) {
  // Waits until the program is waiting for input or ms has passed; the result is not reported.
  if (p.handle) WaitForInputIdle(reinterpret_cast<HANDLE>(p.handle), ms);
}

bool wait_for_end(const Process& p, std::uint32_t ms) {
  if (!p.handle) return true;
  const HANDLE h = reinterpret_cast<HANDLE>(p.handle);
  // Returns when the process ends, when ms passes, or as soon as any input reaches this thread.
  const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, ms, QS_ALLINPUT);
  if (r == WAIT_OBJECT_0) return true;
  // A failed wait counts as ended, so a caller looping on this does not spin on a bad handle.
  if (r == WAIT_FAILED) return true;
  pump_messages();
  // After dispatching messages the process is checked once without waiting; false can therefore
  // come before ms has passed, and callers wait again.
  return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

std::uint32_t exit_code(const Process& p) {
  DWORD code = 0;
  // Without a handle the code is 0; while the process runs it is STILL_ACTIVE.
  if (p.handle) GetExitCodeProcess(reinterpret_cast<HANDLE>(p.handle), &code);
  return code;
}

void release(Process& p) {
  if (p.handle) CloseHandle(reinterpret_cast<HANDLE>(p.handle));
  // The handle is cleared so later calls on p treat it as having no process.
  p = Process{};
}

void pause_between_checks(std::uint32_t ms) { wait_pumping(ms); }

bool list_processes(bool own_session, std::vector<RunningProcess>& out) {
  out.clear();
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  DWORD mine = 0;
  // If the interpreter's own session cannot be read, mine stays 0.
  ProcessIdToSessionId(GetCurrentProcessId(), &mine);
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
    DWORD session = 0;
    // With own_session, a process whose session cannot be read is skipped as well.
    if (own_session && (!ProcessIdToSessionId(e.th32ProcessID, &session) || session != mine))
      continue;
    RunningProcess p;
    p.id = e.th32ProcessID;
    // The snapshot gives only the executable's file name, without its folder.
    p.names.push_back(u16(e.szExeFile));
    out.push_back(std::move(p));
  }
  CloseHandle(snap);
  return true;
}

bool end_process(std::uint32_t id) {
  // SeDebugPrivilege lets processes of other users be opened where the token holds it; it stays
  // enabled afterwards.
  enable_privilege(L"SeDebugPrivilege");
  const HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (!h) return false;
  // The process is ended with exit code 0.
  const bool done = TerminateProcess(h, 0) != 0;
  CloseHandle(h);
  return done;
}

bool window_alive(std::uintptr_t window) { return IsWindow(reinterpret_cast<HWND>(window)) != 0; }

void ask_window_to_close(std::uintptr_t window, bool system_command) {
  const HWND hwnd = reinterpret_cast<HWND>(window);
  // SC_CLOSE acts like Close on the window menu; both messages are posted, so nothing waits for
  // the window to close.
  if (system_command)
    PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  else
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

std::uint32_t window_process_id(std::uintptr_t window) {
  DWORD id = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &id);
  return id;
}

int shell_execute(const StartRequest& request, std::u16string_view verb, std::uintptr_t owner) {
  const std::u16string v(verb);
  const auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(reinterpret_cast<HWND>(owner), optional(v), w(request.program),
                    optional(request.parameters), optional(request.directory), request.show));
  // ShellExecuteW's result, where a value above 32 means success.
  return static_cast<int>(r);
}

bool start_shortcut(std::u16string_view shortcut, std::u16string_view parameters,
                    std::u16string_view directory, int show, Process& out, std::uint32_t& code) {
  const std::u16string file(shortcut), params(parameters), dir(directory);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS returns the process handle; NO_UI keeps the shell from showing its own error
  // boxes.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpFile = w(file);
  info.lpParameters = optional(params);
  info.lpDirectory = optional(dir);
  info.nShow = show;
  if (!ShellExecuteExW(&info)) {
    code = GetLastError();
    return false;
  }
  out.handle = reinterpret_cast<std::uintptr_t>(info.hProcess);
  // hProcess can be null when no new process was started, and the id is then 0.
  out.id = info.hProcess ? GetProcessId(info.hProcess) : 0;
  return true;
}

bool find_shortcut(std::u16string_view program, std::u16string& found) {
  // The ".lnk" default is added only to names without an extension, so "tool.exe" found on the
  // path is rejected by the check.
  return search(program, L".lnk", found) && upper(extension_of(found)) == u".LNK";
}

bool search_program(std::u16string_view program, std::u16string& full) {
  return !program.empty() && search(program, L".exe", full);
}

bool register_program(std::u16string_view full, std::u16string_view extra_path, int view) {
  const std::size_t cut = full.find_last_of(u"\\/:");
  // The key is named after the file name alone, upper-cased as registered_program looks it up.
  const std::u16string file(cut == std::u16string_view::npos ? full : full.substr(cut + 1));
  REGSAM sam = KEY_SET_VALUE;
  if (view == 32) sam |= KEY_WOW64_64KEY;
  if (view == 64) sam |= KEY_WOW64_32KEY;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(kAppPaths + upper(file)), 0, nullptr, 0, sam, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::u16string path(full), extra(extra_path);
  // The value size is in bytes and includes the terminating NUL.
  auto put = [&](const wchar_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  };
  bool done = put(nullptr, path);
  // The Path value is written only when extra folders are given and the main value succeeded.
  if (done && !extra.empty()) done = put(L"Path", extra);
  RegCloseKey(key);
  return done;
}

bool help_request(std::u16string_view file, unsigned command, std::uintptr_t data,
                  std::uintptr_t owner) {
  const std::u16string f(file);
  // The WinHelp command and its data are passed through unchanged; any nonzero result counts as
  // success.
  return WinHelpW(reinterpret_cast<HWND>(owner), w(f), command, data) != 0;
}

}  // namespace tav::platform
