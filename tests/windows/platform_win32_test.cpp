// Checks the Windows implementation of the platform layer against the contracts of its headers:
// movable blocks, address ranges, code pages, settings, paths, the message pump, window classes
// and the message box.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/address_range.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/memory_blocks.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/text_codepage.h"
#include "tests/windows/box_watch.h"
#include "tests/windows/checks.h"

namespace p = tav::platform;
using tav::test::check;
using tav::test::check_eq;

namespace {

// Gives true only when each of the first n bytes is zero. With n of 0 the loop never runs, so the
// result is true and the pointer is never read.
bool all_zero(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Builds a folder name under the system's temporary path and adds the process id, so two runs at
// the same time get separate folders. CreateDirectoryA failing, for example because the folder is
// already there, is ignored, and the name is returned either way.
std::string temp_folder() {
  char base[MAX_PATH + 1] = {};
  GetTempPathA(sizeof base, base);
  std::string dir = std::string(base) + "tav-platform-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// Deletes the tree depth-first: each file is deleted and each subfolder is emptied recursively
// before RemoveDirectoryA, which only removes an empty folder. Every failure is ignored, so a file
// that is still open leaves its folder behind without any report.
void remove_tree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      // The listing includes the "." and ".." entries. Recursing into them would climb out of the
      // tree or loop forever.
      if (name == "." || name == "..") continue;
      std::string path = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(h, &fd));
    // The find handle is closed only when the listing opened. RemoveDirectoryA runs in both cases.
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

// Walks a movable block through its life: allocate, lock and fill, grow while unlocked, compare
// contents, then resize while locked. Each MemLock lives in its own scope, so the block is
// unlocked again before the next mem_realloc, except in the scope that tests resizing under a lock
// on purpose.
void memory_blocks() {
  p::MemHandle h = p::mem_alloc(100);
  check(h != 0, "mem_alloc gives a handle");
  // Every later check would work on handle 0, so the function stops here after reporting the
  // failure.
  if (!h) return;
  // The size may be rounded up, so only a lower bound of 100 is checked.
  check(p::mem_size(h) >= 100, "mem_size covers the request");
  {
    p::MemLock lock(h);
    check(static_cast<bool>(lock), "the block locks");
    check(all_zero(lock.as<char>(), 100), "a new block is zero-filled");
    // The 'x' fill lets the grow step tell kept bytes (the first 100) from the new bytes, which
    // must be zero.
    std::memset(lock.get(), 'x', 100);
  }
  // The lock of the scope above has ended, so the block may move. mem_realloc can give a different
  // handle, so h is replaced only when the call succeeds and the old handle stays usable
  // otherwise.
  p::MemHandle grown = p::mem_realloc(h, 5000);
  check(grown != 0, "an unlocked block grows");
  if (grown) h = grown;
  {
    p::MemLock lock(h);
    const char* bytes = lock.as<char>();
    check(bytes && std::memcmp(bytes, std::string(100, 'x').data(), 100) == 0,
          "growing keeps the contents");
    // Growing from 100 to 5000 bytes adds 4900 bytes, and all of them must read as zero.
    check(bytes && all_zero(bytes + 100, 4900), "the grown part is zero-filled");
  }
  {
    // A locked block keeps its address: it grows in place or not at all.
    p::MemLock lock(h);
    // The address is taken while the lock is held, so any resize below must not move it.
    void* before = lock.get();
    // 200000 bytes is far past the current size, so the block either grows in place or the call is
    // refused. The check passes on both outcomes as long as the address stays the same.
    p::MemHandle again = p::mem_realloc(h, 200000);
    // The address is read again through the system's own GlobalLock on the host handle of
    // whichever engine handle is now current. This way the comparison does not depend on the
    // engine's lock code. GlobalUnlock right after balances the extra lock count.
    HGLOBAL global = reinterpret_cast<HGLOBAL>(p::mem_to_host(again ? again : h));
    void* now = GlobalLock(global);
    GlobalUnlock(global);
    check(now == before, "a locked block keeps its address when resized (resize " +
                             std::string(again ? "succeeded" : "refused") + ")");
    // Keeps h current, so mem_free below releases the resized block and not a stale handle.
    if (again) h = again;
  }
  // Handle 0 must give a null pointer.
  check(p::mem_lock(0) == nullptr, "handle 0 does not lock");
  p::mem_free(h);
}

// Blocks a host allocates itself arrive as the system's handles, pointer-sized on 64-bit Windows.
void host_blocks() {
  // GMEM_MOVEABLE yields a real handle rather than a fixed pointer, the kind of block mem_to_host
  // hands out for engine blocks. GMEM_ZEROINIT zeroes it.
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
  check(global != nullptr, "the host allocates a block");
  if (!global) return;
  auto host = reinterpret_cast<p::HostHandle>(global);
  p::MemHandle h = p::mem_from_host(host);
  check(h != 0, "a host's block gets an engine handle");
  // A second lending of the same block must find the existing record and not create another
  // handle.
  check_eq(p::mem_from_host(host), h, "the same block gets the same handle again");
  check(p::mem_to_host(h) == host, "the engine handle leads back to the host's block");
  void* mine = GlobalLock(global);
  void* engines = p::mem_lock(h);
  // Both locks are held at once, which raises the lock count to two. The two unlock calls below
  // bring it back to zero before GlobalSize is read.
  check(mine != nullptr && mine == engines, "both lock the same memory");
  p::mem_unlock(h);
  GlobalUnlock(global);
  check(p::mem_size(h) == GlobalSize(global), "both see the same size");

  // Other blocks of the engine's own keep their handles apart from the host's.
  p::MemHandle own = p::mem_alloc(32);
  check(own != 0 && own != h, "an engine block has a handle of its own");
  // The round trip engine handle to host handle to engine handle must end where it started for a
  // block the engine allocated itself.
  check(p::mem_from_host(p::mem_to_host(own)) == own, "an engine block's host handle leads back");
  p::mem_free(own);

  // Only the engine's record is dropped. The next check uses GlobalSize to show that the block
  // itself is still allocated.
  p::mem_forget_host(h);
  check(GlobalSize(global) >= 64, "forgetting a host's block leaves the block alone");
  // Lending the block again after forgetting it must register it anew. The value is not compared
  // with h, because a fresh record may get a different handle.
  check(p::mem_from_host(host) != 0, "a forgotten block is recorded again when lent again");
  check(p::mem_from_host(0) == 0, "no block gives no handle");
  // The second record is forgotten too before GlobalFree, so the engine keeps no handle to a freed
  // block.
  p::mem_forget_host(p::mem_from_host(host));
  GlobalFree(global);
}

// Reserves address space without committing it, commits a prefix, then commits a longer prefix
// over it and checks that data written earlier survives. It then tries to commit past the
// reservation and finally releases the range.
void address_ranges() {
  check_eq(p::page_size(), std::size_t{4096}, "page size");
  // 1 << 20 is 1,048,576 bytes, one megabyte of address space.
  constexpr std::size_t kReserve = 1u << 20;
  void* base = p::reserve_range(kReserve);
  check(base != nullptr, "reserve_range reserves 1 MB");
  if (!base) return;
  MEMORY_BASIC_INFORMATION info = {};
  // VirtualQuery reports the state of the region that starts at base. MEM_RESERVE means addresses
  // are held but no memory backs them.
  VirtualQuery(base, &info, sizeof info);
  check(info.State == MEM_RESERVE, "the range is reserved, not committed");
  std::uint32_t error = 0;
  check(p::commit_range(base, 65536, &error), "the first 64 KB commit");
  // Byte 65535 is the last byte of the first 64 KB commit. Writing it faults unless the whole
  // 65536 bytes were committed.
  static_cast<char*>(base)[65535] = 'z';
  // The 131072-byte commit overlaps the first 64 KB that is already committed. Committing those
  // pages again must not clear them, as the next check shows.
  check(p::commit_range(base, 131072, &error), "committing more keeps the range usable");
  check_eq(static_cast<char*>(base)[65535], 'z', "recommitting keeps the contents");
  // error is reset, so the check below sees only what the failing call wrote.
  error = 0;
  // 2 * kReserve is 2 MB, twice the reserved size, so the request runs off the end of the
  // reservation.
  bool past_end = p::commit_range(base, 2 * kReserve, &error);
  check(!past_end, "committing past the reservation fails");
  check_eq(error, p::kErrorInvalidAddress, "and reports ERROR_INVALID_ADDRESS");
  // The release is given the same size that was reserved.
  p::release_range(base, kReserve);
  VirtualQuery(base, &info, sizeof info);
  check(info.State == MEM_FREE, "release_range frees the range");
}

// Converts fixed strings both ways and compares the bytes. ansi and wide are reused across calls,
// and each check expects only the latest result, so every conversion must replace its output
// rather than append to it.
void code_pages() {
  std::string ansi;
  check(p::utf16_to_ansi(u"h\u00e9llo", p::kCodePage1252, ansi), "UTF-16 to 1252 converts");
  check_eq(ansi, std::string("h\xe9llo"), "UTF-16 to 1252");
  // U+4E00 has no byte in code page 1252. The call must still succeed and put '?' in its place.
  check(p::utf16_to_ansi(u"a\u4e00b", p::kCodePage1252, ansi), "an unmappable text converts");
  check_eq(ansi, std::string("a?b"), "an unmappable character becomes '?'");
  check(p::utf16_to_ansi(u"\u00e9\u4e00", p::kCodePageUtf8, ansi), "UTF-16 to UTF-8 converts");
  // In UTF-8, U+00E9 takes two bytes (C3 A9) and U+4E00 takes three (E4 B8 80), five bytes in all.
  check_eq(ansi, std::string("\xc3\xa9\xe4\xb8\x80"), "UTF-16 to UTF-8");
  // Empty input must succeed and give empty output. The system ANSI code page is used here.
  check(p::utf16_to_ansi(u"", p::kCodePageAnsi, ansi) && ansi.empty(), "an empty text converts");
  // 12345 is not a code page the function accepts, so it must return false instead of producing
  // text.
  check(!p::utf16_to_ansi(u"x", 12345, ansi), "an unknown code page is refused");
  std::u16string wide;
  // In code page 1252, byte 0x80 is the euro sign U+20AC and 0xE9 is e-acute U+00E9.
  check(p::ansi_to_utf16("\x80\xe9", p::kCodePage1252, wide), "1252 to UTF-16 converts");
  check(wide == u"\u20ac\u00e9", "1252 to UTF-16 maps the euro sign and e-acute");
  check(p::ansi_to_utf16("\xc3\xa9", p::kCodePageUtf8, wide) && wide == u"\u00e9",
        "UTF-8 to UTF-16");
  check(!p::ansi_to_utf16("x", 12345, wide), "an unknown code page is refused (to UTF-16)");
  check_eq(p::ansi_to_lower('A'), 'a', "ansi_to_lower of A");
  check_eq(p::ansi_to_lower('5'), '5', "ansi_to_lower leaves digits");
  // Lower-casing byte 0xC9 depends on the system's ANSI code page. It is checked only where that
  // page is 1252, and elsewhere a note is printed instead.
  if (GetACP() == 1252) {
    check_eq(p::ansi_to_lower('\xc9'), '\xe9', "ansi_to_lower of E-acute in code page 1252");
  } else {
    std::printf("note: ANSI code page %u, accented lower-casing not checked\n", GetACP());
  }
}

// First points TAV_SETTINGS_DIR at two folder levels that do not exist yet and writes and reads
// text settings there. It then clears the override to see the default location. Last, it reads
// integer settings from a test registry key under HKEY_LOCAL_MACHINE.
void settings(const std::string& temp) {
  std::string dir = temp + "\\settings\\nested";
  // Neither "settings" nor "nested" exists at this point, so the first write must create both
  // levels of folders.
  SetEnvironmentVariableA("TAV_SETTINGS_DIR", dir.c_str());
  check_eq(p::settings_file_path(), dir + "\\QUILLON.INI", "TAV_SETTINGS_DIR names the folder");
  // No file exists before the first write, so the fallback "XXX" must come back.
  check_eq(p::read_setting_text("MAIN", "Language", "XXX"), std::string("XXX"),
           "a missing text setting gives the fallback");
  check(p::write_setting_text("MAIN", "Language", "Deutsch"),
        "writing a text setting creates the folders and the file");
  check(p::file_exists(dir + "\\QUILLON.INI"), "the settings file exists");
  check_eq(p::read_setting_text("MAIN", "Language", "XXX"), std::string("Deutsch"),
           "a written text setting reads back");
  // A second section in the same file must work alongside the first one.
  check(p::write_setting_text("QLNDLL44", "LastError", "5 (CopyFile)"),
        "a second section is written");
  check_eq(p::read_setting_text("QLNDLL44", "LastError", ""), std::string("5 (CopyFile)"),
           "the second section reads back");

  // A null value deletes the variable, so settings_file_path falls back to its default folder.
  SetEnvironmentVariableA("TAV_SETTINGS_DIR", nullptr);
  std::string path = p::settings_file_path();
  const std::string tail = "\\Quillon\\Settings\\QUILLON.INI";
  // Compares the last tail.size() characters of path. Requiring a longer path keeps compare's
  // start in range and ensures some folder comes before the tail.
  bool in_folder =
      path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  check(in_folder && p::is_absolute_path(path),
        "without the override the file lives in Quillon\\Settings (" + path + ")");

  // read_setting_int is asked below for section "PlatformTest", the last part of this key path, so
  // the checks expect that section name to be looked up under this registry path.
  const char* key_path = "Software\\Tessaly Works\\Settings\\QUILLON\\PlatformTest";
  HKEY key;
  bool made = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr) == ERROR_SUCCESS;
  check(made, "test registry key created");
  // If the key cannot be created, the registry checks are skipped after the failed check.
  if (!made) return;
  auto set_text = [&](const char* name, const char* value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
  };
  set_text("Sounds", "1");
  // Read the way atoi reads it, the leading blanks are skipped and digits are taken up to the
  // space, giving 42.
  set_text("Padded", "  42 apples");
  set_text("Negative", "-17");
  set_text("Words", "none");
  DWORD seven = 7;
  RegSetValueExA(key, "Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven);
  RegCloseKey(key);
  check_eq(p::read_setting_int("PlatformTest", "Sounds", 0), 1, "registry text \"1\"");
  check_eq(p::read_setting_int("PlatformTest", "Padded", 0), 42,
           "registry text with blanks and a tail reads like atoi");
  check_eq(p::read_setting_int("PlatformTest", "Negative", 0), -17, "a negative registry text");
  // "none" has no digits, so it reads as 0 and not as the fallback 5: a value that is present wins
  // even when it holds no number.
  check_eq(p::read_setting_int("PlatformTest", "Words", 5), 0, "a text without digits is 0");
  check_eq(p::read_setting_int("PlatformTest", "Dword", 0), 7, "a REG_DWORD value");
  check_eq(p::read_setting_int("PlatformTest", "Missing", 9), 9, "a missing value: fallback");
  check_eq(p::read_setting_int("NoSuchSection", "Sounds", -3), -3, "a missing key: fallback");
  // RegDeleteKeyA removes only a key without subkeys. The test created none, so the key goes away.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_path);
}

// Checks the pure string helpers first, then file presence and whole-file reading in the temporary
// folder, then search_path_for. Last it checks the current directory and the per-drive directory
// entry, and restores the current directory at the end.
void paths(const std::string& temp) {
  check(p::is_absolute_path("C:\\x\\y"), "C:\\x\\y is absolute");
  check(p::is_absolute_path("\\\\server\\share\\f"), "a UNC name is absolute");
  check(!p::is_absolute_path("C:x"), "C:x is relative");
  check(!p::is_absolute_path("x\\y"), "x\\y is relative");
  // A rooted name with no drive or server does not count as absolute.
  check(!p::is_absolute_path("\\x"), "\\x (no drive) is not absolute");
  check_eq(p::directory_of("C:\\a\\b.tav"), std::string("C:\\a\\"), "directory_of a full path");
  check_eq(p::directory_of("b.tav"), std::string(""), "directory_of a bare name");
  // A drive-relative name keeps just "C:", with no backslash added.
  check_eq(p::directory_of("C:b.tav"), std::string("C:"), "directory_of a drive-relative name");
  check_eq(p::join_path("C:\\a", "b"), std::string("C:\\a\\b"), "join_path adds a backslash");
  check_eq(p::join_path("C:\\a\\", "b"), std::string("C:\\a\\b"), "join_path keeps one");
  check_eq(p::join_path("", "b"), std::string("b"), "join_path with no folder");

  std::string file = temp + "\\whole.bin";
  // The length 19 covers the 18 characters shown plus the literal's terminating zero. Passing the
  // length keeps the embedded zero from ending the string. The CR LF pair shows that no newline
  // translation happens on reading.
  std::string content("line one\r\n\0binary\xff", 19);
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  check(p::file_exists(file), "file_exists on a file");
  // A folder exists on disk but must not count as a file.
  check(!p::file_exists(temp), "file_exists is false for a folder");
  check(!p::file_exists(temp + "\\missing.txt"), "file_exists is false for a missing file");
  std::string read;
  // short_read starts out true, so the check below proves the call cleared it.
  bool short_read = true;
  check(p::read_whole_file(file, read, &short_read), "read_whole_file opens the file");
  check(read == content && !short_read, "read_whole_file reads every byte");
  check(!p::read_whole_file(temp + "\\missing.txt", read, &short_read),
        "read_whole_file fails on a missing file");

  char exe[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string exe_name = exe;
  // find_last_of gives npos when there is no backslash, and npos + 1 wraps to 0, so the whole
  // string is kept in that case.
  exe_name = exe_name.substr(exe_name.find_last_of('\\') + 1);
  std::string found = p::search_path_for(exe_name);
  // lstrcmpiA ignores case, as file names on Windows do.
  check(lstrcmpiA(found.c_str(), exe) == 0,
        "search_path_for finds this program in its own folder (" + found + ")");
  check_eq(p::search_path_for("no-such-file.tav-test"), std::string(""),
           "search_path_for a missing name is empty");

  char old_dir[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof old_dir, old_dir);
  check(SetCurrentDirectoryA(temp.c_str()) != 0, "changed to the temporary folder");
  char expected[MAX_PATH + 1] = {};
  // GetFullPathNameA normalises temp the same way the current directory is reported, so the
  // comparison does not hinge on how temp was spelled.
  GetFullPathNameA(temp.c_str(), sizeof expected, expected, nullptr);
  check(lstrcmpiA(p::current_directory().c_str(), expected) == 0,
        "current_directory follows SetCurrentDirectory");
  std::string dir = p::current_directory();
  if (dir.size() >= 2 && dir[1] == ':') {
    // Upper-cases a lower-case drive letter: 'c' is 99, minus 32 gives 67, 'C'. The variable name
    // becomes for example "=C:".
    char drive = dir[0] >= 'a' && dir[0] <= 'z' ? static_cast<char>(dir[0] - 32) : dir[0];
    char name[4] = {'=', drive, ':', '\0'};
    // The entry is deleted first, so reading it afterwards proves that set_drive_directory_entry
    // wrote it.
    SetEnvironmentVariableA(name, nullptr);
    p::set_drive_directory_entry();
    char value[MAX_PATH + 1] = {};
    GetEnvironmentVariableA(name, value, sizeof value);
    check_eq(std::string(value), dir, std::string("set_drive_directory_entry sets ") + name);
  } else {
    check(false, "the temporary folder has a drive letter (" + dir + ")");
  }
  // Switches back so the process no longer sits in temp. A folder that is some process's current
  // directory cannot be removed by remove_tree.
  SetCurrentDirectoryA(old_dir);
}

// Counts the WM_APP messages that reach counting_proc, so the checks can see whether a pump
// dispatched a posted message.
int g_delivered = 0;
// Every message goes on to DefWindowProcA, so the window handles creation and destruction
// normally.
LRESULT CALLBACK counting_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP) ++g_delivered;
  return DefWindowProcA(w, msg, wp, lp);
}

void messages_and_classes() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = counting_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "tav_platform_test";
  // The result of registering is not checked. CreateWindowA failing would reveal a failed
  // registration.
  RegisterClassA(&wc);
  HWND w = CreateWindowA("tav_platform_test", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                         nullptr);
  check(w != nullptr, "test window created");
  if (w) {
    PostMessageA(w, WM_APP, 0, 0);
    // The count is read right after the call, so pump_messages must dispatch what is already
    // queued before it returns.
    p::pump_messages();
    check_eq(g_delivered, 1, "pump_messages dispatches a posted message");
    PostMessageA(w, WM_APP, 0, 0);
    // wait_pumping must dispatch messages during its 10 ms wait, not just sleep.
    p::wait_pumping(10);
    check_eq(g_delivered, 2, "wait_pumping dispatches a posted message");
    DestroyWindow(w);
  }
  // Posts a quit with exit code 7 and then pumps. The PeekMessageA after it finds the quit only if
  // the pump left WM_QUIT in the queue.
  PostQuitMessage(7);
  p::pump_messages();
  MSG msg = {};
  bool quit = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  check(quit && msg.wParam == 7, "WM_QUIT survives pump_messages for the host's own loop");

  check(p::register_window_classes(), "register_window_classes");
  // The classes already exist at this point. A second call must still report success.
  check(p::register_window_classes(), "registering again counts as success");
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA info = {};
  check(GetClassInfoA(instance, "ql8wcmmn", &info) != 0, "class ql8wcmmn registered");
  // cbWndExtra is the number of extra bytes per window that the class was registered with. 38 is
  // the value required here.
  check(GetClassInfoA(instance, "ql9wcdlg", &info) != 0 && info.cbWndExtra == 38,
        "class ql9wcdlg registered with 38 extra bytes");
  check(GetClassInfoA(instance, "ql0wcdl2", &info) != 0, "class ql0wcdl2 registered");
  WNDCLASSW winfo = {};
  check(GetClassInfoW(instance, L"ql0wcdl3", &winfo) != 0, "class ql0wcdl3 registered");
  // A class registered through the wide API yields Unicode windows, which IsWindowUnicode
  // confirms.
  check(IsWindowUnicode(CreateWindowW(L"ql0wcdl3", L"", 0, 0, 0, 10, 10, nullptr, nullptr, instance,
                                      nullptr)) != 0,
        "ql0wcdl3 windows are Unicode windows");
}

void clock_and_facts() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // A FILETIME counts 100-nanosecond ticks in two 32-bit halves. The shift and OR join them into
  // one 64-bit count.
  std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // Dividing by 10,000,000 turns ticks into seconds. Subtracting 11644473600, the number of
  // seconds between the file-time epoch and the Unix epoch, gives Unix time.
  std::int64_t from_filetime = ticks / 10000000 - 11644473600LL;
  std::int64_t t = p::unix_time();
  // Two seconds either way allow for a second boundary passing between the two reads.
  check(t - from_filetime >= -2 && t - from_filetime <= 2,
        "unix_time agrees with the system clock's file time");
  p::ProcessFacts facts = p::query_process_facts();
  check(facts.nt_family, "an NT-family system");
  check(facts.major_version >= 5, "major version " + std::to_string(facts.major_version));
  BOOL wow64 = FALSE;
  // The result of the call is not checked. If it fails, wow64 stays FALSE.
  IsWow64Process(GetCurrentProcess(), &wow64);
  check_eq(facts.wow64, wow64 != 0, "wow64 matches IsWow64Process");
  check_eq(facts.dbcs_enabled, GetSystemMetrics(SM_DBCSENABLED) != 0, "DBCS flag");
}

// Stop callbacks for timer_wait. The context pointer is ignored: one asks to stop at once, the
// other never does.
bool always_stop(void*) { return true; }
bool never_stop(void*) { return false; }

void calendar_and_waits() {
  SYSTEMTIME s;
  GetLocalTime(&s);
  p::CivilTime t = p::local_time();
  // Only year and month are compared, the coarse fields least likely to change between the two
  // reads taken a moment apart.
  check(t.year == s.wYear && t.month == s.wMonth, "local_time reads the local calendar");
  check(t.weekday >= 0 && t.weekday <= 6 && t.millisecond >= 0 && t.millisecond <= 999,
        "local_time fields in range");
  std::string date, time;
  bool formatted = p::format_user_date_time(t, date, time);
  check(formatted && !date.empty() && !time.empty(),
        "the user's date and time formats: " + date + " " + time);
  p::LegacyDateSettings legacy = p::legacy_date_settings();
  check(legacy.order >= 0 && legacy.order <= 2 && !legacy.date_separator.empty() &&
            !legacy.time_separator.empty(),
        "legacy date settings");
  std::string failed;
  std::uint64_t start = p::monotonic_ms();
  // never_stop never asks to stop, so the wait can only end when its 20 ms run out.
  check(p::timer_wait(20, never_stop, nullptr, failed) == p::TimerWait::kElapsed,
        "a timer wait runs out");
  // Only 10 ms is required of the 20 ms wait, to allow for the coarse timing of the system timer.
  check(p::monotonic_ms() - start >= 10, "the timer wait lasted about its time");
  // always_stop asks to stop, so the call must return kStopped long before its 60000 ms. If the
  // callback were not consulted, the test would block for a minute.
  check(p::timer_wait(60000, always_stop, nullptr, failed) == p::TimerWait::kStopped,
        "a timer wait ends when the run is stopped");
}

void message_box() {
  // The watcher is given the box's caption and IDNO. The checks below expect it to find the box,
  // read its texts, and have the box answer kIdNo.
  tav::test::BoxWatch w("tav platform box", IDNO);
  check(w.started(), "box watcher started");
  if (!w.started()) return;
  int answer = p::show_message_box(0, "Proceed with the test?", "tav platform box",
                                   p::kMbYesNo | p::kMbIconExclamation);
  if (!w.finish()) std::exit(1);  // its thread still uses `w`
  check(w.found(), "the message box appeared with its caption");
  check(w.shows_text("Proceed with the test?"),
        "the box shows its text (seen: " + w.all_texts() + ")");
  check_eq(answer, p::kIdNo, "the box answers the button pressed");
}

// Copies each byte as one UTF-16 unit, which gives the right text for the plain ASCII paths used
// here.
std::u16string wide_of(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Opens with read and write sharing, so the file can be read while another handle holds it. It
// returns "<missing>" when the file cannot be opened, which differs from the empty text of an
// empty file.
std::string file_text(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[256];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

// Files held by others, and whole files replaced beside themselves.
void files(const std::string& temp) {
  const std::string path = temp + "\\held.txt";
  p::File writer;
  // Share mode 0 grants no sharing, so any further open of the file must fail while writer holds
  // it.
  check(writer.open_as(wide_of(path), p::File::How::kWriteNew, 0) == p::File::Opened::kYes,
        "a file is created for writing without sharing");
  p::File reader;
  // The reader asks only for read sharing, but the writer allowed none. The result must be
  // kSharingViolation, told apart from other failures.
  check(reader.open_as(wide_of(path), p::File::How::kReadExisting, p::kShareRead) ==
            p::File::Opened::kSharingViolation,
        "a file held without sharing cannot be opened, and the reason is told apart");
  writer.close();
  check(reader.open_as(wide_of(path), p::File::How::kReadExisting, p::kShareRead) ==
            p::File::Opened::kYes,
        "once let go it opens");
  reader.close();

  const std::string target = temp + "\\kept.txt";
  {
    p::File old;
    old.create_write(wide_of(target), 0);
    old.write("old", 3);
  }
  // Hidden and archive are set here so the replacement can be checked for keeping the hidden flag.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  {
    // This replacement is destroyed without commit. The check after the scope expects the file to
    // still hold "old".
    p::FileReplacement unfinished;
    check(unfinished.begin(wide_of(target), 0), "a replacement begins");
    unfinished.write("partial", 7);
  }
  check_eq(file_text(target), std::string("old"), "an unfinished replacement leaves the file");
  p::FileReplacement out;
  check(out.begin(wide_of(target), 0), "a replacement begins again");
  out.write("new", 3);
  check(out.commit(), "a finished replacement takes the file's place");
  check_eq(file_text(target), std::string("new"), "the file holds the new contents");
  check((GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0,
        "the replaced file keeps its attributes");
  // The new contents were written to a "tav*.tmp" file of the same folder.
  WIN32_FIND_DATAA fd;
  // A replacement's temporary file would match this pattern. Finding none shows that commit did
  // not leave one behind.
  HANDLE left = FindFirstFileA((temp + "\\tav*.tmp").c_str(), &fd);
  check(left == INVALID_HANDLE_VALUE, "nothing is left beside the file");
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
  // A read-only target must make begin fail. The attribute is set back to normal afterwards,
  // because DeleteFileA in remove_tree cannot delete a read-only file.
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
  p::FileReplacement refused;
  check(!refused.begin(wide_of(target), 0), "a read-only file is not replaced");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

// Runs each group in turn, sharing one temporary folder between the settings, paths and files
// groups. It removes that folder before returning the summary of all checks as the exit code.
int main() {
  std::string temp = temp_folder();
  memory_blocks();
  host_blocks();
  address_ranges();
  code_pages();
  settings(temp);
  paths(temp);
  files(temp);
  messages_and_classes();
  clock_and_facts();
  calendar_and_waits();
  message_box();
  remove_tree(temp);
  return tav::test::summary();
}
