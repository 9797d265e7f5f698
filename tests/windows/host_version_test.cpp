// Loads QLNDLL44.dll the way a host does and checks the version handshake (with its mismatch
// box), the export table, and one whole instance lifecycle with a script run.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host/host_entries.h"
#include "engine/interpreter_state.h"
#include "engine/values/value.h"
#include "host/cli.h"
#include "tests/windows/box_watch.h"
#include "tests/windows/checks.h"

namespace {

using tav::test::check;
using tav::test::check_eq;

// Formats the value as at least four uppercase hex digits after "0x", so 0x13FF gives "0x13FF" and
// 0x1200 gives "0x1200". The result is used only in check messages.
std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

// Casts the FARPROC from GetProcAddress through a plain function pointer type before casting to
// the wanted entry type. The result is null when the export is missing, so main tests each entry
// before calling it.
template <class Fn>
Fn entry(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

// Passing a null module asks for the running executable's own path. The path is cut after its last
// slash or backslash, so the library is loaded from beside the test. When there is no slash, the
// result is empty and main passes a bare file name.
std::string executable_directory() {
  char path[MAX_PATH * 2] = {};
  DWORD got = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, got);
  std::size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// ---- the mismatch box

constexpr const char* kMismatchCaption = "DLL mismatch";
// shows_text checks each refused version's box against this text.
constexpr const char* kMismatchText = "Version Interface Incompatible";

// Type 0 with a refused version: result 0 and the mismatch box, which the watcher closes.
void check_refused_version(tav::host::DoDaDllInitFn init, unsigned version) {
  // The watcher is set up before the call because a refused type 0 call stays in its box until
  // something closes it. Here the watcher answers with IDOK.
  tav::test::BoxWatch w(kMismatchCaption, IDOK);
  check(w.started(), "box watcher started for " + hex(version));
  if (!w.started()) return;
  // The version goes in the third argument and the type, 0, in the fourth. No state block is
  // passed.
  std::int32_t r = init(0, 0, version, 0, 0, nullptr, nullptr);
  bool watcher_done = w.finish();
  check(watcher_done, "box watcher for " + hex(version) + " finished");
  if (!watcher_done) std::exit(1);  // its thread still uses `w`
  check_eq(r, std::int32_t{0}, "DoDaDllInit type 0 refuses " + hex(version));
  check(w.found(), "a box titled \"DLL mismatch\" appeared for " + hex(version));
  check(w.on_calling_thread(), "the box belongs to the calling thread for " + hex(version));
  check(w.shows_text(kMismatchText),
        "the box says \"" + std::string(kMismatchText) + "\" (seen: " + w.all_texts() + ")");
  check(w.closed(), "the box was closed for " + hex(version));
}

// ---- the export table, read from the loaded image

// The image this build must produce: 32-bit i386, or x86-64 for 64-bit hosts.
#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
// The optional header's magic must agree with the machine. A build that ran but had the other
// header layout would fail machine_matches.
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
constexpr const char* kImageKind = "a 64-bit x86-64 PE image";
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
constexpr const char* kImageKind = "a 32-bit i386 PE image";
#endif

// All fields keep their defaults when the headers are not a PE image or the image has no export
// directory. In that case every export check in check_exports fails.
struct ExportTable {
  bool machine_matches = false;
  std::string dll_name;
  std::vector<std::pair<std::string, const void*>> entries;  // name and address
};

// Reads the export directory from the mapped image: a loaded module's handle is its base address,
// so each RVA is simply added to base. Names and name ordinals are parallel arrays, and the
// ordinal indexes the function table. For example, if names[0] is "DLLServices" and ordinals[0] is
// 2, the address is base + functions[2].
ExportTable read_exports(HMODULE module) {
  ExportTable t;
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return t;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return t;
  t.machine_matches =
      nt->FileHeader.Machine == kMachine && nt->OptionalHeader.Magic == kOptionalMagic;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A module without exports returns a table with an empty name and no entries.
  if (dir.VirtualAddress == 0 || dir.Size == 0) return t;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  t.dll_name = reinterpret_cast<const char*>(base + exports->Name);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    const char* name = reinterpret_cast<const char*>(base + names[i]);
    t.entries.emplace_back(name, base + functions[ordinals[i]]);
  }
  return t;
}

// For each of the three entries, the export must be listed under its plain name, must have no
// decorated twin, and must be what GetProcAddress returns.
void check_exports(HMODULE dll) {
  ExportTable t = read_exports(dll);
  check(t.machine_matches, std::string("the DLL is ") + kImageKind);
  check(lstrcmpiA(t.dll_name.c_str(), "QLNDLL44.dll") == 0,
        "the export directory names the module QLNDLL44.dll (got \"" + t.dll_name + "\")");
  for (const char* want : {"DoDaDllInit", "ProcessDaBatBuffer", "DLLServices"}) {
    const void* address = nullptr;
    bool decorated = false;
    for (const auto& [name, addr] : t.entries) {
      if (name == want) address = addr;
      // A decorated twin ("_Name" or "Name@N") would mean a wrong calling convention.
      if (name != want && name.find(want) != std::string::npos) decorated = true;
    }
    // address stays null when no entry's name equals `want` exactly.
    check(address != nullptr, std::string("export table lists ") + want + " undecorated");
    check(!decorated, std::string("export table has no decorated form of ") + want);
    // Comparing with the table address shows that the name lookup resolves to the very entry read
    // from the image.
    FARPROC by_name = GetProcAddress(dll, want);
    check(by_name != nullptr && reinterpret_cast<const void*>(by_name) == address,
          std::string("GetProcAddress finds ") + want + " at its export table address");
  }
}

// ---- one instance: state block, variable table, heap, a script run, shutdown

constexpr std::uint16_t kVariableCapacity = 512;
// Reserves 16 MiB (16 << 20 = 16777216 bytes) of address space for the string heap.
constexpr std::size_t kHeapReserve = 16u << 20;
// Only the first 64 KiB (65536 bytes) is committed. The engine is told both sizes through the heap
// descriptor.
constexpr std::uint32_t kHeapCommit = 64u << 10;

// The service fills the 256-byte buffer and returns the length it needs. A negative answer, or 256
// or more (no room for the terminator), gives "<no text>", so a comparison with an expected value
// fails instead of reading a cut-off string.
std::string variable_text(tav::host::DLLServicesFn services, HGLOBAL state, const char* name) {
  char buf[256] = {};
  std::int32_t need =
      services(reinterpret_cast<std::uintptr_t>(state),
               tav::service::kVariableText, const_cast<char*>(name), nullptr, sizeof buf, buf);
  if (need < 0 || need >= static_cast<std::int32_t>(sizeof buf)) return "<no text>";
  return buf;
}

// Runs a script in the instance; true when the engine ran it (its errors may have been handled).
bool run_script(const tav::host::EngineEntries& e, HGLOBAL state, const std::string& text) {
  // The block is zero-filled and two bytes longer than the text, so the copied script is followed
  // by at least two zero bytes.
  HGLOBAL script = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
  if (!script) return false;
  std::memcpy(GlobalLock(script), text.data(), text.size());
  GlobalUnlock(script);
  // The instance goes in the second argument and the script block in the third. The result is
  // compared with 1.
  std::int32_t ran =
      e.process(0, reinterpret_cast<std::uintptr_t>(state),
                reinterpret_cast<std::uintptr_t>(script), nullptr, nullptr);
  // The block is freed whatever the run returned.
  GlobalFree(script);
  return ran == 1;
}

// A file held by the script without sharing cannot be opened again until it is let go: at once
// without a timeout, and after the retries with one.
void check_held_files(const tav::host::EngineEntries& e, HGLOBAL state) {
  // The file name carries the process ID so that two test runs do not share the file.
  char base[MAX_PATH + 1] = {};
  GetTempPathA(sizeof base, base);
  const std::string file = std::string(base) + "tav-held-" +
                           std::to_string(GetCurrentProcessId()) + ".txt";
  // The handler stores each error number in `code` and returns to the next line, and `code` is
  // reset after each read. `held` records the read opened without a timeout while `w` holds the
  // file, `retried` the one with a timeout of 1, and `freed` the read after FileClose(w). Nothing
  // is written through `w`, so the expected `freed` is "0,*EOF*": no error, then the end of the
  // file.
  const std::string script =
      "IntControl(73, 2, 0, 0, 0)\r\n"
      "code = 0\r\n"
      "IntControl(40, 0, 0, 0, 0)\r\n"
      "w = FileOpen(\"" + file + "\", \"WRITE\")\r\n"
      "r = FileOpen(\"" + file + "\", \"READ\", 0, 0)\r\n"
      "held = code\r\n"
      "code = 0\r\n"
      "r = FileOpen(\"" + file + "\", \"READ\", 0, 1)\r\n"
      "retried = code\r\n"
      "code = 0\r\n"
      "FileClose(w)\r\n"
      "r = FileOpen(\"" + file + "\", \"READ\", 0, 0)\r\n"
      "freed = code : \",\" : FileRead(r)\r\n"
      "FileClose(r)\r\n"
      "Exit\r\n"
      ":QLERRORHANDLER\r\n"
      "code = qlerrorarray[0]\r\n"
      "IntControl(73, 2, 0, 0, 0)\r\n"
      "Return\r\n";
  check(run_script(e, state, script), "the script holding a file ran");
  check_eq(variable_text(e.services, state, "held"), std::string("1077"),
           "a file held without sharing is refused at once without a timeout");
  check_eq(variable_text(e.services, state, "retried"), std::string("1077"),
           "and refused after the retries of a timeout of 1 second");
  check_eq(variable_text(e.services, state, "freed"), std::string("0,*EOF*"),
           "once let go it opens");
  // The file is removed even when the checks above failed.
  DeleteFileA(file.c_str());
}

// The calls go in a fixed order: type 1 creates the instance in the state block, type 2 attaches
// the variables, type 3 attaches the heap, then the runs, and type 99 before any host memory is
// freed.
void check_lifecycle(const tav::host::EngineEntries& e) {
  // The state block is zero-filled, of the size the engine defines.
  HGLOBAL state = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, tav::kStateBlockSize);
  HGLOBAL vars = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                             std::size_t{kVariableCapacity} * sizeof(tav::VarRecord));
  void* heap = VirtualAlloc(nullptr, kHeapReserve, MEM_RESERVE, PAGE_READWRITE);
  // committed is false whenever heap is null, so the check below covers the reservation too. The
  // commit starts at the reservation's base.
  bool committed = heap && VirtualAlloc(heap, kHeapCommit, MEM_COMMIT, PAGE_READWRITE);
  check(state && vars && heap && committed, "host memory allocated");
  if (!state || !vars || !committed) return;
  // Handles cross the entries whole: on 64-bit Windows they need not fit 32 bits.
  auto state_handle = reinterpret_cast<std::uintptr_t>(state);
  auto vars_handle = reinterpret_cast<std::uintptr_t>(vars);

  // Type 1 takes the instance name through the sixth argument.
  check_eq(e.init(0, state_handle, 0, 1, 0, "hostver", nullptr), tav::kInitResult,
           "DoDaDllInit type 1 creates an instance");
  // Type 2 passes the table's handle and its capacity of 512 records.
  check_eq(e.init(0, state_handle, vars_handle, 2, kVariableCapacity, nullptr, nullptr),
           std::int32_t{1}, "DoDaDllInit type 2 attaches the variable table");
  // The descriptor holds {committed, reserved, base}, here {65536, 16777216, heap}.
  tav::HeapDescriptor descriptor{kHeapCommit, static_cast<std::uint32_t>(kHeapReserve), heap};
  // Type 3 passes the heap's base as the value and the committed size as the count. The
  // descriptor's address goes through the last, char-pointer parameter.
  check_eq(e.init(0, state_handle, reinterpret_cast<std::uintptr_t>(heap), 3, kHeapCommit, nullptr,
                  reinterpret_cast<const char*>(&descriptor)),
           std::int32_t{1}, "DoDaDllInit type 3 attaches the string heap");

  // An unknown type answers 0 and leaves the host's block as it was.
  std::vector<BYTE> before_bytes(tav::kStateBlockSize), after_bytes(tav::kStateBlockSize);
  // A byte-for-byte snapshot taken before and after the type 4 call shows whether the call wrote
  // anything into the block.
  std::memcpy(before_bytes.data(), GlobalLock(state), tav::kStateBlockSize);
  GlobalUnlock(state);
  check_eq(e.init(0, state_handle, 0, 4, 0, nullptr, nullptr), std::int32_t{0},
           "DoDaDllInit type 4 on an instance");
  std::memcpy(after_bytes.data(), GlobalLock(state), tav::kStateBlockSize);
  GlobalUnlock(state);
  check(before_bytes == after_bytes, "type 4 left the state block unchanged");

  // Quiet mode, so that an engine error is recorded instead of waiting on a box nobody closes.
  char no_log[] = "";
  // The log name is empty.
  e.services(state_handle, tav::service::kQuietMode, no_log, nullptr, 1, nullptr);

  // A variable the host sets survives two runs: the instance's memory belongs to the host.
  char kept_name[] = "kept", kept_value[] = "one";
  // The variable is assigned before any run and read back only after both runs.
  check_eq(e.services(state_handle, tav::service::kAssignText, kept_name, kept_value, 0, nullptr),
           std::int32_t{1}, "the host assigns a variable");
  // sizeof includes the terminator, and the block below is one byte larger, so the text ends in
  // two zero bytes, as in run_script.
  const char script_text[] = "first = \"one\"\r\nsecond = 2\r\n";
  for (int round = 1; round <= 2; ++round) {
    HGLOBAL script = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof script_text + 1);
    check(script != nullptr, "script block allocated");
    if (!script) break;
    std::memcpy(GlobalLock(script), script_text, sizeof script_text);
    GlobalUnlock(script);
    check_eq(e.process(0, state_handle, reinterpret_cast<std::uintptr_t>(script), nullptr, nullptr),
             std::int32_t{1}, "ProcessDaBatBuffer runs a two-line script");
    // What is left in the block is scrambled, not the script in the clear.
    std::string left(static_cast<const char*>(GlobalLock(script)), GlobalSize(script));
    GlobalUnlock(script);
    check(left.find("first") == std::string::npos, "the script block holds no clear text");
    GlobalFree(script);
    // The outcome of each run is read from the state block rather than from the return value
    // alone.
    const auto* block = static_cast<const tav::StateBlock*>(GlobalLock(state));
    std::int16_t final_error = block->final_error;
    std::int32_t completion = block->completion;
    GlobalUnlock(state);
    check_eq(final_error, std::int16_t{0}, "the run ended with no error");
    check_eq(completion, std::int32_t{1}, "the run reached its end");
  }
  check_eq(variable_text(e.services, state, "kept"), std::string("one"),
           "the host's variable survived both runs");
  check_eq(variable_text(e.services, state, "first"), std::string("one"),
           "the script's first line assigned first");
  check_eq(variable_text(e.services, state, "second"), std::string("2"),
           "the script's second line assigned second");

  // This runs in the same instance, after quiet mode was set and the two runs above.
  check_held_files(e, state);

  // Shutdown comes before the three blocks are released, because the instance works in host
  // memory.
  check_eq(e.init(0, state_handle, 0, 99, 0, nullptr, nullptr), std::int32_t{1},
           "DoDaDllInit type 99 shuts the instance down");
  GlobalFree(state);
  GlobalFree(vars);
  VirtualFree(heap, 0, MEM_RELEASE);
}

// ---- the message table as the library's string table

struct MessageEntry {
  int number;
  const char* text;
};
// Each MSG(n, t) line of the included file expands to one {n, t} element.
constexpr MessageEntry kMessages[] = {
#define MSG(n, t) {n, t},
#include "resources/messages.inc"
#undef MSG
};

// The resource was built from the same source as the compiled table; both must agree text for
// text, in the code page the resource script declares.
void check_string_table(HMODULE dll) {
  // LoadStringW with a buffer length of 0 returns, through the pointer argument, a read-only
  // pointer to the resource text, along with its length in characters. The expected text is
  // converted from code page 1252. A count of -1 includes the terminator, so "abc" gives 4 - 1 =
  // 3, and a failed conversion gives 0 - 1, clamped to 0. Only the first differing message number
  // is kept for the report.
  int wrong = 0;
  std::string first_wrong;
  for (const auto& m : kMessages) {
    const wchar_t* text = nullptr;
    int length = LoadStringW(dll, static_cast<UINT>(m.number), reinterpret_cast<LPWSTR>(&text), 0);
    int want_length = MultiByteToWideChar(1252, 0, m.text, -1, nullptr, 0) - 1;
    std::wstring want(want_length > 0 ? want_length : 0, L'\0');
    MultiByteToWideChar(1252, 0, m.text, -1, want.data(), want_length + 1);
    if (length <= 0 || !text || std::wstring(text, length) != want) {
      if (wrong++ == 0) first_wrong = std::to_string(m.number);
    }
  }
  // The message gives the total, the number that differ, and the first of them.
  check(wrong == 0, "all " + std::to_string(std::size(kMessages)) +
                        " messages are string resources of the library (" +
                        std::to_string(wrong) + " differ" +
                        (wrong ? ", first " + first_wrong : std::string()) + ")");
}

}  // namespace

int main() {
  // Loading by full path keeps the library search order out of the test.
  std::string dll_path = executable_directory() + "QLNDLL44.dll";
  HMODULE dll = LoadLibraryA(dll_path.c_str());
  check(dll != nullptr, "LoadLibrary " + dll_path);
  if (!dll) {
    return tav::test::summary();
  }
  // Entries that are not exported stay null. The later calls are guarded on them.
  tav::host::EngineEntries e;
  e.init = entry<tav::host::DoDaDllInitFn>(dll, "DoDaDllInit");
  e.process = entry<tav::host::ProcessDaBatBufferFn>(dll, "ProcessDaBatBuffer");
  e.services = entry<tav::host::DLLServicesFn>(dll, "DLLServices");
  // The export and string-table checks need only the module, not working entries.
  check_exports(dll);
  check_string_table(dll);

  if (e.init) {
    // These versions all lie between 0x1300 and 0x13FF and must be accepted. The refused ones
    // below, 0x1200 and 0x1400, sit just outside that span.
    for (unsigned version : {0x1300u, 0x1301u, 0x13FFu}) {
      check_eq(e.init(0, 0, version, 0, 0, nullptr, nullptr), std::int32_t{65240},
               "DoDaDllInit type 0 accepts " + hex(version));
    }
    for (unsigned version : {0x1200u, 0x1400u}) check_refused_version(e.init, version);
    // Type 4 with no state block must answer 0, as it does for an instance.
    check_eq(e.init(0, 0, 0, 4, 0, nullptr, nullptr), std::int32_t{0},
             "DoDaDllInit type 4 without an instance");
  }
  // The lifecycle calls all three entries, so it runs only when each was found.
  if (e.init && e.process && e.services) check_lifecycle(e);

  // The library is freed only after the lifecycle has shut its instance down.
  FreeLibrary(dll);
  return tav::test::summary();
}
