// Drives the error dialogs from a second thread: reads their fields back, presses Continue,
// the stop dialog's one button, More Error Info and Traceback, and checks what the call answers.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/error_dialog.h"
#include "platform/system.h"
#include "resources/error_dialogs.h"
#include "tests/windows/checks.h"

namespace p = tav::platform;
using tav::test::check;
using tav::test::check_eq;

namespace {

// Runs a scenario on a second thread while the calling thread sits in the modal dialog. Every
// wait polls with a deadline, and the call returning ends any wait early.
class DialogDriver {
 public:
  static constexpr DWORD kDeadlineMs = 10000;
  static constexpr DWORD kPollMs = 25;

  // `windows` are the captions the safety net closes if the scenario leaves one open.
  DialogDriver(std::function<void(DialogDriver&)> scenario, std::vector<std::string> windows)
      : scenario_(std::move(scenario)), windows_(std::move(windows)) {
    call_returned_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (call_returned_) thread_ = CreateThread(nullptr, 0, &DialogDriver::run, this, 0, nullptr);
  }
  ~DialogDriver() {
    finish();
    if (call_returned_) CloseHandle(call_returned_);
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  bool started() const { return thread_ != nullptr; }

  // Called once the dialog call has returned. False when the driver did not end, in which case
  // the process must not go on using this object.
  bool finish() {
    if (!thread_) return !hung_;
    SetEvent(call_returned_);
    bool done =
        WaitForSingleObject(thread_, tav::test::kWindowAppearsMs + 4 * kDeadlineMs) == WAIT_OBJECT_0;
    CloseHandle(thread_);
    thread_ = nullptr;
    hung_ = !done;
    return done;
  }

  bool call_returned() const { return WaitForSingleObject(call_returned_, 0) == WAIT_OBJECT_0; }

  // The top-level window titled `caption`, or null when the deadline passes or the call ends.
  HWND wait_window(const std::string& caption) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < tav::test::kWindowAppearsMs) {
      if (HWND w = FindWindowA(nullptr, caption.c_str())) return w;
      if (WaitForSingleObject(call_returned_, kPollMs) == WAIT_OBJECT_0)
        return FindWindowA(nullptr, caption.c_str());
    }
    return nullptr;
  }

  // True once `window` is destroyed.
  bool wait_gone(HWND window) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kDeadlineMs) {
      if (!IsWindow(window)) return true;
      Sleep(kPollMs);
    }
    return !IsWindow(window);
  }

 private:
  static DWORD WINAPI run(void* param) {
    auto* self = static_cast<DialogDriver*>(param);
    self->scenario_(*self);
    self->close_leftovers();
    return 0;
  }

  // A scenario that failed half-way must not leave the main thread blocked in a modal loop:
  // close whatever is still open (the dialogs read a close as Exit).
  void close_leftovers() {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kDeadlineMs) {
      if (WaitForSingleObject(call_returned_, 10 * kPollMs) == WAIT_OBJECT_0) return;
      for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (HWND w = FindWindowA(nullptr, it->c_str())) PostMessageA(w, WM_CLOSE, 0, 0);
    }
  }

  std::function<void(DialogDriver&)> scenario_;
  std::vector<std::string> windows_;
  HANDLE call_returned_ = nullptr;
  HANDLE thread_ = nullptr;
  bool hung_ = false;
};

std::string item_text(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void press(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

BOOL CALLBACK collect_static(HWND child, LPARAM param) {
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0) {
    char text[1024] = {};
    GetWindowTextA(child, text, sizeof text);
    if (text[0]) reinterpret_cast<std::vector<std::string>*>(param)->emplace_back(text);
  }
  return TRUE;
}

p::ErrorDialogContent make_content(const std::string& round, bool can_continue) {
  p::ErrorDialogContent c;
  c.caption = "Error:  error dialog test, " + round;
  c.heading = "Error:";
  c.script_path = "C:\\scripts\\" + round + ".tav";
  c.error_text = "3057:  Variable or function not found (" + round + ")";
  c.where_line = "On line 7 of " + round + ".tav";
  c.where_in = "In " + round + ".tav";
  c.failing_line = "total = count + missing_" + round;
  c.product_info = "TAV interpreter\nTAV Version: test";
  c.more_info_title = "More Error Information";
  c.traceback_title = "Traceback of " + round;
  c.can_continue = can_continue;
  c.continue_label = "&Continue";
  c.exit_label = "&Exit";
  c.ok_label = "OK";
  c.more_info_label = "&More Error Info";
  c.traceback_label = "&Traceback";
  c.support_label = "Tech Support &Web Page";
  return c;
}

// Runs one dialog with its driver; returns the answer, or exits when the driver hung.
p::ErrorDialogAnswer run_round(const p::ErrorDialogContent& c,
                               std::function<void(DialogDriver&)> scenario) {
  DialogDriver driver(std::move(scenario), {c.caption, c.more_info_title, c.traceback_title});
  check(driver.started(), "driver started for " + c.caption);
  if (!driver.started()) std::exit(tav::test::summary() | 1);
  p::ErrorDialogAnswer answer = p::show_error_dialog(0, c);
  bool done = driver.finish();
  check(done, "driver finished for " + c.caption);
  if (!done) std::exit(tav::test::summary() | 1);  // its thread still uses `driver`
  return answer;
}

// The fields every error dialog shows, read back from the live window.
void check_fields(HWND dialog, const p::ErrorDialogContent& c) {
  check_eq(item_text(dialog, TAV_ERR_HEADING), c.heading, "field 100 shows the heading");
  check_eq(item_text(dialog, TAV_ERR_SCRIPT_PATH), c.script_path, "field 101 shows the path");
  check_eq(item_text(dialog, TAV_ERR_TEXT), c.error_text, "field 102 shows the error text");
  check_eq(item_text(dialog, TAV_ERR_WHERE_LINE), c.where_line, "field 110 shows the line");
  check_eq(item_text(dialog, TAV_ERR_WHERE_IN), c.where_in, "field 111 shows where");
  check_eq(item_text(dialog, TAV_ERR_FAILING_LINE), c.failing_line,
           "field 120 shows the failing line");
  check_eq(item_text(dialog, TAV_ERR_PRODUCT_INFO), c.product_info,
           "field 130 shows the product information");
}

// ---- round 1: the continue dialog without additional information, answered Continue

void continue_round() {
  p::ErrorDialogContent c = make_content("round one", true);
  p::ErrorDialogAnswer answer = run_round(c, [&c](DialogDriver& d) {
    HWND dialog = d.wait_window(c.caption);
    if (!check(dialog != nullptr, "the continue dialog appeared, titled " + c.caption)) return;
    check_fields(dialog, c);
    HWND more = GetDlgItem(dialog, TAV_ERR_MORE_INFO);
    check(more != nullptr && !IsWindowEnabled(more),
          "More Error Info is disabled without additional information");
    HWND support = GetDlgItem(dialog, TAV_ERR_SUPPORT);
    check(support == nullptr || !IsWindowVisible(support),
          "the support button is hidden without a support address");
    check_eq(item_text(dialog, TAV_ERR_CONTINUE), c.continue_label, "the Continue button");
    check_eq(item_text(dialog, TAV_ERR_EXIT), c.exit_label, "the Exit button");
    press(dialog, TAV_ERR_CONTINUE);
    check(d.wait_gone(dialog), "the continue dialog closed after Continue");
  });
  check(answer == p::ErrorDialogAnswer::kContinue, "Continue answers kContinue");
}

// ---- round 2: the stop dialog with additional information; More Error Info, then its button

void stop_round() {
  p::ErrorDialogContent c = make_content("round two", false);
  c.additional_info = "the array has 3 elements";
  c.support_url = "https://support.example.invalid/";
  p::ErrorDialogAnswer answer = run_round(c, [&c](DialogDriver& d) {
    HWND dialog = d.wait_window(c.caption);
    if (!check(dialog != nullptr, "the stop dialog appeared, titled " + c.caption)) return;
    check_fields(dialog, c);
    check(GetDlgItem(dialog, TAV_ERR_EXIT) == nullptr, "the stop dialog has no Exit button");
    check_eq(item_text(dialog, TAV_ERR_CONTINUE), c.ok_label, "the stop dialog's one button");
    HWND support = GetDlgItem(dialog, TAV_ERR_SUPPORT);
    check(support != nullptr && IsWindowVisible(support),
          "the support button shows when a support address is set");
    HWND more = GetDlgItem(dialog, TAV_ERR_MORE_INFO);
    check(more != nullptr && IsWindowEnabled(more),
          "More Error Info is enabled with additional information");

    press(dialog, TAV_ERR_MORE_INFO);
    HWND box = d.wait_window(c.more_info_title);
    if (check(box != nullptr, "More Error Info opened a box titled " + c.more_info_title)) {
      std::vector<std::string> texts;
      EnumChildWindows(box, collect_static, reinterpret_cast<LPARAM>(&texts));
      bool shows = false;
      for (const auto& t : texts) shows = shows || t == c.additional_info;
      check(shows, "the box shows the additional information");
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      check(d.wait_gone(box), "the additional information box closed");
    }
    check(IsWindow(dialog), "the stop dialog stayed open behind the box");
    press(dialog, TAV_ERR_CONTINUE);
    check(d.wait_gone(dialog), "the stop dialog closed after its button");
  });
  check(answer == p::ErrorDialogAnswer::kExit, "the stop dialog answers kExit");
}

// ---- round 3: the traceback list, then Exit

void traceback_round() {
  p::ErrorDialogContent c = make_content("round three", true);
  char header[128], row1[128], row2[128];
  std::snprintf(header, sizeof header, "%3s %-14s %6s %-32s %s", "#", "Type", "Line#",
                "Error Line", "Source File");
  std::snprintf(row1, sizeof row1, "%3d %-14s %6ld %-32s %s", 1, "while", 4L, "while n < 3",
                "round three.tav");
  std::snprintf(row2, sizeof row2, "%3d %-14s %6ld %-32s %s", 2, "<error>", 7L,
                "total = count + missing", "round three.tav");
  c.traceback_rows = {header, "", row1, row2};
  p::ErrorDialogAnswer answer = run_round(c, [&c](DialogDriver& d) {
    HWND dialog = d.wait_window(c.caption);
    if (!check(dialog != nullptr, "the continue dialog appeared, titled " + c.caption)) return;
    press(dialog, TAV_ERR_TRACEBACK);
    HWND stack = d.wait_window(c.traceback_title);
    if (check(stack != nullptr, "Traceback opened a window titled " + c.traceback_title)) {
      HWND list = GetDlgItem(stack, TAV_STACK_LIST);
      check(list != nullptr, "the traceback window has its list");
      auto count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
      check_eq(count, static_cast<int>(c.traceback_rows.size()), "the list has every row");
      for (int i = 0; i < count && i < static_cast<int>(c.traceback_rows.size()); ++i) {
        char text[256] = {};
        if (SendMessageA(list, LB_GETTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof text))
          SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        check_eq(std::string(text), c.traceback_rows[i], "list row " + std::to_string(i));
      }
      auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0));
      check(font == GetStockObject(SYSTEM_FIXED_FONT), "the list uses the system fixed font");
      PostMessageA(stack, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      check(d.wait_gone(stack), "the traceback window closed");
    }
    check(IsWindow(dialog), "the error dialog stayed open after the traceback");
    press(dialog, TAV_ERR_EXIT);
    check(d.wait_gone(dialog), "the continue dialog closed after Exit");
  });
  check(answer == p::ErrorDialogAnswer::kExit, "Exit answers kExit");
}

}  // namespace

int main() {
  // The templates are linked into this executable, not loaded from the library.
  p::set_module_instance(reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)));
  continue_round();
  stop_round();
  traceback_round();
  return tav::test::summary();
}
