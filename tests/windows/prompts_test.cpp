// The standard boxes as the user meets them: tav.exe runs a script that opens one box after the
// other, and this program, through the UI driver, reads each box (title, texts, buttons, list
// entries, the selection) and answers it as a user would. What the script received is read from
// its variable listing at the end.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "ui_driver.h"

using tav::test::check;
using tav::test::check_eq;
using tav::test::UiDriver;

namespace {

// The longest wait for tav.exe to end once every box has been answered; if it has not ended by
// then, the check fails and the process is terminated.
constexpr DWORD kRunDeadlineMs = 60000;

// Where pictures of the boxes go (--pictures DIR); empty: none are taken.
std::string g_pictures;

// The box as the user sees it, once it has been painted.
void picture(HWND box, const char* name) {
  // Pictures are taken only with --pictures and only of a box that was found.
  if (g_pictures.empty() || !box) return;
  // The box and all its children are repainted now, so the saved picture shows their drawn
  // contents.
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);  // only for the picture: the checks never wait on time
  UiDriver::save_picture(box, g_pictures + "\\" + name + ".bmp");
}

// At the end of the listing, cancels is expected to be "+++", one "+" for each visit to the
// :CANCEL label: the Plain line box cancelled, the question closed with its close button, and
// Pause cancelled. An IntControl(72, 2, ...) line comes before each of those three boxes. The
// 25000-character Message is expected to show only its first 20000 characters, followed by "...".
const char kScript[] = R"(cancels = ""
IntControl(72, 2, "", 0, 0)
line = AskLine("Line title", "Your name?", "Bob")
hex = AskLine("Hex title", "A letter", "", 2)
ButtonNames("Go", "")
named = AskLine("Named", "Renamed buttons", "x")
IntControl(72, 2, "", 0, 0)
plain = AskLine("Plain", "Standard buttons", "y")
secret = AskPassword("Password title", "Secret?")
yes = AskYesNo("Question", "Go on?")
no = AskYesNo("Question", "Go on?")
IntControl(72, 2, "", 0, 0)
closed = AskYesNo("Question", "Go on?")
hello = Message("Message title", "Hello from the script")
long = Message("Long", StrFill("x", 25000))
two = AskItemList("Colours", "red|green|blue", "|", @unsorted, @multiple, 1)
sorted = ItemSelect("Fruit", "pear apple fig", " ")
trailing = TextSelect("Trailing", "x y z ", " ")
text = AskTextBox("Notes", "Write", "old text", 0, 0)
IntControl(72, 2, "", 0, 0)
paused = Pause("Pause title", "Stop here?")
wide = AskItemList(ChrStringToUnicode("Wide list"), StrCat(ChrHexToUnicode("A903"), "|b"), "|", @unsorted, @single)
wide = ChrUnicodeToHex(wide)
timed = Display(1, "Notice", "Hello")
early = Display(30, "Early", "Press a key")
Exit
:CANCEL
cancels = StrCat(cancels, "+")
Return
)";

// GetTempPathA returns the folder with a trailing backslash, so the name is simply appended.
std::string temp_path(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

// pi is filled by CreateProcessA, and main closes both of its handles. output_path is the file
// that holds the script's stdout and stderr.
struct Run {
  PROCESS_INFORMATION pi{};
  std::string output_path;
};

bool start(const std::string& tav, const std::string& script, Run& run) {
  run.output_path = temp_path("tav_prompts_out.txt");
  // The handle is inheritable, and CreateProcessA is called with inheritance on, so the child can
  // write through it.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // CREATE_ALWAYS empties any output left from an earlier run.
  HANDLE out = CreateFileA(run.output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                           CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out;
  si.hStdError = out;
  si.hStdInput = nullptr;
  // tav.exe gets the --vars flag and the script path, both paths in quotes so spaces survive.
  std::string cmd = "\"" + tav + "\" --vars \"" + script + "\"";
  BOOL ok = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                           &run.pi);
  // The parent's copy is closed at once, and on failure too. The child writes through its own
  // inherited handle.
  CloseHandle(out);
  return ok != FALSE;
}

// Every '\r' is dropped, so each line compares without a trailing CR.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  std::string clean;
  for (char c : text)
    if (c != '\r') clean += c;
  return clean;
}

// A line counts only as an exact whole-line match.
bool has_line(const std::string& out, const std::string& line) {
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

std::string button_texts(HWND box) { return UiDriver::button_texts(box); }

bool shows(HWND box, const std::string& text) { return UiDriver::shows(box, text); }

// Answers a line box: checks what it shows, types `answer` and presses `button`.
void answer_line(UiDriver& ui, const char* title, const char* prompt, const char* shown_default,
                 const char* buttons, const char* answer, int button) {
  // If the box never appears, the check fails and nothing more is done with it.
  HWND box = ui.wait_for_window(title);
  if (!check(box != nullptr, std::string("the box \"") + title + "\" opens")) return;
  picture(box, title);
  check(shows(box, prompt), std::string(title) + " shows its prompt");
  // Control 12 is the edit control in these boxes.
  HWND edit = UiDriver::control(box, 12);
  check_eq(UiDriver::text_of(edit), std::string(shown_default), std::string(title) + " edit text");
  // button_texts gives the captions joined by commas, for example "&Ok,&Cancel".
  check_eq(button_texts(box), std::string(buttons), std::string(title) + " buttons");
  // A null answer leaves the default text in place, which the listing then expects, as with named
  // = x.
  if (answer) UiDriver::type_text(edit, answer);
  UiDriver::press(box, button);
  check(UiDriver::wait_gone(box), std::string(title) + " closes");
}

void answer_question(UiDriver& ui, int button, const char* what) {
  HWND box = ui.wait_for_window("Question");
  if (!check(box != nullptr, std::string("the question opens for ") + what)) return;
  if (button == IDYES) picture(box, "AskYesNo");
  check(shows(box, "Go on?"), std::string("the question shows its text for ") + what);
  // Button 0 means closing the box by its close button rather than pressing one.
  if (button == 0) {
    UiDriver::close(box);
  } else {
    UiDriver::press(box, button);
  }
  check(UiDriver::wait_gone(box), std::string("the question closes for ") + what);
}

void drive(UiDriver& ui) {
  // The listing expects line = Alice, not the default Bob, so the typed text replaces the default.
  answer_line(ui, "Line title", "Your name?", "Bob", "&Ok,&Cancel", "Alice", IDOK);
  answer_line(ui, "Hex title", "A letter", "", "&Ok,&Cancel", "A", IDOK);
  // The script's ButtonNames("Go", "") renames only the first button.
  answer_line(ui, "Named", "Renamed buttons", "x", "Go,&Cancel", nullptr, IDOK);
  // Cancelling here sends the script to :CANCEL, the first "+".
  answer_line(ui, "Plain", "Standard buttons", "y", "&Ok,&Cancel", nullptr, IDCANCEL);

  HWND pw = ui.wait_for_window("Password title");
  if (check(pw != nullptr, "the password box opens")) {
    picture(pw, "AskPassword");
    HWND edit = UiDriver::control(pw, 12);
    // The edit must have the ES_PASSWORD style.
    check((GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD) != 0, "the password is not shown");
    check(shows(pw, "Secret?"), "the password box shows its prompt");
    UiDriver::type_text(edit, "s3cret");
    UiDriver::press(pw, IDOK);
    check(UiDriver::wait_gone(pw), "the password box closes");
  }

  answer_question(ui, IDYES, "Yes");
  answer_question(ui, IDNO, "No");
  // Closing this question is the second trip to :CANCEL.
  answer_question(ui, 0, "the close button");

  HWND hello = ui.wait_for_window("Message title");
  if (check(hello != nullptr, "the message opens")) {
    check(shows(hello, "Hello from the script"), "the message shows its text");
    check_eq(button_texts(hello), std::string("OK"), "the message has one button");
    picture(hello, "Message");
    UiDriver::press(hello, IDOK);
    check(UiDriver::wait_gone(hello), "the message closes");
  }

  HWND lng = ui.wait_for_window("Long");
  if (check(lng != nullptr, "the long message opens")) {
    bool cut = false;
    for (const auto& t : UiDriver::static_texts(lng))
      cut = cut || (t.size() == 20003 && t.compare(19997, 6, "xxx...") == 0);
    check(cut, "a text of 25000 characters shows its first 20000 and \"...\"");
    UiDriver::press(lng, IDOK);
    check(UiDriver::wait_gone(lng), "the long message closes");
  }

  HWND colours = ui.wait_for_window("Colours");
  if (check(colours != nullptr, "the multiple-choice list opens")) {
    // Control 101 is the list control in the list boxes.
    HWND list = UiDriver::control(colours, 101);
    const std::vector<std::string> want{"red", "green", "blue"};
    const std::vector<std::string> got = UiDriver::list_items(list);
    std::string seen;
    for (const auto& i : got) seen += "[" + i + "]";
    check(got == want, "an unsorted list keeps the order given: " + seen);
    HWND ok = UiDriver::control(colours, IDOK);
    check(!UiDriver::enabled(ok), "OK waits for a selection");
    picture(colours, "AskItemList");
    // Picking index 2 (blue) must enable OK. Then index 0 (red) is picked as well. The list allows
    // multiple choices, so the listing expects "red|blue".
    UiDriver::select_item(list, 2);
    check(UiDriver::wait_until([&] { return UiDriver::enabled(ok); }),
          "a selection enables OK");
    UiDriver::select_item(list, 0);
    UiDriver::press(colours, IDOK);
    check(UiDriver::wait_gone(colours), "the list closes");
  }

  HWND fruit = ui.wait_for_window("Fruit");
  if (check(fruit != nullptr, "ItemSelect opens")) {
    HWND list = UiDriver::control(fruit, 101);
    // The script gives "pear apple fig", so this order shows the list was sorted. Index 1 picked
    // below is fig, which the listing expects.
    const std::vector<std::string> want{"apple", "fig", "pear"};
    check(UiDriver::list_items(list) == want, "ItemSelect shows its entries sorted");
    check_eq(UiDriver::selected(list), -1, "no entry is selected at first");
    picture(fruit, "ItemSelect");
    UiDriver::select_item(list, 1);
    UiDriver::double_click(list);
    check(UiDriver::wait_gone(fruit), "a double click ends the list");
  }

  HWND trailing = ui.wait_for_window("Trailing");
  if (check(trailing != nullptr, "TextSelect opens")) {
    HWND list = UiDriver::control(trailing, 101);
    // "x y z " ends with the separator, yet there must be three entries, not four. With nothing
    // picked, trailing is expected empty.
    check_eq(UiDriver::list_items(list).size(), std::size_t{3}, "no empty last entry");
    UiDriver::press(trailing, IDOK);
    check(UiDriver::wait_gone(trailing), "TextSelect closes with nothing selected");
  }

  HWND notes = ui.wait_for_window("Notes");
  if (check(notes != nullptr, "the text box opens")) {
    HWND edit = UiDriver::control(notes, 12);
    check_eq(UiDriver::text_of(edit), std::string("old text"), "the text box shows its default");
    picture(notes, "AskTextBox");
    check((GetWindowLongA(edit, GWL_STYLE) & ES_MULTILINE) != 0, "the text box has many lines");
    // The listing shows this CR LF as the escaped text one\r\ntwo.
    UiDriver::type_text(edit, "one\r\ntwo");
    UiDriver::press(notes, IDOK);
    check(UiDriver::wait_gone(notes), "the text box closes");
  }

  HWND pause = ui.wait_for_window("Pause title");
  if (check(pause != nullptr, "Pause opens")) {
    check(shows(pause, "Stop here?"), "Pause shows its text");
    picture(pause, "Pause");
    // Cancelling Pause is the third trip to :CANCEL.
    UiDriver::press(pause, IDCANCEL);
    check(UiDriver::wait_gone(pause), "Pause closes");
  }

  HWND wide = ui.wait_for_window("Wide list");
  if (check(wide != nullptr, "the Unicode list opens")) {
    HWND list = UiDriver::control(wide, 101);
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, 0, 0);
    // The buffer has room for the terminator and is at least one character long.
    std::wstring first(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, L'\0');
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first.data()));
    // Exactly one character is expected, 0x03A9. The script turns its pick back to hex, and the
    // listing expects "A903".
    check(length == 1 && first[0] == 0x03A9, "the Unicode list shows a character no ANSI page has");
    UiDriver::select_item(list, 0);
    UiDriver::press(wide, IDOK);
    check(UiDriver::wait_gone(wide), "the Unicode list closes");
  }

  HWND notice = ui.wait_for_window("Notice");
  if (check(notice != nullptr, "Display shows its notice")) {
    // Nothing is pressed here: this notice must go away on its own, and the listing expects timed
    // = 0.
    check(UiDriver::wait_gone(notice), "the notice closes when its time runs out");
  }
  HWND early = ui.wait_for_window("Early");
  if (check(early != nullptr, "the second notice opens")) {
    picture(early, "Display");
    UiDriver::press(early, IDOK);
    // A shorter limit is passed here, so the key press closes this notice rather than its own
    // timer. The listing expects early = 1.
    check(UiDriver::wait_gone(early, 5000), "a key press closes the notice before its time");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: prompts_test TAV.EXE [--pictures DIR]\n");
    return 2;
  }
  // --pictures is recognised only as the second argument, followed by the folder.
  if (argc >= 4 && std::string(argv[2]) == "--pictures") g_pictures = argv[3];
  const std::string script = temp_path("tav_prompts.tav");
  {
    std::ofstream f(script, std::ios::binary);
    f << kScript;
  }
  Run run;
  // If tav.exe does not start, no box is driven and only the summary is returned.
  if (!check(start(argv[1], script, run), "tav.exe starts")) return tav::test::summary();
  // The driver looks for boxes of the child process only.
  UiDriver ui(run.pi.dwProcessId);
  drive(ui);
  const bool ended = WaitForSingleObject(run.pi.hProcess, kRunDeadlineMs) == WAIT_OBJECT_0;
  if (!check(ended, "the script ends")) TerminateProcess(run.pi.hProcess, 1);
  CloseHandle(run.pi.hThread);
  CloseHandle(run.pi.hProcess);
  const std::string out = read_file(run.output_path);
  // Each expected line is the variable's name, type and value, separated by tabs.
  const char* lines[] = {
      "line\tSTRING\tAlice",     "hex\tSTRING\t4100",        "named\tSTRING\tx",
      "secret\tUNICODE\ts3cret", "yes\tINT\t1",              "no\tINT\t0",
      "two\tSTRING\tred|blue",   "sorted\tSTRING\tfig",      "trailing\tSTRING\t",
      "text\tSTRING\tone\\r\\ntwo", "cancels\tSTRING\t+++", "timed\tINT\t0",
      "long\tINT\t1",          "hello\tINT\t1",           "wide\tSTRING\tA903",
      "early\tINT\t1",
  };
  for (const char* line : lines) check(has_line(out, line), std::string("the script got ") + line);
  // On any failure, the whole listing is printed for diagnosis.
  if (tav::test::g_failed) std::printf("--- output of the script:\n%s\n", out.c_str());
  DeleteFileA(script.c_str());
  DeleteFileA(run.output_path.c_str());
  return tav::test::summary();
}
