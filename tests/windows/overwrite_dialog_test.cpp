// The overwrite question of the copy family as the user meets it: tav.exe copies onto files
// that exist, and this program, through the UI driver, reads each "Confirm File Replace" box
// (its lines, the two files, the eight buttons) and presses one button per case. What each
// answer did is read from the target files' sizes afterwards: sources hold 5 bytes, targets 3.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "checks.h"
#include "ui_driver.h"

using tav::test::check;
using tav::test::check_eq;
using tav::test::UiDriver;

namespace {

// How long the script may take after the last box has been answered.
constexpr DWORD kRunDeadlineMs = 60000;
constexpr char kTitle[] = "Confirm File Replace";
// These are the button captions with their & accelerators, in the order the box must show them, as
// button_texts joins them.
constexpr char kButtons[] =
    "O&verwrite,Overwrite &All,Use &Newer,Use Ne&wer All,Use O&lder,Use Ol&der All,&Skip,&Cancel";
// Overwrite and Cancel are the standard IDOK and IDCANCEL. The six other answers use IDs 301 to
// 306.
constexpr int kOverwrite = IDOK, kAll = 301, kNewer = 302, kNewerAll = 303, kOlder = 304,
              kOlderAll = 305, kSkip = 306, kCancel = IDCANCEL;

std::string g_dir;

// CREATE_ALWAYS replaces any earlier file. The last-write time is set to noon on 1 June of `year`,
// and the day-of-week field is left at 0.
bool write_file(const std::string& name, const char* text, WORD year) {
  HANDLE f = CreateFileA((g_dir + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  SYSTEMTIME st{year, 6, 0, 1, 12, 0, 0, 0};
  FILETIME ft;
  const bool ok = WriteFile(f, text, static_cast<DWORD>(lstrlenA(text)), &done, nullptr) &&
                  SystemTimeToFileTime(&st, &ft) && SetFileTime(f, nullptr, nullptr, &ft);
  CloseHandle(f);
  return ok;
}

// A source and its target; `newer` makes the source the newer of the two.
bool source_and_target(const std::string& stem, bool newer) {
  // Sources hold "fresh" (5 bytes) and targets hold "old" (3 bytes). With `newer` the source is
  // dated 2022 and the target 2020, and without it the other way round.
  return write_file(stem + ".src", "fresh", newer ? 2022 : 2020) &&
         write_file(stem + ".dst", "old", newer ? 2020 : 2022);
}

// A size of 5 means the source was copied over the target, and 3 means the target was left alone.
bool replaced(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  return GetFileAttributesExA((g_dir + "\\" + name).c_str(), GetFileExInfoStandard, &d) &&
         d.nFileSizeLow == 5;
}

struct Case {
  const char* sources;  // the FileCopy source list; targets are the same names with ".dst"
  int button;
  std::vector<std::pair<std::string, bool>> outcome;  // target, replaced
};

// Each "all" pattern matches two files, one newer and one older than its target. So Use Newer All
// replaces nw1 but keeps nw2, Use Older All does the opposite, and Cancel leaves both c files.
const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {"a", kOverwrite, {{"a.dst", true}}},
      {"all*", kAll, {{"all1.dst", true}, {"all2.dst", true}}},
      {"n", kNewer, {{"n.dst", true}}},
      {"nw*", kNewerAll, {{"nw1.dst", true}, {"nw2.dst", false}}},
      {"o", kOlder, {{"o.dst", false}}},
      {"ol*", kOlderAll, {{"ol1.dst", false}, {"ol2.dst", true}}},
      {"s", kSkip, {{"s.dst", false}}},
      {"c*", kCancel, {{"c1.dst", false}, {"c2.dst", false}}},
  };
  return table;
}

bool prepare() {
  // The second file of each "all" case is older than its target, every other source newer.
  const char* newer[] = {"a", "all1", "n", "nw1", "o", "ol1", "s", "c1", "c2"};
  const char* older[] = {"all2", "nw2", "ol2"};
  bool ok = true;
  // The && stops at the first file that cannot be written.
  for (const char* s : newer) ok = ok && source_and_target(s, true);
  for (const char* s : older) ok = ok && source_and_target(s, false);
  return ok;
}

std::string script() {
  // DirChange makes the relative names in the copies resolve inside the scratch folder.
  std::string s = "cancels = \"\"\nDirChange(\"" + g_dir + "\")\n";
  // Cancel goes to the script's :CANCEL, which records it.
  s += "IntControl(72, 2, \"\", 0, 0)\n";
  // One copy per case, in table order, so the boxes come in the order main answers them. For
  // "all*" the copy is "all*.src" onto "*.dst".
  for (const Case& c : cases())
    s += std::string("FileCopy(\"") + c.sources + ".src\", \"*.dst\", 1)\n";
  return s + "Exit\n:CANCEL\ncancels = \"+\"\nReturn\n";
}

std::string button_texts(HWND box) { return UiDriver::button_texts(box); }

bool shows(HWND box, const std::string& text) { return UiDriver::shows(box, text); }

// Waits for the case's box by its title, checks its lines, files, target size and buttons, then
// presses the case's button and waits until the box is gone.
void answer(UiDriver& ui, const Case& c) {
  const std::string what = std::string("the case ") + c.sources;
  HWND box = ui.wait_for_window(kTitle);
  if (!check(box != nullptr, "the box opens for " + what)) return;
  check(shows(box, "Replace file:") && shows(box, "with file:"), "the box's lines for " + what);
  // The one box of a case asks about whichever of its files the walk meets first.
  bool named = false;
  for (const auto& o : c.outcome) {
    const std::string& target = o.first;
    // Drops ".dst" to get the stem, so "all1.dst" gives "all1", whose source is "all1.src".
    const std::string stem = target.substr(0, target.size() - 4);
    named = named || (shows(box, g_dir + "\\" + target) && shows(box, g_dir + "\\" + stem + ".src"));
  }
  check(named, "the box names a target and its source for " + what);
  bool sizes = false;
  for (const auto& t : UiDriver::static_texts(box))
    sizes = sizes || (t.size() > 10 && t.compare(t.size() - 10, 10, "   3 bytes") == 0);
  check(sizes, "the target's time and size for " + what);
  check_eq(button_texts(box), std::string(kButtons), "the buttons for " + what);
  UiDriver::press(box, c.button);
  check(UiDriver::wait_gone(box), "the box closes for " + what);
}

std::string read_file(const std::string& path) {
  std::string text;
  // Read and write sharing let the output file be read even if another handle to it is still open.
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(f);
  return text;
}

// Only files are deleted, so the directory removal succeeds only when the scratch folder holds no
// subfolders.
void remove_scratch() {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((g_dir + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((g_dir + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(g_dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: overwrite_dialog_test TAV.EXE\n");
    return 2;
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The process ID in the folder name keeps two runs apart.
  g_dir = std::string(temp) + "tav_overwrite_" + std::to_string(GetCurrentProcessId());
  if (!check(CreateDirectoryA(g_dir.c_str(), nullptr) != FALSE, "the scratch folder")) return 1;
  check(prepare(), "the files to copy are written");
  const std::string script_path = g_dir + "\\copy.tav";
  const std::string out_path = g_dir + "\\out.txt";
  {
    const std::string s = script();
    HANDLE f = CreateFileA(script_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    check(f != INVALID_HANDLE_VALUE &&
              WriteFile(f, s.data(), static_cast<DWORD>(s.size()), &done, nullptr),
          "the script is written");
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  }
  // The handle is made inheritable so that tav.exe can write its standard output and error into
  // out.txt.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + std::string(argv[1]) + "\" --vars \"" + script_path + "\"";
  const bool started =
      CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The test's own copy is closed once the child holds its inherited one.
  CloseHandle(out);
  if (!check(started, "tav.exe starts")) return tav::test::summary();
  // The driver looks only for windows of the started tav.exe process.
  UiDriver ui(pi.dwProcessId);
  for (const Case& c : cases()) answer(ui, c);
  const bool ended = WaitForSingleObject(pi.hProcess, kRunDeadlineMs) == WAIT_OBJECT_0;
  // A run that outlasts the deadline is ended so that the file checks and cleanup still happen.
  if (!check(ended, "the script ends")) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (const Case& c : cases())
    for (const auto& [target, want] : c.outcome)
      check_eq(replaced(target), want, "what the answer did to " + target);
  const std::string vars = read_file(out_path);
  // The :CANCEL label sets cancels to "+", so this line appears only if Cancel reached the
  // script's handler.
  check(vars.find("cancels\tSTRING\t+") != std::string::npos, "Cancel raised the cancel error");
  // The script's output is printed only when some check failed.
  if (tav::test::g_failed) std::printf("--- output of the script:\n%s\n", vars.c_str());
  remove_scratch();
  return tav::test::summary();
}
