// The timed notice on Windows: the "TDISPLAY" template sized to its text, closed by its timer or
// earlier by the user.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/system.h"
#include "platform/win32/resource_module.h"

namespace tav::platform {
namespace {

// Timer ids: the first counts down the display time, the second polls the caller's wait condition.
constexpr UINT_PTR kTimeTimer = 1;
constexpr UINT_PTR kWatchTimer = 2;
constexpr UINT kWatchMs = 100;
constexpr UINT kHeldRetryMs = 700;
// Each countdown slice is capped here and re-armed on expiry, so a 45-second notice runs as 30 s
// and then 15 s.
constexpr UINT kMaxSliceMs = 30000;
// Space added above and below the text, in pixels.
constexpr int kMargin = 12;

// Shared between show_notice and the dialog procedure through DWLP_USER; it lives on show_notice's
// stack for the whole modal run.
struct Showing {
  const Notice* notice = nullptr;
  std::uint64_t end_ms = 0;
  bool (*still_waiting)(void*) = nullptr;
  void* context = nullptr;
  // early is what show_notice reports: the notice closed before its time ran out at the user's
  // request.
  bool early = false;
  // Remembers a user close that was put off because Alt or the left button was still held.
  bool closing = false;
};

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

Showing* notice_of(HWND w) { return reinterpret_cast<Showing*>(GetWindowLongPtrA(w, DWLP_USER)); }

// While Alt or the left button is held the user is still busy with the notice: look again later.
void ask_to_close(HWND w, Showing& n, bool by_user) {
  // The high bit of GetKeyState is set while the key or button is down.
  if ((GetKeyState(VK_MENU) & 0x8000) || (GetKeyState(VK_LBUTTON) & 0x8000)) {
    // Re-arming under the same id replaces any pending countdown; when it fires, WM_TIMER comes
    // back here.
    SetTimer(w, kTimeTimer, kHeldRetryMs, nullptr);
    if (by_user) n.closing = true;
    return;
  }
  // A deferred user close finished by the timer counts as early only if the deadline has not
  // passed: a click at 2 s of a 5 s notice with Alt held, released by the 2.7 s retry, is early.
  if (by_user || n.closing) n.early = n.early || by_user || monotonic_ms() < n.end_ms;
  EndDialog(w, IDOK);
}

HFONT text_font(HWND w, const Notice& n) {
  // With gui_font set the stock GUI font is used; otherwise the font the dialog template gave the
  // window.
  if (n.gui_font) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  return reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0));
}

// The title is measured in the caption's font, the text in its own.
int title_width(HDC dc, const std::u16string& title) {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  HFONT caption = nullptr;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0))
    caption = CreateFontIndirectA(&m.lfCaptionFont);
  HGDIOBJ old = caption ? SelectObject(dc, caption) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, wide(title), static_cast<int>(title.size()), &size);
  if (caption) {
    SelectObject(dc, old);
    DeleteObject(caption);
  }
  return size.cx;
}

void size_to_text(HWND w, const Notice& n) {
  HDC dc = GetDC(w);
  const int title = title_width(dc, n.title);
  HFONT font = text_font(w, n);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, wide(n.text), -1, &r, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  if (font) SelectObject(dc, old);
  ReleaseDC(w, dc);
  // E.g. text 300 px wide, title 200 px, caption buttons 36 px each, average char 7 px, frame 3
  // px: max(300, 272) + 42 + 6 = 348 px.
  const int width = std::max<int>(r.right, title + 2 * GetSystemMetrics(SM_CXSIZE)) +
                    6 * tm.tmAveCharWidth + 2 * GetSystemMetrics(SM_CXFIXEDFRAME);
  const int height = r.bottom + 2 * kMargin + GetSystemMetrics(SM_CYCAPTION) +
                     2 * GetSystemMetrics(SM_CYFIXEDFRAME);
  // The box is centred on the primary screen; MoveWindow does not repaint, since the dialog is not
  // yet shown.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  MoveWindow(w, x, y, width, height, FALSE);
}

INT_PTR notice_box(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* n = reinterpret_cast<Showing*>(lp);
      SetWindowLongPtrA(w, DWLP_USER, lp);
      SetWindowTextW(w, wide(n->notice->title));
      size_to_text(w, *n->notice);
      // The min guards the unsigned subtraction: a deadline already passed leaves 0 rather than
      // wrapping.
      const std::uint64_t left = n->end_ms - std::min(n->end_ms, monotonic_ms());
      SetTimer(w, kTimeTimer, static_cast<UINT>(std::min<std::uint64_t>(left, kMaxSliceMs)), nullptr);
      SetTimer(w, kWatchTimer, kWatchMs, nullptr);
      SetForegroundWindow(w);
      // TRUE lets the dialog manager set its default focus.
      return TRUE;
    }
    case WM_PAINT: {
      const Notice& n = *notice_of(w)->notice;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      if (HFONT font = text_font(w, n)) SelectObject(dc, font);
      // A pretty notice draws black text over whatever the template paints behind it; otherwise
      // the client area is filled with the system window colour.
      if (n.pretty) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
      } else {
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      }
      RECT calc = r;
      DrawTextW(dc, wide(n.text), -1, &calc, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX);
      const int h = calc.bottom - calc.top;
      // The text block is centred vertically, e.g. a 100 px client area and 40 px of text put the
      // top at 30.
      r.top = (r.bottom - h) / 2;
      DrawTextW(dc, wide(n.text), -1, &r, DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX);
      EndPaint(w, &ps);
      return TRUE;
    }
    case WM_TIMER: {
      Showing* n = notice_of(w);
      if (wp == kWatchTimer) {
        // When the caller stops waiting, the notice closes at once and does not count as early.
        if (!n->still_waiting(n->context)) EndDialog(w, IDOK);
        return TRUE;
      }
      const std::uint64_t now = monotonic_ms();
      // Before the deadline, and with no user close pending, only the next slice is armed; once
      // the deadline passes, or a held-key retry fires, ask_to_close decides.
      if (now < n->end_ms && !n->closing) {
        SetTimer(w, kTimeTimer, static_cast<UINT>(std::min<std::uint64_t>(n->end_ms - now, kMaxSliceMs)),
                 nullptr);
        return TRUE;
      }
      ask_to_close(w, *n, false);
      return TRUE;
    }
    // Any command, key, or click counts as the user dismissing the notice.
    case WM_COMMAND:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONUP:
      ask_to_close(w, *notice_of(w), true);
      return TRUE;
    case WM_CLOSE:
      ask_to_close(w, *notice_of(w), true);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK notice_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // No exception may unwind through the system's dialog manager, so any failure just ends the
  // dialog.
  try {
    return notice_box(w, msg, wp, lp);
  } catch (...) {
    EndDialog(w, IDOK);
    return TRUE;
  }
}

}  // namespace

bool show_notice(std::uintptr_t owner, const Notice& notice, bool (*still_waiting)(void*),
                 void* context) {
  // The deadline is fixed before anything is shown, so template loading and sizing use up part of
  // the display time.
  const std::uint64_t end = monotonic_ms() + notice.ms;
  if (notice.hidden) {
    // Nothing to show: the wait alone, serving the message queue.
    for (std::uint64_t now = monotonic_ms(); now < end && still_waiting(context);
         now = monotonic_ms()) {
      pump_messages();
      // Each wait lasts at most 100 ms, or what is left of the time, so still_waiting is checked
      // as often as in the visible dialog.
      wait_slice(static_cast<std::uint32_t>(std::min<std::uint64_t>(end - now, kWatchMs)));
    }
    return false;
  }
  if (notice.sounds) MessageBeep(MB_ICONEXCLAMATION);
  // Only the first four fields are given; early and closing start false.
  Showing n{&notice, end, still_waiting, context};
  const INT_PTR r = DialogBoxParamW(resource_module(), L"TDISPLAY", reinterpret_cast<HWND>(owner),
                                    notice_proc, reinterpret_cast<LPARAM>(&n));
  pump_messages();
  // -1 means the dialog could not be created; then, as when the time simply ran out, false is
  // returned.
  return r != -1 && n.early;
}

}  // namespace tav::platform
