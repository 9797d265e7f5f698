// Test helper: a second thread that waits for a message box by its caption, reads its text and
// presses one of its buttons, so a test can drive a modal box that blocks its own thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "checks.h"

namespace tav::test {

class BoxWatch {
 public:
  static constexpr DWORD kDeadlineMs = 10000;
  static constexpr DWORD kPollMs = 25;

  // Starts watching for a top-level window titled `caption`; `button` is the command it sends.
  BoxWatch(std::string caption, int button)
      : caption_(std::move(caption)), button_(button), calling_thread_(GetCurrentThreadId()) {
    call_returned_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (call_returned_) thread_ = CreateThread(nullptr, 0, &BoxWatch::run, this, 0, nullptr);
  }
  ~BoxWatch() {
    finish();
    if (call_returned_) CloseHandle(call_returned_);
  }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  bool started() const { return thread_ != nullptr; }

  // Called once the call that shows the box has returned. False when the watcher did not end,
  // in which case the process must not go on using this object.
  bool finish() {
    if (!thread_) return !finished_failed_;
    SetEvent(call_returned_);
    // The watcher's own deadlines bound it; this only guards against a hung watcher.
    bool done = WaitForSingleObject(thread_, kWindowAppearsMs + 2 * kDeadlineMs) == WAIT_OBJECT_0;
    CloseHandle(thread_);
    thread_ = nullptr;
    finished_failed_ = !done;
    return done;
  }

  bool found() const { return found_; }
  bool on_calling_thread() const { return on_calling_thread_; }
  bool closed() const { return closed_; }
  // The texts of the box's static controls: its message.
  const std::vector<std::string>& texts() const { return texts_; }
  bool shows_text(const std::string& text) const {
    for (const auto& t : texts_)
      if (t == text) return true;
    return false;
  }
  std::string all_texts() const {
    std::string s;
    for (const auto& t : texts_) s += (s.empty() ? "" : " | ") + t;
    return s;
  }

 private:
  static bool within(DWORD start, DWORD span) { return GetTickCount() - start < span; }

  static BOOL CALLBACK collect(HWND child, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0) {
      char text[1024] = {};
      GetWindowTextA(child, text, sizeof text);
      if (text[0]) reinterpret_cast<BoxWatch*>(param)->texts_.emplace_back(text);
    }
    return TRUE;
  }

  static DWORD WINAPI run(void* param) {
    static_cast<BoxWatch*>(param)->watch();
    return 0;
  }

  void watch() {
    DWORD start = GetTickCount();
    HWND box = nullptr;
    while (within(start, kWindowAppearsMs)) {
      box = FindWindowA(nullptr, caption_.c_str());
      if (box) break;
      // A modal box exists only while the call runs: once it has returned, stop looking.
      if (WaitForSingleObject(call_returned_, kPollMs) == WAIT_OBJECT_0) {
        box = FindWindowA(nullptr, caption_.c_str());
        break;
      }
    }
    if (!box) return;
    found_ = true;
    on_calling_thread_ = GetWindowThreadProcessId(box, nullptr) == calling_thread_;
    EnumChildWindows(box, &BoxWatch::collect, reinterpret_cast<LPARAM>(this));
    // A button press is what a user does; WM_CLOSE is the fallback if the box ignores it.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
    DWORD close_start = GetTickCount();
    bool sent_close = false;
    while (within(close_start, kDeadlineMs)) {
      if (!IsWindow(box)) {
        closed_ = true;
        return;
      }
      if (!sent_close && !within(close_start, kDeadlineMs / 2)) {
        PostMessageA(box, WM_CLOSE, 0, 0);
        sent_close = true;
      }
      WaitForSingleObject(call_returned_, kPollMs);
    }
  }

  std::string caption_;
  int button_;
  DWORD calling_thread_;
  HANDLE call_returned_ = nullptr;
  HANDLE thread_ = nullptr;
  bool finished_failed_ = false;
  bool found_ = false;
  bool on_calling_thread_ = false;
  bool closed_ = false;
  std::vector<std::string> texts_;
};

}  // namespace tav::test
