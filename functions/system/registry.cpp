// The registry functions on Windows: keys opened, created, closed and deleted, values queried
// and set in their several types, remote registries, hives, and the default view setting.
// Scripts hold key numbers from the interpreter's key table, never the system's handles.
#ifdef _WIN32

#include <windows.h>

#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/values/date_time_text.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/system/registry_texts.h"

namespace tav {
namespace {

using namespace registry;

// Implements the script-facing registry builtins listed in kRegistryBuiltins, each taking its
// arguments from a CallContext and leaving a result or an error in the InterpreterState. Most
// calls go the same way: target_of turns the key number, the name argument and the view into a
// Target, open_for_call opens the subkey for that call alone inside a CallKey, and the query or
// set works on that handle. Keys that outlive a call are stored in st.registry_keys by keep_key,
// and only the number goes back to the script. The default view is kept in st.registry_view and
// set up lazily by view_setting. Failures raise one of the error numbers below, often after
// record_system_failure has kept the system's code.
constexpr int kErrOpenKeyFailed = 1158;
constexpr int kErrCreateKeyFailed = 1159;
constexpr int kErrDeleteKeyFailed = 1229;
constexpr int kErrCloseKeyFailed = 1231;
constexpr int kErrSetValueFailed = 1232;
constexpr int kErrQueryValueFailed = 1233;
constexpr int kErrOpenSubkey = 1451;
constexpr int kErrOpenOrCreateSubkey = 1452;
constexpr int kErrNotBinary = 1454;
constexpr int kErrNotDword = 1456;
constexpr int kErrBadBinary = 1457;
constexpr int kErrBadDword = 1459;
constexpr int kErrNotExpandSz = 1483;
constexpr int kErrNotMultiSz = 1484;
constexpr int kErrBadDelimiter = 1487;
constexpr int kErrValueIsExpandSz = 1488;
constexpr int kErrValueIsMultiSz = 1489;
constexpr int kErrNotConvertible = 1490;
constexpr int kErrQueryExType = 1492;
constexpr int kErrSetExType = 1493;
constexpr int kErrEntryType = 1494;
constexpr int kErrValueIsBinary = 1453;
constexpr int kErrNoRemoteService = 1502;
constexpr int kErrBadComputer = 1503;
constexpr int kErrConnectHandle = 1504;
constexpr int kErrConnectFailed = 1505;
constexpr int kErrHivePrivilege = 1524;
constexpr int kErrHiveHandle = 1525;
constexpr int kErrHiveDenied = 1526;
constexpr int kErrHiveInUse = 1527;
constexpr int kErrUnloadSubkey = 1528;
constexpr int kErrHiveFailed = 1529;
constexpr int kErrHiveNotHive = 1531;
constexpr int kErrHiveBadKey = 1532;
constexpr int kErrUnloadBadKey = 1533;
constexpr int kErrHiveNotFound = 1523;
constexpr int kErrBlankSubkey = 1566;
constexpr int kErrOpenExMode = 1621;
constexpr int kErrNotSzOrExpand = 1645;
constexpr int kErrNotQword = 1741;
constexpr int kErrValueIsQword = 1742;
constexpr int kErrBadQword = 1743;
constexpr int kErrLastWriteTime = 1762;

// Key numbers from INT32_MIN through INT32_MIN + 6, seven in all, stand for the predefined root
// keys and are never looked up in the key table.
constexpr std::int32_t kFirstPredefined = INT32_MIN;  // HKEY_CLASSES_ROOT
constexpr std::int32_t kLastPredefined = INT32_MIN + 6;

// ---------------------------------------------------------------------------------------------
// Keys and views

struct Key {
  // Either a predefined root or a handle held in the key table; never owned by the struct, so
  // copying it does not duplicate a close.
  HKEY handle = nullptr;
  // 0 for a local key, 1 or 2 when reg_connect was given REMOTEOS32 or REMOTEOS64; passed on to
  // view_access so remote keys get that view rule.
  int remote_kind = 0;
};

// A key opened for one call and closed when the call ends; the starting key itself is not.
struct CallKey {
  HKEY handle = nullptr;
  // Set only when open_for_call really opened a handle; a borrowed starting key stays false, so
  // the destructor never closes a key it does not own.
  bool owned = false;
  CallKey() = default;
  // Copying is forbidden because two copies would close the same handle twice.
  CallKey(const CallKey&) = delete;
  CallKey& operator=(const CallKey&) = delete;
  ~CallKey() {
    if (owned) RegCloseKey(handle);
  }
};

// Sign-extends the 32-bit number to pointer width, so INT32_MIN gives the same pointer value the
// system uses for its predefined root on both 32- and 64-bit builds.
HKEY predefined(std::int32_t number) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(number));
}

bool is_predefined(std::int32_t number) {
  return number >= kFirstPredefined && number <= kLastPredefined;
}

// Relies on wchar_t being 16 bits on Windows, so the char16_t buffer can be handed to the W
// functions as it is.
const wchar_t* w(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Arguments are numbered from 1; one past argc reads as an empty string, so an omitted optional
// text argument behaves like "".
std::u16string wide_arg(InterpreterState& st, CallContext& call, int k) {
  if (k > call.argc) return {};
  return std::u16string(heap_wtext(st, call.args[k].wtext));
}

// An omitted integer argument reads as 0, which for views and flags means the defaults.
std::int32_t int_arg(CallContext& call, int k) { return k <= call.argc ? call.args[k].integer : 0; }

// True for a native 64-bit build, and for a 32-bit build running under WOW64; false only for a
// 32-bit process on a 32-bit system.
bool local_system_64() {
#ifdef _WIN64
  return true;
#else
  BOOL wow = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow) && wow;
#endif
}

// A negative value means not yet chosen: on first use it becomes 2 on a 64-bit system and 0
// otherwise, and it is returned by reference so reg_open_flags can change it.
int& view_setting(InterpreterState& st) {
  if (st.registry_view < 0) st.registry_view = local_system_64() ? 2 : 0;
  return st.registry_view;
}

// The key behind a script's number: a predefined key, or one of the table. Anything else is
// refused with the call's own failure error before it could reach the system.
bool key_arg(InterpreterState& st, CallContext& call, int k, Key& key, int error) {
  // Predefined numbers are tested first; they never enter the table, so they need no lookup and
  // carry remote_kind 0.
  std::int32_t number = int_arg(call, k);
  if (is_predefined(number)) {
    key.handle = predefined(number);
    key.remote_kind = 0;
    return true;
  }
  std::uintptr_t handle = 0;
  // find fills both the stored handle and its remote kind; a number that was closed or never
  // handed out is not found.
  if (st.registry_keys.find(number, handle, key.remote_kind)) {
    key.handle = reinterpret_cast<HKEY>(handle);
    return true;
  }
  set_error(st, error);
  add_error_info(st, "Not an open registry key: " + std::to_string(number));
  return false;
}

// The view bits of a call on `subkey` below `key`; raises 1822 or 1458.
bool view_bits(InterpreterState& st, const Key& key, int view, const std::u16string& subkey,
               REGSAM& bits) {
  std::uint32_t access = 0;
  bool chosen = false;
  // view_access combines the call's own view with the default view, the key's remote kind and the
  // local system width; chosen reports whether an explicit view was selected.
  int e = view_access(view, view_setting(st), key.remote_kind, local_system_64(), access, chosen);
  // With a chosen view, a subkey path that itself names the WOW node is refused, because the view
  // bits and the path would both redirect.
  if (!e && chosen && names_wow_node(subkey)) e = kErrWowNode;
  if (e) {
    set_error(st, e);
    return false;
  }
  bits = access;
  return true;
}

// Opens (or creates) `subkey` below `key` for one call; an empty subkey is the key itself.
LONG open_for_call(const Key& key, const std::u16string& subkey, REGSAM access, bool create,
                   CallKey& out) {
  // An empty subkey borrows the starting key; owned stays false, so the caller's handle survives
  // the CallKey's destructor.
  if (subkey.empty()) {
    out.handle = key.handle;
    return ERROR_SUCCESS;
  }
  LONG rc = create ? RegCreateKeyExW(key.handle, w(subkey), 0, nullptr, 0, access, nullptr,
                                     &out.handle, nullptr)
                   : RegOpenKeyExW(key.handle, w(subkey), 0, access, &out.handle);
  // Ownership follows success alone, so a failed open leaves nothing to close.
  out.owned = rc == ERROR_SUCCESS;
  return rc;
}

// A call's starting key, the subkey and value of its name argument, and the view bits.
struct Target {
  Key key;
  ValueName name;
  REGSAM bits = 0;
};

// Resolves argument 1 as the key and argument 2 as the name; with_value splits the name into
// subkey and value, otherwise the whole text is the subkey. handle_error is raised only when the
// key number is not known.
bool target_of(InterpreterState& st, CallContext& call, int view, bool with_value, Target& t,
               int handle_error) {
  if (!key_arg(st, call, 1, t.key, handle_error)) return false;
  std::u16string text = wide_arg(st, call, 2);
  int e = with_value ? split_value_name(text, t.name) : check_subkey(text);
  // Assigned even when check_subkey fails, because the caller bails out on the error and never
  // uses it.
  if (!with_value) t.name.subkey = text;
  if (e) {
    set_error(st, e);
    return false;
  }
  return view_bits(st, t.key, view, t.name.subkey, t.bits);
}

// Returns the new key number, or 0 when the table is full; in that case the handle is closed here
// so it cannot leak, and callers return nothing.
std::int32_t keep_key(InterpreterState& st, HKEY handle, int remote_kind, int error) {
  std::int32_t number =
      st.registry_keys.add(reinterpret_cast<std::uintptr_t>(handle), remote_kind);
  if (!number) {
    RegCloseKey(handle);
    set_error(st, error);
    add_error_info(st, "Too many open registry keys");
  }
  return number;
}

// A failed heap store returns false and leaves the call's result as it was.
bool return_wide(InterpreterState& st, CallContext& call, std::u16string_view text) {
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return false;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opening, creating, closing, connecting, deleting

void open_with(InterpreterState& st, CallContext& call, REGSAM mode, int view, bool create) {
  // The error raised for a bad key number and for a system failure is the same one, chosen by
  // whether the call creates.
  const int error = create ? kErrCreateKeyFailed : kErrOpenKeyFailed;
  Target t;
  if (!target_of(st, call, view, false, t, error)) return;
  // The plain calls hand back the starting key itself for an empty subkey, which a later
  // close would take from under its owner: a new handle is always opened here. Without a view
  // or a mode the key is opened with whatever access the caller may have, as the plain calls do.
  REGSAM access = (mode ? mode : t.bits ? KEY_READ | KEY_WRITE : MAXIMUM_ALLOWED) | t.bits;
  HKEY out = nullptr;
  LONG rc = create ? RegCreateKeyExW(t.key.handle, w(t.name.subkey), 0, nullptr, 0, access,
                                     nullptr, &out, nullptr)
                   : RegOpenKeyExW(t.key.handle, w(t.name.subkey), 0, access, &out);
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, create ? "RegCreateKey" : "RegOpenKey");
    set_error(st, error);
    return;
  }
  // Only a key stored in the table is handed back; a zero number means keep_key has already closed
  // it and raised the error.
  if (std::int32_t n = keep_key(st, out, t.key.remote_kind, error)) return_int(call, n);
}

void reg_open_key(InterpreterState& st, CallContext& call) {
  open_with(st, call, 0, int_arg(call, 3), false);
}

void reg_create_key(InterpreterState& st, CallContext& call) {
  open_with(st, call, 0, int_arg(call, 3), true);
}

// Compares case-insensitively in ASCII only: letters of a are upper-cased, and b must be upper
// case already, so "Read" matches "READ" but "read " does not.
bool same_word(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'a' && c <= u'z') c -= 32;
    if (c != char16_t(b[i])) return false;
  }
  return true;
}

// Reads with the hex switch off, the same switch set_dword takes from bit 0 of its flags.
bool decimal(std::u16string_view s, std::uint32_t& out) {
  return parse_dword(s, false, out);
}

// Argument 3 is the access, a word or a nonzero number; argument 4 is the view, where an empty
// text means 0 and thus the default view.
void reg_open_key_ex(InterpreterState& st, CallContext& call) {
  std::u16string mode = wide_arg(st, call, 3), view_text = wide_arg(st, call, 4);
  std::uint32_t access = 0, view = 0;
  if (same_word(mode, "READ")) {
    access = KEY_READ;
  } else if (same_word(mode, "WRITE")) {
    access = KEY_WRITE;
  } else if (same_word(mode, "FULL")) {
    access = KEY_ALL_ACCESS;
  } else if (!decimal(mode, access) || access == 0) {
    set_error(st, kErrOpenExMode);
    return;
  }
  if (!view_text.empty() && !decimal(view_text, view)) {
    set_error(st, kErrInvalidFlags);
    return;
  }
  open_with(st, call, access, static_cast<int>(view), false);
}

void reg_close_key(InterpreterState& st, CallContext& call) {
  std::int32_t number = int_arg(call, 1);
  // Predefined roots are not in the table and are not closed; closing one reports success at once.
  if (is_predefined(number)) {
    return_int(call, 1);
    return;
  }
  Key key;
  if (!key_arg(st, call, 1, key, kErrCloseKeyFailed)) return;
  // The number is removed before the system close, so it is gone from the table even when
  // RegCloseKey then fails.
  st.registry_keys.remove(number);
  LONG rc = RegCloseKey(key.handle);
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, "RegCloseKey");
    set_error(st, kErrCloseKeyFailed);
    return;
  }
  return_int(call, 1);
}

void reg_connect(InterpreterState& st, CallContext& call) {
  // Argument 1 is the computer name, argument 2 a predefined root, and argument 3 an optional
  // REMOTEOS32 or REMOTEOS64 word that fixes the remote kind.
  std::u16string computer = wide_arg(st, call, 1), kind_text = wide_arg(st, call, 3);
  int remote_kind = 0;
  if (same_word(kind_text, "REMOTEOS32")) {
    remote_kind = 1;
  } else if (same_word(kind_text, "REMOTEOS64")) {
    remote_kind = 2;
  } else if (!kind_text.empty()) {
    set_error(st, kErrInvalidFlags);
    return;
  }
  // Only a predefined root can be connected; a key from the table is refused before any network
  // call.
  if (!is_predefined(int_arg(call, 2))) {
    set_error(st, kErrConnectHandle);
    return;
  }
  HKEY out = nullptr;
  LONG rc = RegConnectRegistryW(w(computer), predefined(int_arg(call, 2)), &out);
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, "RegConnectRegistry");
    // A few system codes get their own script errors, and any other code gives the general connect
    // failure.
    switch (rc) {
      case 1114: set_error(st, kErrNoRemoteService); break;
      case 53:
      case 1210: set_error(st, kErrBadComputer); break;
      case 6: set_error(st, kErrConnectHandle); break;
      default: set_error(st, kErrConnectFailed); break;
    }
    return;
  }
  // The remote handle goes into the table with its remote kind, so later calls on it use the
  // remote view rules.
  if (std::int32_t n = keep_key(st, out, remote_kind, kErrConnectFailed)) return_int(call, n);
}

using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// Systems before the 64-bit views have no view-aware delete: the plain one is used there.
LONG delete_one(HKEY parent, const std::u16string& name, REGSAM bits) {
  // Looked up once, on the first delete, and reused; a system without the function leaves it null.
  static const DeleteKeyExFn fn = [] {
    HMODULE lib = GetModuleHandleA("advapi32.dll");
    FARPROC p = lib ? GetProcAddress(lib, "RegDeleteKeyExW") : nullptr;
    return reinterpret_cast<DeleteKeyExFn>(reinterpret_cast<void (*)()>(p));
  }();
  // The view-aware delete is used only when view bits were asked for and the function exists.
  if (bits && fn) return fn(parent, w(name), bits, 0);
  return RegDeleteKeyW(parent, w(name));
}

// Deletes the key and everything below it, always the first remaining subkey first.
LONG delete_tree(HKEY parent, const std::u16string& name, REGSAM bits) {
  HKEY key = nullptr;
  // The same view bits are added to the open, so the recursion walks the same view it will delete
  // from.
  LONG rc = RegOpenKeyExW(parent, w(name), 0,
                          KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | DELETE | bits, &key);
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    wchar_t child[256];
    DWORD len = 256;
    // Index 0 is read each time because deleting a child shifts the rest down; a growing index
    // would skip keys.
    rc = RegEnumKeyExW(key, 0, child, &len, nullptr, nullptr, nullptr, nullptr);
    // The loop ends when the key has no subkeys left, and only then is the key itself deleted.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) {
      rc = delete_tree(key, std::u16string(reinterpret_cast<char16_t*>(child), len), bits);
    }
    // Any failure stops the walk, and subkeys deleted so far stay deleted.
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
  }
  RegCloseKey(key);
  return delete_one(parent, name, bits);
}

void reg_delete_key(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), false, t, kErrDeleteKeyFailed)) return;
  // A blank subkey is refused, so the starting key itself can never be deleted by this call.
  if (t.name.subkey.empty()) {
    set_error(st, kErrBlankSubkey);
    return;
  }
  LONG rc = delete_tree(t.key.handle, t.name.subkey, t.bits);
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, "RegDeleteKey");
    set_error(st, kErrDeleteKeyFailed);
    return;
  }
  return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// Existence, types, deletion of values

void reg_del_value(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), true, t, kErrOpenOrCreateSubkey)) return;
  CallKey k;
  if (open_for_call(t.key, t.name.subkey, KEY_SET_VALUE | t.bits, false, k) != ERROR_SUCCESS) {
    set_error(st, kErrOpenOrCreateSubkey);
    return;
  }
  // A value that cannot be deleted returns 0 without an error; only an unreachable subkey raises
  // one.
  return_int(call, RegDeleteValueW(k.handle, w(t.name.value)) == ERROR_SUCCESS ? 1 : 0);
}

void reg_exist_key(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), false, t, kErrOpenOrCreateSubkey)) return;
  CallKey k;
  // Returns 1 or 0 and raises no error when the open fails; only a bad key, name or view does.
  return_int(call,
             open_for_call(t.key, t.name.subkey, KEY_QUERY_VALUE | t.bits, false, k) ==
                     ERROR_SUCCESS
                 ? 1
                 : 0);
}

// The value's type and size; false when the subkey or the value cannot be reached.
LONG value_type(const Target& t, CallKey& k, DWORD& type, DWORD& size, bool& opened) {
  // opened tells the caller whether a failure came from reaching the subkey or from the value
  // itself.
  LONG rc = open_for_call(t.key, t.name.subkey, KEY_QUERY_VALUE | t.bits, false, k);
  opened = rc == ERROR_SUCCESS;
  if (!opened) return rc;
  return RegQueryValueExW(k.handle, w(t.name.value), nullptr, &type, nullptr, &size);
}

void reg_exist_value(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), true, t, kErrOpenOrCreateSubkey)) return;
  CallKey k;
  DWORD type = 0, size = 0;
  bool opened;
  return_int(call, value_type(t, k, type, size, opened) == ERROR_SUCCESS ? 1 : 0);
}

void reg_entry_type(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), true, t, kErrOpenOrCreateSubkey)) return;
  CallKey k;
  DWORD type = 0, size = 0;
  bool opened;
  if (value_type(t, k, type, size, opened) != ERROR_SUCCESS) {
    // The opened flag picks the error: the subkey was reached but the value is missing, or the
    // subkey itself could not be opened.
    set_error(st, opened ? kErrEntryType : kErrOpenOrCreateSubkey);
    return;
  }
  // Returns the system's type number of the value as it is.
  return_int(call, static_cast<std::int32_t>(type));
}

// ---------------------------------------------------------------------------------------------
// Queries

struct ValueData {
  DWORD type = 0;
  std::vector<std::uint8_t> bytes;
};

// Reads the value the name argument addresses; `flags` carries the view in all but bit 0.
bool read_value(InterpreterState& st, CallContext& call, std::int32_t flags, ValueData& v) {
  Target t;
  if (!target_of(st, call, flags & ~1, true, t, kErrOpenOrCreateSubkey)) return false;
  CallKey k;
  if (open_for_call(t.key, t.name.subkey, KEY_QUERY_VALUE | t.bits, false, k) != ERROR_SUCCESS) {
    set_error(st, kErrOpenOrCreateSubkey);
    return false;
  }
  LONG rc;
  DWORD size = 0;
  // The first query gets the size and the second reads; if the value grew in between, the read
  // reports ERROR_MORE_DATA with the new size and the loop starts again.
  do {
    rc = RegQueryValueExW(k.handle, w(t.name.value), nullptr, &v.type, nullptr, &size);
    if (rc != ERROR_SUCCESS) break;
    v.bytes.resize(size + 2);  // room for a missing final zero
    rc = RegQueryValueExW(k.handle, w(t.name.value), nullptr, &v.type, v.bytes.data(), &size);
  } while (rc == ERROR_MORE_DATA);
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, "RegQueryValueEx");
    set_error(st, kErrQueryValueFailed);
    return false;
  }
  // Shrinks the buffer back to the byte count the system reported, dropping the slack added above.
  v.bytes.resize(size);
  return true;
}

bool show(InterpreterState& st, CallContext& call, const ValueData& v, bool hex,
          char16_t delimiter) {
  std::u16string text;
  // value_text fails for a type it cannot render, which raises the not-convertible error.
  if (!value_text(v.type, v.bytes.data(), v.bytes.size(), hex, delimiter, text)) {
    set_error(st, kErrNotConvertible);
    return false;
  }
  return return_wide(st, call, text);
}

// A delimiter must be exactly one character; both an empty and a longer text raise the
// bad-delimiter error.
bool one_character(InterpreterState& st, const std::u16string& delimiter) {
  if (delimiter.size() == 1) return true;
  set_error(st, kErrBadDelimiter);
  return false;
}

// The query of one type family: the accepted types, and the error for any other.
void query_as(InterpreterState& st, CallContext& call, std::int32_t flags, DWORD t1, DWORD t2,
              int wrong, char16_t delimiter = u'\t') {
  ValueData v;
  if (!read_value(st, call, flags, v)) return;
  if (v.type != t1 && v.type != t2) {
    set_error(st, wrong);
    return;
  }
  show(st, call, v, flags & 1, delimiter);
}

// Only SZ and the two DWORD types are shown, never in hex; the other known types raise an error
// naming their own type, so the script can switch to the typed call.
void query_value(InterpreterState& st, CallContext& call, std::int32_t flags) {
  ValueData v;
  if (!read_value(st, call, flags, v)) return;
  switch (v.type) {
    case kSz:
    case kDword:
    case kDwordBigEndian: show(st, call, v, false, u'\t'); return;
    case kExpandSz: set_error(st, kErrValueIsExpandSz); return;
    case kBinary: set_error(st, kErrValueIsBinary); return;
    case kMultiSz: set_error(st, kErrValueIsMultiSz); return;
    case kQword: set_error(st, kErrValueIsQword); return;
    default: set_error(st, kErrNotConvertible); return;
  }
}

void query_multi(InterpreterState& st, CallContext& call, const std::u16string& delimiter,
                 std::int32_t flags) {
  if (one_character(st, delimiter))
    query_as(st, call, flags, kMultiSz, kMultiSz, kErrNotMultiSz, delimiter[0]);
}

void reg_query_value(InterpreterState& st, CallContext& call) {
  query_value(st, call, int_arg(call, 3));
}

void reg_query_str(InterpreterState& st, CallContext& call) {
  ValueData v;
  if (!read_value(st, call, int_arg(call, 3), v)) return;
  // Both plain and expandable strings are accepted; only the expandable one is expanded.
  if (v.type != kSz && v.type != kExpandSz) {
    set_error(st, kErrNotSzOrExpand);
    return;
  }
  std::u16string text;
  value_text(v.type, v.bytes.data(), v.bytes.size(), false, u'\t', text);
  if (v.type == kExpandSz) {
    // The first call asks for the needed size, counting the final zero; the result is kept only
    // when the second call fits, e.g. need 12 and got 12 keeps 11 characters.
    DWORD need = ExpandEnvironmentStringsW(w(text), nullptr, 0);
    std::u16string out(need, u'\0');
    DWORD got = need ? ExpandEnvironmentStringsW(w(text), reinterpret_cast<wchar_t*>(out.data()),
                                                 need)
                     : 0;
    if (got && got <= need) {
      out.resize(got - 1);
      text = out;
    }
  }
  return_wide(st, call, text);
}

void reg_query_exp_sz(InterpreterState& st, CallContext& call) {
  query_as(st, call, int_arg(call, 3), kExpandSz, kExpandSz, kErrNotExpandSz);
}

void reg_query_bin(InterpreterState& st, CallContext& call) {
  // Bit 0 is cleared, so show gets the hex switch off whatever the caller passed.
  query_as(st, call, int_arg(call, 3) & ~1, kBinary, kBinary, kErrNotBinary);
}

void reg_query_dword(InterpreterState& st, CallContext& call) {
  query_as(st, call, int_arg(call, 3), kDword, kDwordBigEndian, kErrNotDword);
}

void reg_query_qword(InterpreterState& st, CallContext& call) {
  query_as(st, call, int_arg(call, 3) & ~1, kQword, kQword, kErrNotQword);
}

void reg_query_mul_sz(InterpreterState& st, CallContext& call) {
  query_multi(st, call, wide_arg(st, call, 3), int_arg(call, 4));
}

// Argument 4 chooses the type, argument 5 the flags, and argument 3 the delimiter for case 7; each
// case calls the same query as the matching typed function.
void reg_query_ex(InterpreterState& st, CallContext& call) {
  std::int32_t flags = int_arg(call, 5);
  switch (int_arg(call, 4)) {
    case 1: query_value(st, call, flags); return;
    case 2: query_as(st, call, flags, kExpandSz, kExpandSz, kErrNotExpandSz); return;
    case 3: query_as(st, call, flags & ~1, kBinary, kBinary, kErrNotBinary); return;
    case 4: query_as(st, call, flags, kDword, kDwordBigEndian, kErrNotDword); return;
    case 7: query_multi(st, call, wide_arg(st, call, 3), flags); return;
    case 11: query_as(st, call, flags & ~1, kQword, kQword, kErrNotQword); return;
    default: set_error(st, kErrQueryExType); return;
  }
}

// ---------------------------------------------------------------------------------------------
// Names of values and subkeys, last-write time

void reg_query_item(InterpreterState& st, CallContext& call) {
  Target t;
  // Argument 1 is the key and argument 2 the subkey whose value names are listed; argument 3 is
  // the view.
  if (!target_of(st, call, int_arg(call, 3), false, t, kErrOpenOrCreateSubkey)) return;
  CallKey k;
  if (open_for_call(t.key, t.name.subkey, KEY_QUERY_VALUE | t.bits, false, k) != ERROR_SUCCESS) {
    set_error(st, kErrOpenOrCreateSubkey);
    return;
  }
  std::string list;
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD len = sizeof name;
    // The ANSI enumeration is used, so names are returned as narrow text through return_text.
    LONG rc = RegEnumValueA(k.handle, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    // Any failure ends the listing, the normal end of items included, and no error is raised.
    if (rc != ERROR_SUCCESS) break;
    if (!len) continue;  // the unnamed default value
    if (!list.empty()) list += '\t';
    list.append(name, len);
  }
  return_text(st, call, list);
}

// Returns false for an index past the last subkey or on any failure; 256 wide characters is room
// for any key name.
bool subkey_name(HKEY key, DWORD index, std::u16string& out) {
  wchar_t name[256];
  DWORD len = 256;
  if (RegEnumKeyExW(key, index, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  out.assign(reinterpret_cast<char16_t*>(name), len);
  return true;
}

void reg_query_key(InterpreterState& st, CallContext& call) {
  Key key;
  if (!key_arg(st, call, 1, key, kErrOpenSubkey)) return;
  std::u16string name;
  std::int32_t index = int_arg(call, 2);
  // A negative or too large index gives an empty string, not an error.
  if (index < 0 || !subkey_name(key.handle, static_cast<DWORD>(index), name)) name.clear();
  return_wide(st, call, name);
}

void reg_query_keys(InterpreterState& st, CallContext& call) {
  Key key;
  if (!key_arg(st, call, 1, key, kErrOpenSubkey)) return;
  std::u16string list, name;
  // Stops at the first index that cannot be read, so the result holds names up to that point,
  // joined by tabs.
  for (DWORD i = 0; subkey_name(key.handle, i, name); ++i) {
    if (i) list += u'\t';
    list += name;
  }
  return_wide(st, call, list);
}

void reg_query_key_last_write_time(InterpreterState& st, CallContext& call) {
  Target t;
  if (!target_of(st, call, int_arg(call, 3), false, t, kErrOpenSubkey)) return;
  CallKey k;
  if (open_for_call(t.key, t.name.subkey, KEY_QUERY_VALUE | t.bits, false, k) != ERROR_SUCCESS) {
    set_error(st, kErrOpenSubkey);
    return;
  }
  FILETIME written, local;
  SYSTEMTIME s;
  // Only the last-write time is asked for; every other output is null.
  LONG rc = RegQueryInfoKeyW(k.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, &written);
  if (rc != ERROR_SUCCESS || !FileTimeToLocalFileTime(&written, &local) ||
      !FileTimeToSystemTime(&local, &s)) {
    // The registry's own code is kept when it failed, otherwise the conversion's last error.
    record_system_failure(st, rc != ERROR_SUCCESS ? rc : GetLastError(), "RegQueryInfoKey");
    set_error(st, kErrLastWriteTime);
    return;
  }
  // The local time is kept to the second; the milliseconds of the SYSTEMTIME are dropped.
  DateTime dt{s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond};
  return_text(st, call, date_time_text(dt, st.four_digit_years));
}

// ---------------------------------------------------------------------------------------------
// Sets

bool write_value(InterpreterState& st, CallContext& call, std::int32_t flags, DWORD type,
                 const void* data, std::size_t size) {
  Target t;
  // Bit 0 of flags is removed here and only the view reaches target_of; set_dword reads bit 0
  // itself.
  if (!target_of(st, call, flags & ~1, true, t, kErrOpenOrCreateSubkey)) return false;
  CallKey k;
  // Opened with create set, so a missing subkey is made before the value is written.
  if (open_for_call(t.key, t.name.subkey, KEY_SET_VALUE | t.bits, true, k) != ERROR_SUCCESS) {
    set_error(st, kErrOpenOrCreateSubkey);
    return false;
  }
  LONG rc = RegSetValueExW(k.handle, w(t.name.value), 0, type,
                           static_cast<const BYTE*>(data), static_cast<DWORD>(size));
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, "RegSetValueEx");
    set_error(st, kErrSetValueFailed);
    return false;
  }
  return_int(call, 1);
  return true;
}

void set_text(InterpreterState& st, CallContext& call, const std::u16string& text, DWORD type,
              std::int32_t flags) {
  // The size counts the final zero: "ab" is written as 3 characters, 6 bytes.
  write_value(st, call, flags, type, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

void set_bytes(InterpreterState& st, CallContext& call, const std::u16string& text, DWORD type,
               std::int32_t flags) {
  std::vector<std::uint8_t> bytes;
  // A QWORD is its eight bytes, in stored order.
  if (!parse_hex_bytes(text, bytes) || (type == kQword && bytes.size() != 8)) {
    set_error(st, type == kQword ? kErrBadQword : kErrBadBinary);
    return;
  }
  write_value(st, call, flags, type, bytes.data(), bytes.size());
}

void set_dword(InterpreterState& st, CallContext& call, const std::u16string& text,
               std::int32_t flags) {
  std::uint32_t n = 0;
  // Bit 0 of flags is the switch passed to parse_dword, which decimal always leaves off.
  if (!parse_dword(text, flags & 1, n)) {
    set_error(st, kErrBadDword);
    return;
  }
  write_value(st, call, flags, kDword, &n, sizeof n);
}

void set_multi(InterpreterState& st, CallContext& call, const std::u16string& text,
               const std::u16string& delimiter, std::int32_t flags) {
  if (!one_character(st, delimiter)) return;
  // multi_sz turns the delimited text into the list that is stored, and its whole length is
  // written.
  std::u16string list = multi_sz(text, delimiter[0]);
  write_value(st, call, flags, kMultiSz, list.data(), list.size() * sizeof(char16_t));
}

void reg_set_value(InterpreterState& st, CallContext& call) {
  set_text(st, call, wide_arg(st, call, 3), kSz, int_arg(call, 4));
}

void reg_set_exp_sz(InterpreterState& st, CallContext& call) {
  set_text(st, call, wide_arg(st, call, 3), kExpandSz, int_arg(call, 4));
}

void reg_set_bin(InterpreterState& st, CallContext& call) {
  set_bytes(st, call, wide_arg(st, call, 3), kBinary, int_arg(call, 4));
}

void reg_set_qword(InterpreterState& st, CallContext& call) {
  set_bytes(st, call, wide_arg(st, call, 3), kQword, int_arg(call, 4));
}

void reg_set_dword(InterpreterState& st, CallContext& call) {
  set_dword(st, call, wide_arg(st, call, 3), int_arg(call, 4));
}

void reg_set_mul_sz(InterpreterState& st, CallContext& call) {
  set_multi(st, call, wide_arg(st, call, 3), wide_arg(st, call, 4), int_arg(call, 5));
}

// Argument 5 chooses the type, argument 6 the flags, argument 3 the data and argument 4 the
// delimiter for case 7.
void reg_set_ex(InterpreterState& st, CallContext& call) {
  std::u16string value = wide_arg(st, call, 3);
  std::int32_t flags = int_arg(call, 6);
  switch (int_arg(call, 5)) {
    // Type 0 writes a value of type kNone with no data.
    case 0: write_value(st, call, flags, kNone, nullptr, 0); return;
    case 1: set_text(st, call, value, kSz, flags); return;
    case 2: set_text(st, call, value, kExpandSz, flags); return;
    case 3: set_bytes(st, call, value, kBinary, flags); return;
    case 4: set_dword(st, call, value, flags); return;
    case 7: set_multi(st, call, value, wide_arg(st, call, 4), flags); return;
    case 11: set_bytes(st, call, value, kQword, flags); return;
    default: set_error(st, kErrSetExType); return;
  }
}

// ---------------------------------------------------------------------------------------------
// Hives and the view setting

bool enable_restore_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges can return true without granting the privilege, so the last error must
  // also be zero before this reports success.
  bool ok = LookupPrivilegeValueA(nullptr, "SeRestorePrivilege", &tp.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
            GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return ok;
}

// The same system code can mean different things for load and unload, so each side gets its own
// script error, and unknown codes give the general hive failure.
int hive_error(LONG rc, bool load) {
  switch (rc) {
    case 5: return kErrHiveDenied;
    case 6: return kErrHiveHandle;
    case 32: return load ? kErrHiveInUse : kErrHiveFailed;
    case 87: return load ? kErrHiveFailed : kErrUnloadSubkey;
    case 1009: return load ? kErrHiveNotHive : kErrHiveFailed;
    case 1010: return load ? kErrHiveBadKey : kErrUnloadBadKey;
    case 1016: return load ? kErrHiveNotFound : kErrHiveFailed;
    default: return kErrHiveFailed;
  }
}

void hive(InterpreterState& st, CallContext& call, bool load) {
  Key key;
  // The key can be a predefined root or any key from the table, connected remote keys included.
  if (!key_arg(st, call, 1, key, kErrHiveHandle)) return;
  if (!enable_restore_privilege()) {
    set_error(st, kErrHivePrivilege);
    return;
  }
  std::u16string subkey = wide_arg(st, call, 2);
  // Loading reads argument 3 as the hive file; unloading uses only the key and subkey.
  LONG rc = load ? RegLoadKeyW(key.handle, w(subkey), w(wide_arg(st, call, 3)))
                 : RegUnLoadKeyW(key.handle, w(subkey));
  if (rc != ERROR_SUCCESS) {
    record_system_failure(st, rc, load ? "RegLoadKey" : "RegUnLoadKey");
    set_error(st, hive_error(rc, load));
    return;
  }
  return_int(call, 1);
}

void reg_load_hive(InterpreterState& st, CallContext& call) { hive(st, call, true); }
void reg_unload_hive(InterpreterState& st, CallContext& call) { hive(st, call, false); }

void reg_open_flags(InterpreterState& st, CallContext& call) {
  std::int32_t setting = int_arg(call, 1);
  // Only 0, 1, 2, 32 and 64 are accepted; any other number leaves the setting as it was.
  if (setting != 0 && setting != 1 && setting != 2 && setting != 32 && setting != 64) {
    set_error(st, kErrInvalidFlags);
    return;
  }
  int& current = view_setting(st);
  int previous = current;
  // 0 is stored as 2, and the previous value is returned, which is first set up by view_setting,
  // e.g. 2 on a 64-bit system.
  current = setting == 0 ? 2 : setting;
  return_int(call, previous);
}

}  // namespace

// Rows are kept in alphabetical order by script name and closed by an empty row with a null
// function.
extern const BuiltinRow kRegistryBuiltins[] = {
    {"regclosekey", reg_close_key},
    {"regconnect", reg_connect},
    {"regcreatekey", reg_create_key},
    {"regdeletekey", reg_delete_key},
    {"regdelvalue", reg_del_value},
    {"regentrytype", reg_entry_type},
    {"regexistkey", reg_exist_key},
    {"regexistvalue", reg_exist_value},
    {"regloadhive", reg_load_hive},
    {"regopenflags", reg_open_flags},
    {"regopenkey", reg_open_key},
    {"regopenkeyex", reg_open_key_ex},
    {"regquerybin", reg_query_bin},
    {"regquerydword", reg_query_dword},
    {"regqueryex", reg_query_ex},
    {"regqueryexpsz", reg_query_exp_sz},
    {"regqueryitem", reg_query_item},
    {"regquerykey", reg_query_key},
    {"regquerykeylastwritetime", reg_query_key_last_write_time},
    {"regquerykeys", reg_query_keys},
    {"regquerymulsz", reg_query_mul_sz},
    {"regqueryqword", reg_query_qword},
    {"regquerystr", reg_query_str},
    {"regqueryvalue", reg_query_value},
    {"regsetbin", reg_set_bin},
    {"regsetdword", reg_set_dword},
    {"regsetex", reg_set_ex},
    {"regsetexpsz", reg_set_exp_sz},
    {"regsetmulsz", reg_set_mul_sz},
    {"regsetqword", reg_set_qword},
    {"regsetvalue", reg_set_value},
    {"regunloadhive", reg_unload_hive},
    {"", nullptr},
};

}  // namespace tav

#endif  // _WIN32
