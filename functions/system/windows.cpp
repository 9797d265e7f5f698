// The window functions on Windows: windows found by name or id, waited for, activated, shown,
// hidden, moved, listed and inspected, and the exported enumeration callbacks behind the lookups.
#ifdef _WIN32

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/run/cancel_poll.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/text_forms.h"
#include "functions/system/windows_lookup.h"
#include "functions/system/windows_names.h"
#include "platform/system.h"
#include "platform/text_codepage.h"

namespace tav {
namespace windows {
namespace {

// These error numbers are recorded through set_error. Most operations have their own number, so
// the number tells which lookup or step failed.
constexpr int kErrActivate = 1045;
constexpr int kErrActivateChild = 1368;
constexpr int kErrClose = 1039;
constexpr int kErrHide = 1040;
constexpr int kErrIconize = 1041;
constexpr int kErrZoom = 1042;
constexpr int kErrShow = 1043;
constexpr int kErrPlace = 1044;
constexpr int kErrPlaceChildParent = 1716;
constexpr int kErrPlaceChildChild = 1717;
constexpr int kErrPositionChildParent = 1718;
constexpr int kErrPositionChildChild = 1719;
constexpr int kErrPosition = 1119;
constexpr int kErrPlaceGet = 1200;
constexpr int kErrPlaceFailed = 1201;
constexpr int kErrPlaceType = 3199;
constexpr int kErrPlaceCount = 3202;
constexpr int kErrTitle = 1121;
constexpr int kErrExeName = 1172;
constexpr int kErrIdGet = 1408;
constexpr int kErrIsDos = 1227;
constexpr int kErrNotFoundIntControl = 1464;
constexpr int kErrItemChild = 1334;
constexpr int kErrItemizeMultiple = 1538;
constexpr int kErrItemizeHidden = 1539;
constexpr int kErrProcId = 1583;
constexpr int kErrProcFlags = 1585;
constexpr int kErrProcType = 1586;
constexpr int kErrSendMessage = 1770;

// WinState returns these window states. kIcon, kNormal and kZoomed also name the placement kinds
// that WinPlaceGet and WinPlaceSet read and write.
constexpr int kHidden = -1, kIcon = 1, kNormal = 2, kZoomed = 3;
// WinTitle cuts new titles to this many units.
constexpr int kTitleLimit = 2049;
// WinEnumClose reads at most this many units of each title before matching it against the names to
// keep.
constexpr int kCloseNotTitleLimit = 127;
// The pause between title searches in find_window_by_name when retries are allowed.
constexpr std::uint32_t kRetryWaitMs = 1000;
// Wait loops look every 250 ms, so a limit of n seconds allows n * 4 looks.
constexpr std::uint32_t kWaitStepMs = 250;
constexpr std::uint32_t kWaitCloseFirstMs = 1500;
// wait_limit caps any timeout at one day's worth of seconds.
constexpr int kMaxWaitSeconds = 86400;

// ---- enumerations: the state each callback works on, passed as the application value

struct Enumeration {
  // A view of the caller's text, so that text must outlive the enumeration. For WinEnumItem an
  // empty pattern admits every listable title.
  std::u16string_view pattern;
  // WinEnumFuncx sets this to the first match and stops the enumeration there.
  HWND found = nullptr;
  // The text result, built by add_item and trimmed by finish_list.
  std::u16string list;
  // Placed between items only while with_ids is false.
  std::u16string separator = u"\t";
  bool with_ids = false;        // title "|" id "|"
  bool ids_only = false;
  // When false, WinEnumItem skips invisible windows.
  bool include_hidden = true;
  // When true, WinEnumItem ends the enumeration after the first window it lists.
  bool first_only = false;
  // The process id whose windows WinEnumFromProcId lists.
  DWORD process = 0;
  // Bits 1, 2, 4 and 8 let WinEnumFromProcId also list untitled, invisible, disabled and
  // "WinOldAp"-titled windows, in that order.
  int flags = 0;
  // What each listed window contributes: 0 its title, 1 its id, 2 both as a pair.
  int type = 0;
  std::vector<std::u16string> keep;  // the names WinCloseNot leaves open
  // The script's own window, which WinEnumClose skips.
  HWND own = nullptr;
  // The number of close requests posted, so the caller pauses only when there were some.
  int closed = 0;
  // Up to three class names for WinEnumChildClasses. Null or empty entries match nothing.
  const char* classes[3] = {nullptr, nullptr, nullptr};
  // One state per class: '0' means no such child, '1' a hidden one, '2' a visible one. The last
  // matching child visited decides the value.
  char presence[3] = {'0', '0', '0'};
};

std::u16string id_of(HWND w) {
  // The handle is cut to its low 32 bits for format_window_id, and each byte of that text becomes
  // one UTF-16 unit.
  std::string id = format_window_id(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w)));
  return std::u16string(id.begin(), id.end());
}

void add_item(Enumeration& e, std::u16string_view item) {
  // Without ids, the separator goes only between items. With ids, each item is followed by "|"
  // instead, so a title and its id give "Title|<id>|", and finish_list later drops the last bar.
  if (!e.list.empty() && !e.with_ids) e.list += e.separator;
  e.list += item;
  if (e.with_ids) e.list += u"|";
}

void add_window(Enumeration& e, HWND w, std::u16string_view title, int type) {
  // For any type other than 0 or 1, both the title and the id are added with with_ids forced on,
  // then restored. Each of the two therefore ends in "|", even in a list that otherwise uses the
  // separator.
  switch (type) {
    case 0: add_item(e, title); break;
    case 1: add_item(e, id_of(w)); break;
    default: {
      bool had = e.with_ids;
      e.with_ids = true;
      add_item(e, title);
      add_item(e, id_of(w));
      e.with_ids = had;
      break;
    }
  }
}

}  // namespace

std::u16string window_title(HWND window, int limit) {
  // The buffer has one unit more than the limit, to hold the terminator GetWindowTextW writes. The
  // string is then cut to the returned count, so a failure or an empty title gives an empty
  // string.
  std::u16string title(static_cast<std::size_t>(limit) + 1, u'\0');
  int n = GetWindowTextW(window, reinterpret_cast<wchar_t*>(title.data()), limit + 1);
  title.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return title;
}

}  // namespace windows
}  // namespace tav

using tav::windows::Enumeration;

// The exported callbacks: the application value is the lookup's enumeration record. They catch
// everything, since nothing may unwind into the system's frames.
extern "C" BOOL CALLBACK WinEnumFuncx(HWND w, LPARAM app) {
  // Returns FALSE to stop the enumeration at the first window whose title is listable and matches
  // the pattern. An exception also returns FALSE and leaves `found` as it was.
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    std::u16string title = tav::windows::window_title(w);
    if (tav::windows::listable_title<char16_t>(title) &&
        tav::windows::match_window_title<char16_t>(title, e.pattern)) {
      e.found = w;
      return FALSE;
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL CALLBACK WinEnumDaChild(HWND w, LPARAM app) {
  // Child lookups use the same matching as top-level ones.
  return WinEnumFuncx(w, app);
}

extern "C" BOOL CALLBACK WinEnumItem(HWND w, LPARAM app) {
  // A window is added only if it has a listable title, is visible or hidden ones are included, and
  // matches the pattern when there is one. It is added in e.type's form, and first_only ends the
  // enumeration right after.
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    std::u16string title = tav::windows::window_title(w);
    if (!tav::windows::listable_title<char16_t>(title)) return TRUE;
    if (!e.include_hidden && !IsWindowVisible(w)) return TRUE;
    if (!e.pattern.empty() && !tav::windows::match_window_title<char16_t>(title, e.pattern))
      return TRUE;
    tav::windows::add_window(e, w, title, e.type);
    return e.first_only ? FALSE : TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL CALLBACK WinEnumItemAndId(HWND w, LPARAM app) {
  // Each listable window is added as a title and id pair whatever e.type says, and the enumeration
  // never stops early.
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    std::u16string title = tav::windows::window_title(w);
    if (tav::windows::listable_title<char16_t>(title)) tav::windows::add_window(e, w, title, 2);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL CALLBACK WinEnumFromProcId(HWND w, LPARAM app) {
  // Windows of other processes are skipped first. Each remaining filter applies unless its flag
  // bit is set: flags 3 admit untitled and invisible windows but still skip disabled ones and
  // those titled "WinOldAp".
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != e.process) return TRUE;
    std::u16string title = tav::windows::window_title(w);
    if (title.empty() && !(e.flags & 1)) return TRUE;
    if (!IsWindowVisible(w) && !(e.flags & 2)) return TRUE;
    if (!IsWindowEnabled(w) && !(e.flags & 4)) return TRUE;
    if (title == u"WinOldAp" && !(e.flags & 8)) return TRUE;
    // Type 0 lists ids and type 1 titles here, the other way round from WinItemizeEx.
    tav::windows::add_window(e, w, title, e.type == 0 ? 1 : e.type == 1 ? 0 : 2);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL CALLBACK WinEnumClose(HWND w, LPARAM app) {
  // Invisible windows and unlisted titles are left alone. A keep name that parses as an id
  // protects that one handle, and any other keep name is a title pattern. Every other window
  // except the script's own gets a posted close command, which returns without waiting.
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    if (!IsWindowVisible(w)) return TRUE;
    std::u16string title = tav::windows::window_title(w, tav::windows::kCloseNotTitleLimit);
    if (!tav::windows::listable_title<char16_t>(title)) return TRUE;
    for (const std::u16string& name : e.keep) {
      std::uint32_t id = 0;
      if (tav::windows::parse_window_id<char16_t>(name, id)) {
        if (reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)) == w) return TRUE;
      } else if (tav::windows::match_window_title<char16_t>(title, name)) {
        return TRUE;
      }
    }
    if (w != e.own) {
      PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
      ++e.closed;
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL CALLBACK WinEnumXXXIcon(HWND w, LPARAM) {
  // Makes each minimized window repaint with its background erased. It keeps no state.
  if (IsIconic(w)) InvalidateRect(w, nullptr, TRUE);
  return TRUE;
}

extern "C" BOOL CALLBACK WinEnumChildClasses(HWND w, LPARAM app) {
  try {
    auto& e = *reinterpret_cast<Enumeration*>(app);
    char name[256];
    // Class names are read as ANSI into 256 bytes and compared exactly, case included. A window
    // whose class name can't be read is skipped.
    if (!GetClassNameA(w, name, sizeof name)) return TRUE;
    for (int i = 0; i < 3; ++i) {
      if (e.classes[i] && *e.classes[i] && std::string_view(name) == e.classes[i])
        e.presence[i] = IsWindowVisible(w) ? '2' : '1';
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

namespace tav {

// The top-level window is found by class alone, and without one the answer is "0 0 0". The class
// pointers point into the arguments, which outlive the enumeration. An answer of "2 0 1" means the
// first class has a visible child, the second none and the third a hidden one.
std::string child_class_presence(const std::string& top_class, const std::string& a,
                                 const std::string& b, const std::string& c) {
  Enumeration e;
  HWND top = FindWindowA(top_class.c_str(), nullptr);
  if (!top) return "0 0 0";
  e.classes[0] = a.c_str();
  e.classes[1] = b.c_str();
  e.classes[2] = c.c_str();
  EnumChildWindows(top, WinEnumChildClasses, reinterpret_cast<LPARAM>(&e));
  return std::string{e.presence[0], ' ', e.presence[1], ' ', e.presence[2]};
}

namespace windows {

std::u16string name_from_ansi(std::string_view text) {
  std::u16string out;
  // A failed conversion gives an empty name rather than an error.
  if (!platform::ansi_to_utf16(text, platform::kCodePageAnsi, out)) out.clear();
  return out;
}

std::u16string name_arg(const InterpreterState& st, const CallContext& call, int k) {
  // Unicode calls take the text as it is. ANSI calls convert it with the system ANSI code page,
  // not the interpreter's.
  if (call.unicode) return std::u16string(wide_arg(st, call, k));
  return name_from_ansi(ansi_arg(st, call, k));
}

bool wait_or_cancel(InterpreterState& st, std::uint32_t ms) {
  // Messages are pumped for the whole pause before cancellation is polled. False means the run
  // should stop, and callers then return without setting a result.
  platform::wait_pumping(ms);
  CancelPoll poll(st);
  return !poll.stop(CancelPoll::kInterval);
}

HWND find_window_by_name(InterpreterState& st, std::u16string_view name, int retries) {
  // An empty name means the script's own window. An id names its handle directly if that is still
  // a window, with no retries, and id 0 gives null. Any other name is a title searched among
  // top-level windows, repeated up to `retries` more times one second apart. For example, retries
  // 2 allows three searches and about two seconds of waiting. A cancel during the waits gives
  // null.
  if (name.empty()) return reinterpret_cast<HWND>(st.owner_window);
  std::uint32_t id = 0;
  if (parse_window_id<char16_t>(name, id)) {
    HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    return id != 0 && IsWindow(w) ? w : nullptr;
  }
  for (int attempt = 0;; ++attempt) {
    Enumeration e;
    e.pattern = name;
    EnumWindows(WinEnumFuncx, reinterpret_cast<LPARAM>(&e));
    if (e.found) return e.found;
    if (attempt >= retries || !wait_or_cancel(st, kRetryWaitMs)) return nullptr;
  }
}

HWND find_child_by_name(HWND parent, std::u16string_view name) {
  // An id counts only for a live window below `parent` at any depth. A title is searched once,
  // through all descendants, without retries.
  if (!parent) return nullptr;
  std::uint32_t id = 0;
  if (parse_window_id<char16_t>(name, id)) {
    HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    return id != 0 && IsWindow(w) && IsChild(parent, w) ? w : nullptr;
  }
  Enumeration e;
  e.pattern = name;
  EnumChildWindows(parent, WinEnumDaChild, reinterpret_cast<LPARAM>(&e));
  return e.found;
}

bool is_console_window(HWND w) {
  // The buffer starts zeroed, so a failed class-name read matches none of the names. The
  // comparison ignores case.
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  for (const char* c : {"ConsoleWindowClass", "tty", "woa"}) {
    if (lstrcmpiA(name, c) == 0) return true;
  }
  return false;
}

std::u16string window_program(InterpreterState& st, HWND w) {
  // For the script's own window, or for none, the path is this process's own module file.
  // Otherwise it comes from the first module a Toolhelp snapshot of the window's process lists. A
  // failure adds the system call and its error code to the error information and returns an empty
  // path without setting an error number.
  if (w == reinterpret_cast<HWND>(st.owner_window) || w == nullptr) {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::u16string(reinterpret_cast<char16_t*>(path), n);
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
  if (snap == INVALID_HANDLE_VALUE) {
    add_error_info(st, "CreateToolhelp32Snapshot (" + std::to_string(GetLastError()) + ")");
    return u"";
  }
  MODULEENTRY32W m{};
  m.dwSize = sizeof m;
  std::u16string path;
  if (Module32FirstW(snap, &m)) {
    path.assign(reinterpret_cast<const char16_t*>(m.szExePath));
  } else {
    add_error_info(st, "Module32First (" + std::to_string(GetLastError()) + ")");
  }
  CloseHandle(snap);
  return path;
}

namespace {

// ---- foreground

void force_foreground(InterpreterState& st, HWND w) {
  // st.activation_method picks the approach, and values outside 1 to 5 do nothing.
  switch (st.activation_method) {
    case 1: {
      ShowWindow(w, SW_SHOW);
      // The window is topmost only for the SetForegroundWindow call, after which its earlier state
      // is put back, so a window that was already topmost stays topmost.
      bool topmost = (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
      if (!topmost) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetForegroundWindow(w);
      if (!topmost) SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      platform::pump_messages();
      break;
    }
    case 2:
      ShowWindow(w, SW_MINIMIZE);
      ShowWindow(w, SW_RESTORE);
      SetForegroundWindow(w);
      break;
    case 3: {
      DWORD old = 0;
      // The foreground lock timeout is set to zero around the call, and the earlier value is
      // restored afterwards.
      SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &old, 0);
      SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
      SetForegroundWindow(w);
      SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(old)), 0);
      break;
    }
    case 4:
    case 5: {
      // Nothing is done when the window is already in front. Input is attached only to a different
      // foreground thread, and detached only if attaching succeeded.
      if (GetForegroundWindow() == w) break;
      DWORD mine = GetCurrentThreadId();
      DWORD theirs = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
      bool attached = theirs && theirs != mine && AttachThreadInput(mine, theirs, TRUE);
      SetForegroundWindow(w);
      BringWindowToTop(w);
      if (attached) AttachThreadInput(mine, theirs, FALSE);
      break;
    }
    default:
      break;
  }
}

struct OwnedSearch {
  HWND owner;
  HWND found = nullptr;
};

BOOL CALLBACK find_enabled_owned(HWND w, LPARAM app) {
  // Finds the first enabled, visible window whose chain of GetParent results reaches the owner.
  // GetParent returns the owner of an owned popup, so a dialog of the disabled window is found
  // this way.
  auto& s = *reinterpret_cast<OwnedSearch*>(app);
  if (!IsWindowEnabled(w) || !IsWindowVisible(w)) return TRUE;
  for (HWND up = GetParent(w); up; up = GetParent(up)) {
    if (up == s.owner) {
      s.found = w;
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

void activate_window(InterpreterState& st, HWND w) {
  // An enabled window is brought forward and its top child focused. A minimized one is instead
  // restored by a posted command, and the function returns after the post delay without forcing.
  if (IsWindowEnabled(w)) {
    SetForegroundWindow(w);
    if (HWND top = GetTopWindow(w)) SetFocus(top);
    platform::wait_pumping(50);
    if (IsIconic(w)) {
      PostMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
      platform::wait_pumping(static_cast<std::uint32_t>(st.window_post_delay_ms));
      return;
    }
    if (st.activation_method != 0) force_foreground(st, w);
    return;
  }
  // A disabled window shows a modal window of its own: that one is brought forward.
  OwnedSearch s{w};
  // The search runs first, then the disabled owner is brought forward. Next, SetForegroundWindow
  // goes to the found window's top child, if there is one, and force_foreground to the found
  // window itself, which does nothing when activation_method is 0.
  EnumWindows(find_enabled_owned, reinterpret_cast<LPARAM>(&s));
  SetForegroundWindow(w);
  platform::wait_pumping(25);
  if (s.found) {
    if (HWND top = GetTopWindow(s.found)) SetForegroundWindow(top);
    platform::wait_pumping(50);
    force_foreground(st, s.found);
  }
}

namespace {

HWND own_window(const InterpreterState& st) { return reinterpret_cast<HWND>(st.owner_window); }

HWND find_or_raise(InterpreterState& st, CallContext& call, int k, int error, int retries) {
  HWND w = find_window_by_name(st, name_arg(st, call, k), retries);
  // The not-found error is set only when no error is recorded yet, so an error recorded during the
  // lookup is kept.
  if (!w && st.error == 0) set_error(st, error);
  return w;
}

HWND find_retrying(InterpreterState& st, CallContext& call, int k, int error) {
  // Uses the configured number of lookup retries.
  return find_or_raise(st, call, k, error, st.window_lookup_retries);
}

void post_and_wait(InterpreterState& st, HWND w, WPARAM command) {
  // The command is posted, not sent, and the configured delay gives the target time to act on it.
  PostMessageW(w, WM_SYSCOMMAND, command, 0);
  platform::wait_pumping(static_cast<std::uint32_t>(st.window_post_delay_ms));
}

bool return_wide(InterpreterState& st, CallContext& call, std::u16string_view text) {
  // Stores the text on the string heap. Returns false if that fails, leaving the result unset.
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return false;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
  return true;
}

// A text result in the call's form.
bool return_title(InterpreterState& st, CallContext& call, std::u16string_view text) {
  // Non-Unicode calls get the text in the system ANSI code page.
  if (call.unicode) return return_in_form(st, call, text);
  std::string ansi;
  platform::utf16_to_ansi(text, platform::kCodePageAnsi, ansi);
  return return_in_form(st, call, std::string_view(ansi));
}

bool return_ascii(InterpreterState& st, CallContext& call, const std::string& text) {
  // For Unicode calls each byte becomes one unit.
  if (call.unicode) return return_in_form(st, call, std::u16string(text.begin(), text.end()));
  return return_in_form(st, call, std::string_view(text));
}

// ---- finding and waiting

void win_exist(InterpreterState& st, CallContext& call) {
  // No retries and no error: a missing window simply gives 0.
  return_int(call, find_window_by_name(st, name_arg(st, call, 1), 0) ? 1 : 0);
}

void win_exist_child(InterpreterState& st, CallContext& call) {
  // Only the parent lookup retries. If an error was recorded during it, no result is set.
  HWND parent = find_window_by_name(st, name_arg(st, call, 1), st.window_lookup_retries);
  if (st.error) return;
  return_int(call, parent && find_child_by_name(parent, name_arg(st, call, 2)) ? 1 : 0);
}

std::int32_t wait_limit(std::int32_t seconds) {
  // -1 means no limit and is kept. Smaller values become 0 and larger ones a day, so -5 gives 0
  // and 100000 gives 86400.
  if (seconds > kMaxWaitSeconds) return kMaxWaitSeconds;
  if (seconds < -1) return 0;
  return seconds;
}

template <class Lookup>
void wait_for(InterpreterState& st, CallContext& call, std::int32_t seconds, Lookup lookup) {
  std::int32_t limit = wait_limit(seconds);
  // A limit of n allows n * 4 looks 250 ms apart: 2 seconds means 8 looks and 1.75 s of waiting,
  // and 0 means one look. A hit waits the configured delay and returns 1. A cancel returns with no
  // result, and running out returns 0.
  for (std::int64_t attempt = 0;; ++attempt) {
    if (lookup()) {
      platform::wait_pumping(static_cast<std::uint32_t>(st.window_wait_delay_ms));
      return_int(call, 1);
      return;
    }
    platform::pump_messages();
    if (limit != -1 && attempt + 1 >= static_cast<std::int64_t>(limit) * 4) break;
    if (!wait_or_cancel(st, kWaitStepMs)) return;
  }
  return_int(call, 0);
}

void win_wait_exist(InterpreterState& st, CallContext& call) {
  std::u16string name = name_arg(st, call, 1);
  // An empty name is the script's own window, which is taken as present at once.
  if (name.empty()) return return_int(call, 1);
  wait_for(st, call, call.args[2].integer,
           [&] { return find_window_by_name(st, name, 0) != nullptr; });
}

void win_wait_child(InterpreterState& st, CallContext& call) {
  std::u16string parent = name_arg(st, call, 1), child = name_arg(st, call, 2);
  // Both windows are looked up again at each pass, so a parent that appears later still counts.
  wait_for(st, call, call.args[3].integer, [&] {
    HWND p = find_window_by_name(st, parent, 0);
    return p && find_child_by_name(p, child);
  });
}

void win_wait_close(InterpreterState& st, CallContext& call) {
  std::u16string name = name_arg(st, call, 1);
  // Without a second argument the wait has no limit.
  std::int32_t limit = wait_limit(call.argc >= 2 ? call.args[2].integer : -1);
  if (!wait_or_cancel(st, kWaitCloseFirstMs)) return;
  // The result is 1 whenever the window was found at some look, whether or not it closed before
  // the limit. It is 0 when the window was never seen after the first pause.
  bool seen = false;
  for (std::int64_t attempt = 0;; ++attempt) {
    platform::pump_messages();
    bool exists = find_window_by_name(st, name, 0) != nullptr;
    seen = seen || exists;
    if (!exists) break;
    if (limit != -1 && attempt + 1 >= static_cast<std::int64_t>(limit) * 4) break;
    if (!wait_or_cancel(st, kWaitStepMs)) return;
  }
  if (seen) platform::wait_pumping(static_cast<std::uint32_t>(st.window_wait_delay_ms));
  return_int(call, seen ? 1 : 0);
}

void win_wait_ready(InterpreterState& st, CallContext& call) {
  HWND w = find_or_raise(st, call, 1, kErrNotFoundIntControl, 0);
  if (!w) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return return_int(call, 0);
  // Waits up to the argument's milliseconds for the window's process to go idle. A timeout, a
  // failed wait or a process that can't be opened gives 0.
  DWORD r = WaitForInputIdle(process, static_cast<DWORD>(call.args[2].integer));
  CloseHandle(process);
  return_int(call, r == 0 ? 1 : 0);
}

// ---- activating, showing, hiding

void win_activate(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrActivate);
  if (!w) return;
  activate_window(st, w);
  return_int(call, 1);
}

void win_activ_child(InterpreterState& st, CallContext& call) {
  HWND parent = find_retrying(st, call, 1, kErrActivate);
  if (!parent) return;
  HWND child = find_child_by_name(parent, name_arg(st, call, 2));
  if (!child) return set_error(st, kErrActivateChild);
  // A disabled child gives 0 before anything is activated.
  if (!IsWindowEnabled(child)) return return_int(call, 0);
  activate_window(st, parent);
  // The child is told it is active, its parent is sent WM_MDIRESTORE for it, and the activation
  // message is sent again.
  SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
  SendMessageW(GetParent(child), WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
  SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
  return_int(call, 1);
}

void win_close(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrClose);
  if (!w) return;
  // The script's own window is never closed, yet the call still returns 1.
  if (w != own_window(st)) post_and_wait(st, w, SC_CLOSE);
  return_int(call, 1);
}

void win_iconize(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrIconize);
  if (!w) return;
  if (!IsIconic(w)) {
    // The script's own window is minimized directly, without activation. Other windows get a
    // posted command and the post delay.
    if (w == own_window(st)) {
      ShowWindow(w, SW_SHOWMINNOACTIVE);
    } else {
      post_and_wait(st, w, SC_MINIMIZE);
    }
  }
  return_int(call, 1);
}

void win_zoom(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrZoom);
  if (!w) return;
  if (!IsZoomed(w)) {
    // As in win_iconize, the script's own window is changed directly and the others by a posted
    // command.
    if (w == own_window(st)) {
      ShowWindow(w, SW_SHOWMAXIMIZED);
    } else {
      post_and_wait(st, w, SC_MAXIMIZE);
    }
  }
  return_int(call, 1);
}

void show_window(InterpreterState& st, HWND w) {
  // A hidden window is simply shown. A visible one is restored: directly and without activation
  // for the script's own window, by a posted command for any other.
  if (!IsWindowVisible(w)) {
    ShowWindow(w, SW_SHOW);
  } else if (w == own_window(st)) {
    ShowWindow(w, SW_SHOWNOACTIVATE);
  } else {
    post_and_wait(st, w, SC_RESTORE);
  }
}

void win_show(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrShow);
  if (!w) return;
  show_window(st, w);
  return_int(call, 1);
}

void win_hide(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrHide);
  if (!w) return;
  ShowWindow(w, SW_HIDE);
  return_int(call, 1);
}

void win_close_not(InterpreterState& st, CallContext& call) {
  Enumeration e;
  e.own = own_window(st);
  // Each argument names a window to keep.
  for (int k = 1; k <= call.argc; ++k) e.keep.push_back(name_arg(st, call, k));
  EnumWindows(WinEnumClose, reinterpret_cast<LPARAM>(&e));
  // One pause covers all the posted close requests, and it is skipped when nothing was closed.
  if (e.closed) platform::wait_pumping(static_cast<std::uint32_t>(st.window_post_delay_ms));
  return_int(call, 1);
}

// ---- places and positions

ScreenFacts screen_facts(const InterpreterState& st) {
  ScreenFacts s;
  // Sizes of the primary screen. The facts also record whether several monitors exist, and hold
  // the configured default bottom for place_window.
  s.width = GetSystemMetrics(SM_CXSCREEN);
  s.height = GetSystemMetrics(SM_CYSCREEN);
  s.min_width = GetSystemMetrics(SM_CXMIN);
  s.min_height = GetSystemMetrics(SM_CYMIN);
  s.several_monitors = GetSystemMetrics(SM_CMONITORS) > 1;
  s.default_bottom = st.default_window_bottom;
  return s;
}

Rect rect_of(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

void restore_for_moving(InterpreterState& st, HWND w) {
  // Only a minimized, maximized or hidden window is changed. A window still minimized or maximized
  // after being shown is restored, and four pump passes let those changes settle before the
  // rectangle is read.
  if (IsIconic(w) || IsZoomed(w) || !IsWindowVisible(w)) {
    show_window(st, w);
    if (IsIconic(w) || IsZoomed(w)) ShowWindow(w, SW_RESTORE);
    for (int i = 0; i < 4; ++i) platform::pump_messages();
  }
}

void win_place(InterpreterState& st, CallContext& call) {
  // The window name is argument 5, after the four numbers that place_window turns into the new
  // rectangle, using the screen facts and the current rectangle.
  HWND w = find_retrying(st, call, 5, kErrPlace);
  if (!w) return;
  restore_for_moving(st, w);
  RECT now{};
  GetWindowRect(w, &now);
  Rect r = place_window(screen_facts(st), rect_of(now), call.args[1].integer,
                        call.args[2].integer, call.args[3].integer, call.args[4].integer);
  SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return_int(call, 1);
}

bool parent_and_child(InterpreterState& st, CallContext& call, int k, int parent_error,
                      int child_error, HWND& parent, HWND& child) {
  // Neither lookup retries, and the child's name follows the parent's, at k + 1.
  parent = find_window_by_name(st, name_arg(st, call, k), 0);
  if (!parent) {
    set_error(st, parent_error);
    return false;
  }
  child = find_child_by_name(parent, name_arg(st, call, k + 1));
  if (!child) {
    set_error(st, child_error);
    return false;
  }
  return true;
}

void win_place_child(InterpreterState& st, CallContext& call) {
  HWND parent, child;
  if (!parent_and_child(st, call, 5, kErrPlaceChildParent, kErrPlaceChildChild, parent, child))
    return;
  RECT client{}, now{};
  GetClientRect(parent, &client);
  GetWindowRect(child, &now);
  // Coordinates are thousandths of the parent's client area. Arguments 3 and 4 are the right and
  // bottom edges, so the width and height are those edges minus left and top. kNoResize keeps the
  // child's current size instead.
  std::int32_t left = from_thousandths(call.args[1].integer, client.right);
  std::int32_t top = from_thousandths(call.args[2].integer, client.bottom);
  std::int32_t width = call.args[3].integer == kNoResize
                           ? now.right - now.left
                           : from_thousandths(call.args[3].integer, client.right) - left;
  std::int32_t height = call.args[4].integer == kNoResize
                            ? now.bottom - now.top
                            : from_thousandths(call.args[4].integer, client.bottom) - top;
  MoveWindow(child, left, top, width, height, TRUE);
  return_int(call, 1);
}

void win_position(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrPosition);
  if (!w) return;
  RECT r{};
  GetWindowRect(w, &r);
  ScreenFacts s = screen_facts(st);
  // The window's screen rectangle is scaled against the primary screen's size.
  Rect v{to_thousandths(r.left, s.width), to_thousandths(r.top, s.height),
         to_thousandths(r.right, s.width), to_thousandths(r.bottom, s.height)};
  return_ascii(st, call, position_text(v));
}

void win_position_child(InterpreterState& st, CallContext& call) {
  HWND parent, child;
  if (!parent_and_child(st, call, 1, kErrPositionChildParent, kErrPositionChildChild, parent,
                        child))
    return;
  RECT client{}, r{};
  GetClientRect(parent, &client);
  GetWindowRect(child, &r);
  // The child's screen rectangle is mapped, as two points, into the parent's client coordinates
  // before it is scaled to the client size.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  Rect v{to_thousandths(r.left, client.right), to_thousandths(r.top, client.bottom),
         to_thousandths(r.right, client.right), to_thousandths(r.bottom, client.bottom)};
  return_ascii(st, call, position_text(v));
}

std::string placement_text(const ScreenFacts& s, int type, const WINDOWPLACEMENT& p) {
  // The minimized kind gives two numbers from the minimized position and the zoomed kind two from
  // the maximized position. The normal kind gives four from the restored rectangle, all scaled to
  // the screen.
  auto x = [&](LONG v) { return std::to_string(to_thousandths(v, s.width)); };
  auto y = [&](LONG v) { return std::to_string(to_thousandths(v, s.height)); };
  if (type == kIcon) return x(p.ptMinPosition.x) + " " + y(p.ptMinPosition.y);
  if (type == kZoomed) return x(p.ptMaxPosition.x) + " " + y(p.ptMaxPosition.y);
  const RECT& r = p.rcNormalPosition;
  return x(r.left) + " " + y(r.top) + " " + x(r.right) + " " + y(r.bottom);
}

bool read_placement(InterpreterState& st, CallContext& call, HWND& w, int& type,
                    WINDOWPLACEMENT& p) {
  // The kind is checked before the window is looked up, and 50 pump passes run before the
  // placement is read.
  type = call.args[1].integer;
  if (type != kIcon && type != kNormal && type != kZoomed) {
    set_error(st, kErrPlaceType);
    return false;
  }
  w = find_retrying(st, call, 2, kErrPlaceGet);
  if (!w) return false;
  for (int i = 0; i < 50; ++i) platform::pump_messages();
  p = WINDOWPLACEMENT{};
  p.length = sizeof p;
  if (!GetWindowPlacement(w, &p)) {
    set_error(st, kErrPlaceFailed);
    return false;
  }
  return true;
}

void win_place_get(InterpreterState& st, CallContext& call) {
  HWND w;
  int type;
  WINDOWPLACEMENT p;
  if (!read_placement(st, call, w, type, p)) return;
  return_ascii(st, call, placement_text(screen_facts(st), type, p));
}

bool read_coordinates(std::u16string_view text, std::vector<std::int32_t>& out) {
  // Reads space-separated integers, each with an optional sign; tabs and other characters fail.
  // "-250 100" gives -250 and 100, and a lone "-" fails. Digits stop being taken once the value
  // reaches 1000000000, so "12345678901" fails at its eleventh digit.
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == u' ') ++i;
    if (i == text.size()) break;
    bool negative = text[i] == u'-';
    if (negative || text[i] == u'+') ++i;
    std::int64_t v = 0;
    std::size_t start = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 1000000000)
      v = v * 10 + (text[i++] - u'0');
    if (i == start || (i < text.size() && text[i] != u' ')) return false;
    out.push_back(static_cast<std::int32_t>(negative ? -v : v));
  }
  return true;
}

void win_place_set(InterpreterState& st, CallContext& call) {
  HWND w;
  int type;
  WINDOWPLACEMENT p;
  if (!read_placement(st, call, w, type, p)) return;
  std::vector<std::int32_t> c;
  // Normal placements need four coordinates, the other kinds two.
  std::size_t want = type == kNormal ? 4 : 2;
  if (!read_coordinates(name_arg(st, call, 3), c) || c.size() != want) {
    return set_error(st, kErrPlaceCount);
  }
  ScreenFacts s = screen_facts(st);
  // The placement as it was before the change is kept and becomes the call's result.
  std::string before = placement_text(s, type, p);
  auto x = [&](std::int32_t v) { return from_thousandths(v, s.width); };
  auto y = [&](std::int32_t v) { return from_thousandths(v, s.height); };
  if (type == kIcon) {
    p.ptMinPosition = POINT{x(c[0]), y(c[1])};
    // This flag makes the system use the new minimized position. A maximized position is set
    // without a flag.
    p.flags |= WPF_SETMINPOSITION;
  } else if (type == kZoomed) {
    p.ptMaxPosition = POINT{x(c[0]), y(c[1])};
  } else {
    p.rcNormalPosition = RECT{x(c[0]), y(c[1]), x(c[2]), y(c[3])};
  }
  if (!SetWindowPlacement(w, &p)) return set_error(st, kErrPlaceFailed);
  return_ascii(st, call, before);
}

// ---- what a window is

void win_state(InterpreterState& st, CallContext& call) {
  // Returns 0 when no window is found, kHidden when it isn't visible, and otherwise kIcon, kZoomed
  // or kNormal. An error recorded during the lookup leaves no result.
  HWND w = find_window_by_name(st, name_arg(st, call, 1), st.window_lookup_retries);
  if (st.error) return;
  if (!w) return return_int(call, 0);
  if (!IsWindowVisible(w)) return return_int(call, kHidden);
  return_int(call, IsIconic(w) ? kIcon : IsZoomed(w) ? kZoomed : kNormal);
}

void win_title(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrTitle);
  if (!w) return;
  // Argument 2 is the new title, and a longer one is cut to kTitleLimit units.
  std::u16string title = name_arg(st, call, 2).substr(0, kTitleLimit);
  SetWindowTextW(w, reinterpret_cast<const wchar_t*>(title.c_str()));
  return_int(call, 1);
}

void win_get_active(InterpreterState& st, CallContext& call) {
  // The title of the foreground window, or empty text when there is none.
  HWND w = GetForegroundWindow();
  return_title(st, call, w ? window_title(w) : u"");
}

void win_name(InterpreterState& st, CallContext& call) {
  HWND w = own_window(st);
  return_title(st, call, w ? window_title(w) : u"");
}

void win_exe_name(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrExeName);
  if (!w) return;
  // The path comes from window_program and is empty after a snapshot failure.
  return_title(st, call, window_program(st, w));
}

void win_id_get(InterpreterState& st, CallContext& call) {
  HWND w = find_retrying(st, call, 1, kErrIdGet);
  if (!w) return;
  return_title(st, call, id_of(w));
}

void win_is_dos(InterpreterState& st, CallContext& call) {
  HWND w = find_or_raise(st, call, 1, kErrIsDos, 0);
  if (!w) return;
  return_int(call, is_console_window(w) ? 1 : 0);
}

void win_is_runtime_app(InterpreterState& st, CallContext& call) {
  HWND w = find_or_raise(st, call, 1, kErrActivate, 0);
  if (!w) return;
  using IsImmersive = BOOL(WINAPI*)(HANDLE);
  // IsImmersiveProcess is looked up at run time. If user32 lacks it, or the process can't be
  // opened, the result is 0.
  auto immersive = reinterpret_cast<IsImmersive>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "IsImmersiveProcess")));
  int result = 0;
  if (immersive) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      result = immersive(h) ? 1 : 0;
      CloseHandle(h);
    }
  }
  return_int(call, result);
}

void window_on_top(InterpreterState& st, CallContext& call) {
  HWND w = find_or_raise(st, call, 1, kErrNotFoundIntControl, 0);
  if (!w) return;
  // -1 asks whether the window is topmost, 1 makes it topmost and 0 removes that, without moving,
  // sizing or activating it. Setting returns 1 on success, and any other value gives 0.
  switch (call.args[2].integer) {
    case -1:
      return return_int(call, (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
    case 1:
      return return_int(call, SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0,
                                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
                                  ? 1 : 0);
    case 0:
      return return_int(call, SetWindowPos(w, HWND_NOTOPMOST, 0, 0, 0, 0,
                                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
                                  ? 1 : 0);
    default:
      return return_int(call, 0);
  }
}

// ---- lists

void finish_list(InterpreterState& st, CallContext& call, Enumeration& e) {
  // Pairs end with "|" after every part; the last separator goes.
  if (e.with_ids && !e.list.empty()) e.list.pop_back();
  return_wide(st, call, e.list);
}

void win_itemize(InterpreterState& st, CallContext& call) {
  // With the defaults, every listable top-level window is listed, hidden ones included, as titles
  // separated by tabs.
  Enumeration e;
  EnumWindows(WinEnumItem, reinterpret_cast<LPARAM>(&e));
  finish_list(st, call, e);
}

void win_item_child(InterpreterState& st, CallContext& call) {
  // Lists each listable descendant of the parent, with no retries on the parent lookup.
  HWND parent = find_window_by_name(st, name_arg(st, call, 1), 0);
  if (!parent) return set_error(st, kErrItemChild);
  Enumeration e;
  EnumChildWindows(parent, WinEnumItem, reinterpret_cast<LPARAM>(&e));
  finish_list(st, call, e);
}

void win_item_name_id(InterpreterState& st, CallContext& call) {
  Enumeration e;
  // with_ids lets finish_list drop the final bar of the title and id pairs.
  e.with_ids = true;
  EnumWindows(WinEnumItemAndId, reinterpret_cast<LPARAM>(&e));
  finish_list(st, call, e);
}

void win_itemize_ex(InterpreterState& st, CallContext& call) {
  // Both switches must be 0 or 1. An optional fourth argument picks the form, and values outside 0
  // to 2 fall back to titles. The pattern stays in a local string because e.pattern only views it.
  std::int32_t multiple = call.args[2].integer, hidden = call.args[3].integer;
  if (multiple != 0 && multiple != 1) return set_error(st, kErrItemizeMultiple);
  if (hidden != 0 && hidden != 1) return set_error(st, kErrItemizeHidden);
  std::u16string pattern = name_arg(st, call, 1);
  Enumeration e;
  e.pattern = pattern;
  e.include_hidden = hidden == 1;
  e.first_only = multiple == 0;
  e.type = call.argc >= 4 ? call.args[4].integer : 0;
  if (e.type < 0 || e.type > 2) e.type = 0;
  e.with_ids = e.type == 2;
  EnumWindows(WinEnumItem, reinterpret_cast<LPARAM>(&e));
  finish_list(st, call, e);
}

void win_item_proc_id(InterpreterState& st, CallContext& call) {
  std::int32_t pid = call.args[1].integer, flags = call.args[2].integer,
               type = call.args[3].integer;
  // Process ids 0 and 1 are refused, flags must fit in four bits, and the type must be 0 to 2.
  if (pid == 0 || pid == 1) return set_error(st, kErrProcId);
  if (flags < 0 || flags > 15) return set_error(st, kErrProcFlags);
  if (type < 0 || type > 2) return set_error(st, kErrProcType);
  Enumeration e;
  e.process = static_cast<DWORD>(pid);
  e.flags = flags;
  e.type = type;
  e.with_ids = type == 2;
  EnumWindows(WinEnumFromProcId, reinterpret_cast<LPARAM>(&e));
  finish_list(st, call, e);
}

// ---- messages

template <class Unit>
bool window_of(std::basic_string_view<Unit> text, HWND& w) {
  // Window id notation is tried first. Otherwise up to 10 units of decimal digits, with an
  // optional leading '-', are read as the raw handle value, so "-1" and "65535" are accepted. The
  // length cap keeps the value within 64 bits.
  std::uint32_t id = 0;
  if (parse_window_id<Unit>(text, id)) {
    w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    return true;
  }
  if (text.empty() || text.size() > 10) return false;
  std::int64_t v = 0;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  w = reinterpret_cast<HWND>(static_cast<std::intptr_t>(v));
  return true;
}

template <class Unit>
void send_message(InterpreterState& st, CallContext& call, std::basic_string_view<Unit> window,
                  std::basic_string_view<Unit> text) {
  HWND w = nullptr;
  if (!window_of<Unit>(window, w)) return set_error(st, kErrSendMessage);
  std::intptr_t raw = reinterpret_cast<std::intptr_t>(w);
  // -1 or 65535 sends the message to all top-level windows. Otherwise the handle must be a live
  // window, or the result is 0.
  bool broadcast = raw == -1 || raw == 65535;
  if (broadcast) w = HWND_BROADCAST;
  if (!broadcast && !IsWindow(w)) return return_int(call, 0);
  // The text travels in a movable block whose address is the message's lparam.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * sizeof(Unit));
  // Zero-filling and the extra unit leave the copied text terminated. A failed allocation gives 0.
  if (!block) return return_int(call, 0);
  auto* p = static_cast<Unit*>(GlobalLock(block));
  std::copy(text.begin(), text.end(), p);
  // Only the low 16 bits of argument 3 become wparam, and argument 2 is the message number. The
  // send is synchronous, so the block is freed only after the receiver returns. The result is cut
  // to 32 bits.
  WPARAM wp = static_cast<WPARAM>(call.args[3].integer & 0xFFFF);
  UINT msg = static_cast<UINT>(call.args[2].integer);
  LRESULT r = sizeof(Unit) == 1 ? SendMessageA(w, msg, wp, reinterpret_cast<LPARAM>(p))
                                : SendMessageW(w, msg, wp, reinterpret_cast<LPARAM>(p));
  GlobalUnlock(block);
  GlobalFree(block);
  return_int(call, static_cast<std::int32_t>(r));
}

void send_message_a(InterpreterState& st, CallContext& call) {
  // Argument 1 is the window and argument 4 the text: code-page text here, UTF-16 in
  // send_message_w.
  send_message<char>(st, call, heap_text(st, call.args[1].text), heap_text(st, call.args[4].text));
}

void send_message_w(InterpreterState& st, CallContext& call) {
  send_message<char16_t>(st, call, heap_wtext(st, call.args[1].wtext),
                         heap_wtext(st, call.args[4].wtext));
}

// A fixed value, whatever the window state.
void win_config(InterpreterState&, CallContext& call) { return_int(call, 45); }

void msg_text_get(InterpreterState& st, CallContext& call) {
  // An id names the box directly if it is still a window. Any other name is the title of a
  // top-level window of class "#32770". The first direct child, in z-order, whose style equals one
  // of two fixed values gives up to 0x8000 units of text. No box, or no such child, gives empty
  // text.
  std::u16string name = name_arg(st, call, 1);
  std::uint32_t id = 0;
  HWND box = nullptr;
  if (parse_window_id<char16_t>(name, id)) {
    box = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
    if (!IsWindow(box)) box = nullptr;
  } else {
    box = FindWindowW(L"#32770", reinterpret_cast<const wchar_t*>(name.c_str()));
  }
  std::u16string text;
  for (HWND c = box ? GetWindow(box, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG style = GetWindowLongW(c, GWL_STYLE);
    if (style == 0x50020080 || style == 0x50022080) {
      text = window_title(c, 0x8000);
      break;
    }
  }
  return_title(st, call, text);
}

}  // namespace
}  // namespace windows

using namespace windows;

// "winactivchild" and "winactivechild" are two names for one function, and the empty row ends the
// table.
extern const BuiltinRow kWindowBuiltins[] = {
    {"msgtextget", msg_text_get},
    {"sendmessagea", send_message_a},
    {"sendmessagew", send_message_w},
    {"winactivate", win_activate},
    {"winactivchild", win_activ_child},
    {"winactivechild", win_activ_child},
    {"winclose", win_close},
    {"winclosenot", win_close_not},
    {"winconfig", win_config},
    {"windowontop", window_on_top},
    {"winexename", win_exe_name},
    {"winexist", win_exist},
    {"winexistchild", win_exist_child},
    {"wingetactive", win_get_active},
    {"winhide", win_hide},
    {"winiconize", win_iconize},
    {"winidget", win_id_get},
    {"winisdos", win_is_dos},
    {"winisruntimeapp", win_is_runtime_app},
    {"winitemchild", win_item_child},
    {"winitemize", win_itemize},
    {"winitemizeex", win_itemize_ex},
    {"winitemnameid", win_item_name_id},
    {"winitemprocid", win_item_proc_id},
    {"winname", win_name},
    {"winplace", win_place},
    {"winplacechild", win_place_child},
    {"winplaceget", win_place_get},
    {"winplaceset", win_place_set},
    {"winposition", win_position},
    {"winpositionchild", win_position_child},
    {"winshow", win_show},
    {"winstate", win_state},
    {"wintitle", win_title},
    {"winwaitchild", win_wait_child},
    {"winwaitclose", win_wait_close},
    {"winwaitexist", win_wait_exist},
    {"winwaitready", win_wait_ready},
    {"winzoom", win_zoom},
    {"", nullptr},
};

}  // namespace tav

#endif  // _WIN32
