// Test helper: drives the windows of a program as its user would. It finds a top-level window by
// its title (of this process or of another one), reads its texts and controls (static texts,
// buttons, list entries and the selection, edit texts), types into edit controls, selects list
// entries and presses buttons. Every wait polls with a deadline.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "checks.h"

namespace tav::test {

struct Control {
  HWND window = nullptr;
  int id = 0;
  std::string kind;  // the window class, lower case: "static", "button", "edit", "listbox"
  std::string text;
  bool enabled = true;
  bool visible = true;
};

class UiDriver {
 public:
  static constexpr DWORD kDeadlineMs = 15000;
  static constexpr DWORD kPollMs = 25;

  // Only windows of this process id count when it is not 0.
  explicit UiDriver(DWORD process = 0) : process_(process) {}

  // The visible top-level window with this exact title, waiting up to `deadline_ms`; nullptr
  // when none appeared.
  HWND wait_for_window(const std::string& title, DWORD deadline_ms = kWindowAppearsMs) const {
    const DWORD start = GetTickCount();
    do {
      if (HWND w = find_window(title)) return w;
      Sleep(kPollMs);
    } while (GetTickCount() - start < deadline_ms);
    return nullptr;
  }

  // True once `w` no longer exists, waiting up to `deadline_ms`.
  static bool wait_gone(HWND w, DWORD deadline_ms = kDeadlineMs) {
    const DWORD start = GetTickCount();
    while (IsWindow(w)) {
      if (GetTickCount() - start >= deadline_ms) return false;
      Sleep(kPollMs);
    }
    return true;
  }

  // Waits until `ready()` holds, up to `deadline_ms`.
  template <class Condition>
  static bool wait_until(Condition ready, DWORD deadline_ms = kDeadlineMs) {
    const DWORD start = GetTickCount();
    while (!ready()) {
      if (GetTickCount() - start >= deadline_ms) return false;
      Sleep(kPollMs);
    }
    return true;
  }

  static std::string text_of(HWND w) {
    // WM_GETTEXT is carried across processes by the system.
    DWORD_PTR length = 0;
    SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kDeadlineMs, &length);
    std::string buf(length + 1, '\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutA(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                        SMTO_ABORTIFHUNG, kDeadlineMs, &got);
    buf.resize(got < buf.size() ? got : buf.size() - 1);
    return buf;
  }

  // The child controls of a window, in creation order.
  static std::vector<Control> controls(HWND w) {
    std::vector<Control> found;
    EnumChildWindows(w, &UiDriver::collect, reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static HWND control(HWND w, int id) { return GetDlgItem(w, id); }

  // The first control of this kind whose text is `text`, or nullptr.
  static HWND control_by_text(HWND w, const std::string& kind, const std::string& text) {
    for (const Control& c : controls(w))
      if (c.kind == kind && c.text == text) return c.window;
    return nullptr;
  }

  // The texts of the static controls: what the window says.
  static std::vector<std::string> static_texts(HWND w) {
    std::vector<std::string> texts;
    for (const Control& c : controls(w))
      if (c.kind == "static" && !c.text.empty()) texts.push_back(c.text);
    return texts;
  }

  // Whether one of the window's static texts is exactly `text`.
  static bool shows(HWND w, const std::string& text) {
    for (const std::string& t : static_texts(w))
      if (t == text) return true;
    return false;
  }

  // The texts of the visible buttons in their order, joined by commas.
  static std::string button_texts(HWND w) {
    std::string s;
    for (const Control& c : controls(w))
      if (c.kind == "button" && c.visible) s += (s.empty() ? "" : ",") + c.text;
    return s;
  }

  static std::vector<std::string> list_items(HWND list) {
    std::vector<std::string> items;
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // The wide form: it is the one every system carries across processes as text.
      const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, i, 0);
      std::wstring w(len > 0 ? static_cast<std::size_t>(len) + 1 : 1, L'\0');
      const LRESULT got = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(w.data()));
      w.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      items.push_back(ansi(w));
    }
    return items;
  }

  // The selected entry of a single-selection list, or -1.
  static int selected(HWND list) {
    const LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? -1 : static_cast<int>(at);
  }

  // Replaces the text of an edit control, as typing it would.
  static void type_text(HWND edit, const std::string& text) {
    SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, kDeadlineMs, nullptr);
  }

  // Selects entry `index` (in a multiple-selection list: adds it to the selection) and tells the
  // list's owner, as a click does.
  static void select_item(HWND list, int index) {
    const LONG style = GetWindowLongA(list, GWL_STYLE);
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
      SendMessageA(list, LB_SETSEL, TRUE, index);
    } else {
      SendMessageA(list, LB_SETCURSEL, index, 0);
    }
    notify_owner(list, LBN_SELCHANGE);
  }

  // A double click on the selected entry.
  static void double_click(HWND list) { notify_owner(list, LBN_DBLCLK); }

  // Presses a button as a click does: posted, so a modal loop behind it is not entered here.
  static void press(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }
  static void press(HWND w, int id) {
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
  }
  // The window's close button.
  static void close(HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }

  static bool enabled(HWND w) { return IsWindowEnabled(w) != FALSE; }

  // Saves what the screen shows of the window, frame included, as a 24-bit BMP file.
  static bool save_picture(HWND w, const std::string& path) {
    RECT r;
    if (!GetWindowRect(w, &r)) return false;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<char> pixels(static_cast<std::size_t>(row) * static_cast<std::size_t>(height));
    const int lines = GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (lines != height) return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    bool ok = WriteFile(f, &file, sizeof file, &done, nullptr) &&
              WriteFile(f, &info, sizeof info, &done, nullptr) &&
              WriteFile(f, pixels.data(), static_cast<DWORD>(pixels.size()), &done, nullptr);
    CloseHandle(f);
    return ok;
  }

 private:
  static std::string ansi(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
  }

  struct Search {
    const UiDriver* driver;
    const std::string* title;
    HWND found;
  };

  HWND find_window(const std::string& title) const {
    Search s{this, &title, nullptr};
    EnumWindows(&UiDriver::match, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }

  static BOOL CALLBACK match(HWND w, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    if (!IsWindowVisible(w)) return TRUE;
    if (s->driver->process_) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid != s->driver->process_) return TRUE;
    }
    if (text_of(w) != *s->title) return TRUE;
    s->found = w;
    return FALSE;
  }

  static BOOL CALLBACK collect(HWND child, LPARAM param) {
    Control c;
    c.window = child;
    c.id = GetDlgCtrlID(child);
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    CharLowerA(cls);
    c.kind = cls;
    c.text = text_of(child);
    c.enabled = IsWindowEnabled(child) != FALSE;
    c.visible = IsWindowVisible(child) != FALSE;
    reinterpret_cast<std::vector<Control>*>(param)->push_back(c);
    return TRUE;
  }

  static void notify_owner(HWND list, WORD code) {
    PostMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), code),
                 reinterpret_cast<LPARAM>(list));
  }

  DWORD process_;
};

}  // namespace tav::test
