// The window, keystroke and mouse functions against real windows: this program starts the probe
// (argv[2]), runs scripts in tav.exe (argv[1]) that find, move, hide, show, type into, drive the
// menus of and close it, and checks from the probe's record and from the system what really
// happened. Wine's notepad serves as a second, foreign target.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli.h"
#include "tests/windows/checks.h"
#include "tests/windows/inside_library.h"
#include "tests/windows/probe_window.h"

namespace {

using tav::test::check;
using tav::test::check_eq;
using tav::test::expect;
using tav::test::has_line;
using tav::test::read_text;
using tav::test::run_inside;

// g_tav and g_probe are the program paths from the command line. g_dir is the scratch folder and
// ends in a backslash, so file names are appended to it directly.
std::string g_tav;
std::string g_probe;
std::string g_dir;
// 15000 ms is the limit for every poll and every wait on a process or thread.
constexpr DWORD kDeadlineMs = 15000;

// Polls `ready` every 50 ms until it holds or the deadline passes.
template <class Ready>
bool poll_until(Ready ready, DWORD deadline_ms = kDeadlineMs) {
  // Unsigned subtraction of tick counts gives the elapsed time even when GetTickCount wraps
  // around.
  DWORD start = GetTickCount();
  for (;;) {
    // ready is tested before the deadline, so a condition that comes true just as time runs out
    // still counts.
    if (ready()) return true;
    if (GetTickCount() - start > deadline_ms) return false;
    Sleep(50);
  }
}

// Runs the script through the shared helper with the tav program and the scratch folder. The
// checks then search the output for lines of the form name TAB type TAB value.
std::string run_script(const std::string& name, const std::string& script) {
  return tav::test::run_tav_script(g_tav, g_dir, name, script);
}

// What a probe window wrote down.
struct Record {
  // The record file of the probe running inside this process. received polls up to the deadline
  // for a whole line.
  std::string path;
  std::string record() const { return read_text(path); }
  bool received(const std::string& line) const {
    return poll_until([&] { return has_line(record(), line); });
  }
};

// ---- the probe

struct Probe {
  // Zero-initialised, so the destructor can tell whether a process was ever started.
  PROCESS_INFORMATION pi{};
  std::string record_path;
  HWND window = nullptr;

  bool start(const std::string& title) {
    record_path = g_dir + "probe_record.txt";
    // An old record from an earlier run is deleted, so its lines cannot satisfy the polls below.
    DeleteFileA(record_path.c_str());
    // Each part is quoted so paths and titles with spaces stay single arguments.
    std::string cmd = "\"" + g_probe + "\" \"" + record_path + "\" \"" + title + "\"";
    // CreateProcessA may write into the command line, so it gets a writable copy with a
    // terminating zero.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      std::printf("cannot start %s (%lu)\n", cmd.c_str(), GetLastError());
      return false;
    }
    // Waits for both the window of class TavProbe with this title and the "ready" line, so input
    // is not sent before the probe records it.
    bool up = poll_until([&] {
      window = FindWindowA("TavProbe", title.c_str());
      return window && has_line(record(), "ready");
    });
    // On timeout, prints whatever window was found and the record, to help diagnose the failure.
    if (!up) std::printf("window %p, record:\n%s\n", static_cast<void*>(window), record().c_str());
    return up;
  }

  std::string record() const { return read_text(record_path); }

  bool received(const std::string& line) const {
    return poll_until([&] { return has_line(record(), line); });
  }

  bool received_start(const std::string& start) const {
    // The leading "\n" makes a match at the very start of the record count, and a search for "\n"
    // + start matches only at the beginning of a line.
    return poll_until([&] { return ("\n" + record()).find("\n" + start) != std::string::npos; });
  }

  // Waits up to the deadline for the probe's process to end.
  bool exited() const { return WaitForSingleObject(pi.hProcess, kDeadlineMs) == WAIT_OBJECT_0; }

  // Ends the probe if it is still running and closes both handles that CreateProcessA returned.
  ~Probe() {
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
  }
};

// Works with both Probe and Record, since it uses only their received and record members. On
// failure it prints the whole record.
template <class Recorded>
void expect_record(const Recorded& p, const std::string& line, const std::string& what) {
  if (!check(p.received(line), what + ": " + line))
    std::printf("--- record:\n%s---\n", p.record().c_str());
}

// The lines of the record from the first that starts with `from`.
std::string record_after(const Probe& p, const std::string& from) {
  // The offset found in "\n" + r points at the added newline, which is also the offset of the
  // line's first character in r. So r.substr(at) starts exactly at that line.
  std::string r = p.record();
  std::size_t at = ("\n" + r).find("\n" + from);
  return at == std::string::npos ? "" : r.substr(at);
}

// One script tries title patterns, window ids, children, listing, state, program name and error
// codes. Each result is read back as a name TAB type TAB value line.
void finding_cases() {
  std::string out = run_script(
      "find",
      "IntControl(46, 0, 0, 0, 0)\n"
      "prefix = WinExist(\"TAV Probe\")\n"
      "tail_any = WinExist(\"~ - Main\")\n"
      "tail_end = WinExist(\"~Main~\")\n"
      "whole = WinExist(\"TAV Probe - Main~\")\n"
      "wrong_case = WinExist(\"tav probe\")\n"
      "not_prefix = WinExist(\"Probe\")\n"
      "not_end = WinExist(\"~TAV~\")\n"
      "not_whole = WinExist(\"TAV Probe~\")\n"
      "id = WinIdGet(\"TAV Probe\")\n"
      "by_id = WinExist(id)\n"
      "dead = WinExist(\"#WIN$ID#00000000\")\n"
      "child = WinExistChild(\"TAV Probe\", \"&Alpha\")\n"
      "no_child = WinExistChild(\"TAV Probe\", \"Gamma\")\n"
      "listed = StrIndex(WinItemize(), \"TAV Probe - Main\", 0, @FWDSCAN) > 0\n"
      "first = WinItemizeEx(\"TAV Probe\", 0, 0, 0)\n"
      "children = WinItemChild(\"TAV Probe\")\n"
      "state = WinState(\"TAV Probe\")\n"
      "exe = StrIndexNC(WinExeName(\"TAV Probe\"), \"probe_app.exe\", 0, @FWDSCAN) > 0\n"
      "config = WinConfig()\n"
      "ErrorMode(@OFF)\n"
      "missing = WinActivate(\"No Such Window\")\n"
      "missing = LastError()\n"
      "bad_multiple = WinItemizeEx(\"\", 2, 0, 0)\n"
      "bad_multiple = LastError()\n"
      "bad_pid = WinItemProcId(1, 0, 0)\n"
      "bad_pid = LastError()\n"
      "bad_window = SendMessageA(\"abc\", 12, 0, \"x\")\n"
      "bad_window = LastError()\n");
  expect(out, "prefix\tINT\t1", "a title prefix finds the window");
  expect(out, "tail_any\tINT\t1", "~text finds text anywhere");
  expect(out, "tail_end\tINT\t1", "~text~ finds text at the end");
  expect(out, "whole\tINT\t1", "text~ finds the whole title");
  expect(out, "wrong_case\tINT\t0", "case counts");
  expect(out, "not_prefix\tINT\t0", "a plain name is a prefix only");
  expect(out, "not_end\tINT\t0", "~text~ needs the text at the end");
  expect(out, "not_whole\tINT\t0", "text~ needs the whole title");
  // The expected id is the probe window's handle written as eight upper-case hex digits. The
  // unsigned cast keeps its low 32 bits.
  char id[32];
  std::snprintf(id, sizeof id, "#WIN$ID#%08X",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(FindWindowA("TavProbe", nullptr))));
  expect(out, std::string("id\tSTRING\t") + id, "WinIdGet gives the handle as an id");
  expect(out, "by_id\tINT\t1", "the id names the window");
  expect(out, "dead\tINT\t0", "an id of no window finds nothing");
  expect(out, "child\tINT\t1", "a button is found among the children");
  expect(out, "no_child\tINT\t0", "a missing child is not found");
  expect(out, "listed\tINT\t1", "WinItemize lists the probe");
  expect(out, "first\tUNICODE\tTAV Probe - Main", "WinItemizeEx gives the first match only");
  expect(out, "children\tUNICODE\t&Alpha\\tBeta", "WinItemChild lists the titled children");
  expect(out, "state\tINT\t2", "a shown window is normal");
  expect(out, "exe\tINT\t1", "WinExeName names the probe's program");
  expect(out, "config\tINT\t45", "WinConfig");
  expect(out, "missing\tINT\t1045", "a missing window raises at once without retries");
  expect(out, "bad_multiple\tINT\t1538", "a 'multiple' flag other than 0 or 1");
  expect(out, "bad_pid\tINT\t1583", "process id 1");
  expect(out, "bad_window\tINT\t1770", "a window that is neither an id nor a number");
}

// Errors that end the run whatever the error mode says.
void severe_error_cases() {
  // Each script runs after ErrorMode(@OFF), and its output must still contain the error number:
  // these errors end the run regardless of the mode.
  struct Case {
    const char* script;
    const char* error;
    const char* what;
  } cases[] = {
      {"WinPlaceGet(4, \"TAV Probe\")\n", "error 3199", "a placement type other than 1 to 3"},
      {"WinPlaceSet(@normal, \"TAV Probe\", \"1 2 3\")\n", "error 3202",
       "three numbers for a normal placement"},
      {"MouseInfo(11)\n", "error 3205", "MouseInfo request 11"},
      {"WaitForKeyEx(\"{CAPSLOCK}\", 0)\n", "error 3123", "a key the waits do not know"},
  };
  for (const Case& c : cases) {
    std::string out = run_script("severe", std::string("ErrorMode(@OFF)\n") + c.script);
    check(out.find(c.error) != std::string::npos, std::string(c.what) + ": " + c.error);
  }
}

// The script places the window in thousandths of the screen. px turns thousandths into pixels with
// MulDiv, and th turns pixels back into thousandths by truncating.
void moving_cases(Probe& p) {
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  std::string out = run_script(
      "move",
      "placed = WinPlace(100, 100, 600, 500, \"TAV Probe\")\n"
      "where = WinPosition(\"TAV Probe\")\n"
      "WinPlace(200, 50, @noresize, @noresize, \"TAV Probe\")\n"
      "moved = WinPosition(\"TAV Probe\")\n"
      "normal = WinPlaceGet(@normal, \"TAV Probe\")\n");
  expect(out, "placed\tINT\t1", "WinPlace returns 1");
  RECT r{};
  GetWindowRect(p.window, &r);
  // For example, on a screen 1920 pixels wide, px(100, 1920) is 192.
  auto px = [](int t, int whole) { return MulDiv(t, whole, 1000); };
  // th(192, 1920) is 192000 / 1920 = 100. The product is taken in long long so it cannot overflow.
  // The expected strings go through px and then th, because rounding to pixels can shift a value
  // by a thousandth.
  auto th = [](int v, int whole) { return static_cast<int>(static_cast<long long>(v) * 1000 / whole); };
  // After the second move: left 200, top 50 in thousandths, the size of the first placement.
  int width = px(600, sw) - px(100, sw), height = px(500, sh) - px(100, sh);
  check_eq(static_cast<int>(r.left), px(200, sw), "@noresize moves the left edge");
  check_eq(static_cast<int>(r.top), px(50, sh), "@noresize moves the top edge");
  check_eq(static_cast<int>(r.right - r.left), width, "@noresize keeps the width");
  check_eq(static_cast<int>(r.bottom - r.top), height, "@noresize keeps the height");
  char want[96];
  std::snprintf(want, sizeof want, "where\tSTRING\t%d,%d,%d,%d", th(px(100, sw), sw),
                th(px(100, sh), sh), th(px(600, sw), sw), th(px(500, sh), sh));
  expect(out, want, "WinPosition reads the placed rectangle back");
  // The right and bottom edges are the new left and top plus the kept width and height.
  std::snprintf(want, sizeof want, "moved\tSTRING\t%d,%d,%d,%d", th(px(200, sw), sw),
                th(px(50, sh), sh), th(px(200, sw) + width, sw), th(px(50, sh) + height, sh));
  expect(out, want, "WinPosition after a move without resizing");

  // The checks expect WinState to give -1 for a hidden window and 2 for a normal one.
  out = run_script("hide", "h = WinHide(\"TAV Probe\")\ns = WinState(\"TAV Probe\")\n");
  expect(out, "s\tINT\t-1", "a hidden window's state");
  check(!IsWindowVisible(p.window), "WinHide hides the probe");
  out = run_script("show", "h = WinShow(\"TAV Probe\")\ns = WinState(\"TAV Probe\")\n");
  expect(out, "s\tINT\t2", "a shown window's state");
  check(IsWindowVisible(p.window), "WinShow shows the probe");
  run_script("iconize", "WinIconize(\"TAV Probe\")\n");
  // Polled, because the probe process may finish minimising after the script has returned.
  check(poll_until([&] { return IsIconic(p.window) != 0; }), "WinIconize minimises the probe");
  expect_record(p, "syscommand 61472", "the probe received SC_MINIMIZE");
  run_script("restore", "WinShow(\"TAV Probe\")\n");
  check(poll_until([&] { return !IsIconic(p.window); }), "WinShow restores the probe");
  out = run_script("title", "t = WinTitle(\"TAV Probe\", \"TAV Probe - Renamed\")\n"
                            "n = WinExist(\"~Renamed~\")\nWinTitle(\"~Renamed\", \"TAV Probe - Main\")\n");
  expect(out, "n\tINT\t1", "the new title finds the window");
  char title[64] = {};
  // The script renamed the window, found it by the new title, and renamed it back. The system's
  // own title must show the original again.
  GetWindowTextA(p.window, title, sizeof title);
  check_eq(std::string(title), "TAV Probe - Main", "WinTitle set the title back");
}

// Sends plain and shifted letters, left and right modifiers, an extended key, a keypad key and a
// repeated tab to the probe. It then reads back from the record which virtual key, extended flag
// and scan code each one arrived with.
void key_cases(Probe& p) {
  std::string out = run_script(
      "keys",
      "IntControl(88, 1, 0, 0, 0)\n"
      "r = SendKeysTo(\"TAV Probe\", \"aB{LCONTROL}{RCONTROL}{LALT}{RALT}{HOME}{NUMPAD5}{TAB 2}\")\n"
      "ErrorMode(@OFF)\n"
      "bad = SendKey(\"x{NOSUCHKEY}y\")\n"
      "far = SendKey(\"a\", 90000)\n"
      "far = LastError()\n");
  expect(out, "r\tINT\t0", "SendKeysTo returns 0");
  expect(out, "bad\tINT\t-1", "an unknown key name gives -1");
  expect(out, "far\tINT\t1020", "a delay above a day");
  expect_record(p, "char 97", "a lower-case a arrives");
  expect_record(p, "keydown 16 ext=0 scan=42", "B is sent with the left Shift");
  expect_record(p, "char 66", "an upper-case B arrives");
  // Each named modifier arrives as itself: the left-hand keys without the extended flag.
  expect_record(p, "keydown 17 ext=0 scan=29", "{LCONTROL} is the left Ctrl");
  expect_record(p, "keydown 17 ext=1 scan=29", "{RCONTROL} is the right Ctrl");
  expect_record(p, "syskeydown 18 ext=0 scan=56", "{LALT} is the left Alt");
  expect_record(p, "syskeydown 18 ext=1 scan=56", "{RALT} is the right Alt");
  expect_record(p, "keydown 36 ext=1 scan=71", "{HOME} is the extended Home");
  // Some systems give no scan code for the keypad keys: the key and its flag are what count.
  check(p.received_start("keydown 101 ext=0 "), "{NUMPAD5} is the keypad 5, not extended");
  // Tabs are searched only after the keypad line, so tabs recorded elsewhere are not counted. The
  // second search starts one character past the first match.
  std::string tabs = record_after(p, "keydown 101");
  std::size_t first = tabs.find("keydown 9 "), second = tabs.find("keydown 9 ", first + 1);
  check(first != std::string::npos && second != std::string::npos, "{TAB 2} sends two tabs");
  // 'x' (120) comes before the unknown key name and must arrive, while 'y' (121) comes after it
  // and must not.
  check(p.received("char 120"), "the keys before an unknown name were sent");
  check(!has_line(p.record(), "char 121"), "nothing after an unknown name is sent");
  // The high bit 0x8000 of GetAsyncKeyState means the key is down right now.
  check(!(GetAsyncKeyState(VK_CONTROL) & 0x8000) && !(GetAsyncKeyState(VK_MENU) & 0x8000) &&
            !(GetAsyncKeyState(VK_SHIFT) & 0x8000),
        "no modifier is left down");
}

// ---- the probe window inside this process: the system lets a program read the menus of its own
// windows, where some systems refuse another program's

DWORD WINAPI inside_window_thread(void* ready) {
  // Widens the scratch folder byte by byte for the wide record path.
  std::wstring path(g_dir.begin(), g_dir.end());
  // Shows the probe and runs its message loop on this thread. The ready event is set after
  // showing, and also when showing fails, so the main thread never waits the full deadline for
  // nothing.
  if (tav::probe::show_probe(GetModuleHandleW(nullptr), path + L"inside_record.txt",
                             L"TAV Probe - Inside", SW_SHOW)) {
    SetEvent(ready);
    tav::probe::run_probe();
  }
  SetEvent(ready);
  return 0;
}

void menu_and_click_cases() {
  tav::host::EngineEntries engine;
  if (!check(tav::test::load_library_engine(engine), "the library loads into the test")) return;
  // A manual-reset event that starts unsignalled, so both SetEvent calls in the thread are
  // harmless.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, inside_window_thread, ready, 0, nullptr);
  WaitForSingleObject(ready, kDeadlineMs);
  Record rec{g_dir + "inside_record.txt"};
  HWND window = FindWindowA("TavProbe", "TAV Probe - Inside");
  if (check(window != nullptr, "the probe window shows inside the test")) {
    std::string out = run_inside(
        engine, g_dir, "menus",
        "a = SendMenusTo(\"TAV Probe - Inside\", \"File|Recent|Second\")\n"
        "b = SendMenusTo(\"TAV Probe - Inside\", \"File Save As\")\n"
        "ErrorMode(@OFF)\n"
        "c = SendMenusTo(\"TAV Probe - Inside\", \"File|Nothing\")\n"
        "c = LastError()\n"
        "e = SendMenusTo(\"No Such Window\", \"File|Exit\")\n"
        "e = LastError()\n"
        "ErrorMode(@CANCEL)\n"
        "d = SendMenusTo(\"TAV Probe - Inside\", \"tools dialog\")\n"
        "w = WinWaitExist(\"Probe Dialog\", 10)\n"
        "k = MouseClickBtn(\"Probe Dialog\", \"\", \"ok\")\n"
        "m = MouseClickBtn(\"TAV Probe - Inside\", \"\", \"alpha\")\n"
        "ErrorMode(@OFF)\n"
        "n = MouseClickBtn(\"TAV Probe - Inside\", \"\", \"Gamma\")\n"
        "n = LastError()\n"
        "o = MouseClickBtn(\"\", \"Alpha\", \"Alpha\")\n"
        "o = LastError()\n");
    expect(out, "a\tINT\t1", "a submenu item by its path");
    expect_record(rec, "command 112", "File|Recent|Second arrives as its command");
    expect(out, "b\tINT\t1", "an item with an accelerator text");
    expect_record(rec, "command 102", "File Save As arrives as its command");
    expect(out, "c\tINT\t1316", "a path that names no item");
    expect(out, "e\tINT\t1045", "a menu of a window that is not there");
    expect(out, "w\tINT\t1", "the child dialog is found");
    expect_record(rec, "dialog open", "the dialog opened");
    expect(out, "k\tINT\t1", "the dialog's OK button");
    expect_record(rec, "dialog command 2001", "the dialog received the click");
    expect(out, "m\tINT\t1", "the Alpha button by its caption without &");
    expect_record(rec, "command 1001", "the Alpha button received the click");
    expect(out, "n\tINT\t1444", "a caption that no button has");
    expect(out, "o\tINT\t1441", "a child without a parent");
    // Closing the window ends run_probe, so the thread returns and the wait below finishes.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  WaitForSingleObject(thread, kDeadlineMs);
  CloseHandle(thread);
  CloseHandle(ready);
}

// Must run last on the external probe, because it closes the window and the process then ends.
void closing_cases(Probe& p) {
  std::string out = run_script(
      "close",
      "c = WinClose(\"TAV Probe\")\n"
      "gone = WinWaitClose(\"TAV Probe\", 10)\n"
      "e = WinExist(\"TAV Probe\")\n");
  expect(out, "c\tINT\t1", "WinClose returns 1");
  expect_record(p, "close", "the probe received the close command");
  expect(out, "gone\tINT\t1", "WinWaitClose saw the window go");
  expect(out, "e\tINT\t0", "the closed window is not found");
  check(p.exited(), "the probe ended");
}

void notepad_cases() {
  PROCESS_INFORMATION pi{};
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // CreateProcessA may write into its command line, so a writable array is passed instead of a
  // literal.
  char cmd[] = "notepad.exe";
  if (!check(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi),
             "notepad starts"))
    return;
  std::string out = run_script(
      "notepad",
      "w = WinWaitExist(\"~Notepad\", 15)\n"
      "IntControl(88, 1, 0, 0, 0)\n"
      "r = SendKeysTo(\"~Notepad\", \"hello {+} 1\")\n"
      "active = WinGetActive()\n");
  expect(out, "w\tINT\t1", "notepad's window is found");
  expect(out, "r\tINT\t0", "keys sent to notepad");
  expect(out, "active\tSTRING\tUntitled - Notepad", "notepad is the active window");
  // The typed text is read straight from the system: the top-level window of class Notepad, then
  // its Edit child.
  HWND top = FindWindowA("Notepad", nullptr);
  HWND edit = top ? FindWindowExA(top, nullptr, "Edit", nullptr) : nullptr;
  std::string text;
  bool typed = poll_until([&] {
          char buf[64] = {};
          // Another program's control answers only WM_GETTEXT with its text.
          if (edit) SendMessageA(edit, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
          text = buf;
          return text == "hello + 1";
        });
  check(typed, "notepad's edit control holds the keys (got \"" + text + "\")");
  // Terminated rather than closed, since the edit control holds typed text that was never saved.
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, kDeadlineMs);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

// The external probe lives in its own scope, so its destructor ends the process before the
// in-process probe and notepad run.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: probe_test TAV.EXE PROBE_APP.EXE\n");
    return 2;
  }
  g_tav = argv[1];
  g_probe = argv[2];
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The folder name ends in a backslash, which g_dir users rely on when appending file names.
  g_dir = std::string(temp) + "tav_probe_test\\";
  CreateDirectoryA(g_dir.c_str(), nullptr);
  {
    Probe p;
    // Every case after this needs the probe's window, so all of them are skipped if it does not
    // start.
    if (check(p.start("TAV Probe - Main"), "the probe starts and shows its window")) {
      finding_cases();
      severe_error_cases();
      moving_cases(p);
      key_cases(p);
      closing_cases(p);
    }
  }
  menu_and_click_cases();
  notepad_cases();
  return tav::test::summary();
}
