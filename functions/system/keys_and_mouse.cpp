// Keystrokes, menu commands, key state and the mouse on Windows: input injected through
// SendInput or the older keyboard and mouse calls, to whatever window has the focus.
#ifdef _WIN32

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/run/cancel_poll.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/system/keys_and_mouse_strings.h"
#include "functions/system/menu_automation.h"
#include "functions/system/windows_lookup.h"
#include "functions/system/windows_names.h"
#include "platform/system.h"

namespace tav {
namespace {

using namespace keys;

constexpr int kErrTimeValue = 1020;
constexpr int kErrActivate = 1045;
constexpr int kErrActivateChild = 1368;
constexpr int kErrNoMenu = 1315;
constexpr int kErrMenuItem = 1316;
constexpr int kErrMenuPost = 1317;
constexpr int kErrWaitKeys = 3123;
constexpr int kErrMouseRequest = 3205;
constexpr int kErrClickType = 1439;
constexpr int kErrNoMouseWindow = 1440;
constexpr int kErrChildNoParent = 1441;
constexpr int kErrParentMissing = 1442;
constexpr int kErrChildMissing = 1443;
constexpr int kErrButtonMissing = 1444;
constexpr int kErrPlayDelay = 1600;
constexpr int kErrPlayCoordinates = 1603;

constexpr double kMaxSendDelay = 86400;
constexpr double kMaxPlayDelay = 999999;
constexpr int kCtrlBit = 1, kShiftBit = 2, kLeftBit = 4, kRightBit = 8, kMiddleBit = 16;

std::string ansi(const InterpreterState& st, const CallContext& call, int k) {
  return std::string(heap_text(st, call.args[k].text));
}

MappedKey map_character(char c) {
  SHORT r = VkKeyScanA(c);
  if (r == -1) return {};
  return {static_cast<std::uint8_t>(r & 0xFF), static_cast<std::uint8_t>((r >> 8) & 0xFF)};
}

// ---- injection

void key_event(InterpreterState& st, std::uint8_t vk, bool up, bool extended, bool console) {
  WORD scan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
  DWORD flags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  if (st.send_input) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = scan;
    in.ki.dwFlags = flags;
    SendInput(1, &in, sizeof in);
  } else {
    keybd_event(vk, static_cast<BYTE>(scan), flags, 0);
  }
  if (!console) {
    platform::pump_messages();
    platform::pump_messages();
  }
}

void mouse_event_of(InterpreterState& st, DWORD flags, LONG dx = 0, LONG dy = 0) {
  if (st.send_input) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
  } else {
    mouse_event(flags, static_cast<DWORD>(dx), static_cast<DWORD>(dy), 0, 0);
  }
}

// The keys of a unit go down in order; once any went down, every one comes up again, also when
// the run is cancelled in between, so no modifier is ever left held.
void send_unit(InterpreterState& st, const KeyUnit& unit, bool console) {
  std::vector<KeyEvent> events = unit_events(unit, map_character);
  for (int n = 0; n < unit.count; ++n) {
    for (const KeyEvent& e : events) key_event(st, e.virtual_key, e.up, e.extended, console);
  }
}

bool toggled(std::uint8_t vk) { return (GetKeyState(vk) & 1) != 0; }

void press_toggle(InterpreterState& st, std::uint8_t vk) {
  key_event(st, vk, false, is_extended_key(vk), false);
  key_event(st, vk, true, is_extended_key(vk), false);
}

// Caps Lock (and Num Lock for a console) off while keys are sent, as they were afterwards.
class LocksOff {
 public:
  LocksOff(InterpreterState& st, bool console) : st_(st) {
    if (toggled(VK_CAPITAL)) {
      press_toggle(st_, VK_CAPITAL);
      caps_ = true;
    }
    if (console && toggled(VK_NUMLOCK)) {
      press_toggle(st_, VK_NUMLOCK);
      num_ = true;
    }
  }
  ~LocksOff() {
    if (caps_ && !toggled(VK_CAPITAL)) press_toggle(st_, VK_CAPITAL);
    if (num_ && !toggled(VK_NUMLOCK)) press_toggle(st_, VK_NUMLOCK);
  }

 private:
  InterpreterState& st_;
  bool caps_ = false, num_ = false;
};

// Waits until the program of the window takes input, for a bounded time.
void wait_until_idle(InterpreterState& st, HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!process) return;
  CancelPoll poll(st);
  for (int tries = 0; tries < 100; ++tries) {
    if (WaitForInputIdle(process, 100) != WAIT_TIMEOUT) break;
    platform::pump_messages();
    if (poll.stop(CancelPoll::kInterval)) break;
  }
  CloseHandle(process);
}

bool read_delay(InterpreterState& st, const CallContext& call, int k, int& delay_ms) {
  delay_ms = st.key_delay_ms;
  if (call.argc < k) return true;
  double seconds = call.args[k].real;
  if (!(seconds >= 0 && seconds <= kMaxSendDelay)) {
    set_error(st, kErrTimeValue);
    return false;
  }
  delay_ms = static_cast<int>(std::lround(seconds * 1000));
  return true;
}

// Sends a keystroke string; 0, or -1 when it stopped at a key it does not know.
int send_keys(InterpreterState& st, std::string_view text, int delay_ms) {
  HWND foreground = GetForegroundWindow();
  bool console = st.console_keys && foreground && windows::is_console_window(foreground);
  LocksOff locks(st, foreground && windows::is_console_window(foreground));
  ParsedKeys parsed = parse_key_string(text);
  CancelPoll poll(st);
  HWND last = nullptr;
  bool idle_wait = false;
  for (const KeyUnit& unit : parsed.units) {
    if (st.error || poll.stop(CancelPoll::kInterval)) return 0;
    if (st.wait_for_idle || st.console_keys) {
      HWND now = GetForegroundWindow();
      if (now != last) {
        last = now;
        console = st.console_keys && now && windows::is_console_window(now);
        idle_wait = !console && st.wait_for_idle && now &&
                    !windows::window_program(st, now).empty();
      }
      if (idle_wait) wait_until_idle(st, now);
    }
    send_unit(st, unit, console);
    if (!console && delay_ms > 0) platform::wait_pumping(static_cast<std::uint32_t>(delay_ms));
  }
  return parsed.complete ? 0 : -1;
}

void send_key(InterpreterState& st, CallContext& call) {
  int delay = 0;
  if (!read_delay(st, call, 2, delay)) return;
  int r = send_keys(st, heap_text(st, call.args[1].text), delay);
  if (!st.error) return_int(call, r);
}

void send_keys_to(InterpreterState& st, CallContext& call) {
  int delay = 0;
  if (!read_delay(st, call, 3, delay)) return;
  HWND w = windows::find_window_by_name(st, windows::name_from_ansi(ansi(st, call, 1)),
                                        st.window_lookup_retries);
  if (!w) return st.error ? void() : set_error(st, kErrActivate);
  windows::activate_window(st, w);
  int r = send_keys(st, heap_text(st, call.args[2].text), delay);
  if (!st.error) return_int(call, r);
}

void send_keys_child(InterpreterState& st, CallContext& call) {
  int delay = 0;
  if (!read_delay(st, call, 4, delay)) return;
  HWND parent = windows::find_window_by_name(st, windows::name_from_ansi(ansi(st, call, 1)),
                                             st.window_lookup_retries);
  if (!parent) return st.error ? void() : set_error(st, kErrActivate);
  HWND child = windows::find_child_by_name(parent, windows::name_from_ansi(ansi(st, call, 2)));
  if (!child) return set_error(st, kErrActivateChild);
  windows::activate_window(st, parent);
  SetFocus(child);
  SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
  int r = send_keys(st, heap_text(st, call.args[3].text), delay);
  if (!st.error) return_int(call, r);
}

// ---- menus

std::string menu_text(HMENU menu, UINT position) {
  char text[512] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return reduce_menu_text(text, false);
}

// The identifier of the first leaf whose path reduces to `wanted`, depth first in menu order.
bool find_menu_item(HMENU menu, const std::string& prefix, const std::string& wanted, UINT& id,
                    int depth = 0) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count && depth < 16; ++i) {
    std::string path = prefix + menu_text(menu, static_cast<UINT>(i));
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (find_menu_item(sub, path, wanted, id, depth + 1)) return true;
      continue;
    }
    if (equal_ignoring_case(path, wanted)) {
      id = GetMenuItemID(menu, i);
      return true;
    }
  }
  return false;
}

bool send_menu(InterpreterState& st, HWND w, std::string_view path) {
  HMENU menu = GetMenu(w);
  if (!menu || GetMenuItemCount(menu) < 1) {
    set_error(st, kErrNoMenu);
    return false;
  }
  UINT id = 0;
  if (!find_menu_item(menu, "", reduce_menu_text(path, true), id)) {
    set_error(st, kErrMenuItem);
    return false;
  }
  if (!PostMessageW(w, WM_COMMAND, id, 0)) {
    set_error(st, kErrMenuPost);
    return false;
  }
  platform::wait_pumping(static_cast<std::uint32_t>(st.window_post_delay_ms));
  return true;
}

void send_menus_to(InterpreterState& st, CallContext& call) {
  HWND w = windows::find_window_by_name(st, windows::name_from_ansi(ansi(st, call, 1)), 0);
  if (!w) return st.error ? void() : set_error(st, kErrActivate);
  windows::activate_window(st, w);
  if (send_menu(st, w, heap_text(st, call.args[2].text))) return_int(call, 1);
}

// Mode 1: the menu bar of a running automation server, after activating its window when one is
// named.
void send_menus_by_automation(InterpreterState& st, CallContext& call) {
  const std::string name = ansi(st, call, 1);
  if (!name.empty()) {
    HWND w = windows::find_window_by_name(st, windows::name_from_ansi(name), 0);
    if (!w) return st.error ? void() : set_error(st, kErrActivate);
    windows::activate_window(st, w);
    if (st.error) return;
  }
  if (!menus::execute_menu_path(ansi(st, call, 3), heap_text(st, call.args[2].text)))
    return set_error(st, kErrMenuItem);
  return_int(call, 1);
}

void send_menus_to_ex(InterpreterState& st, CallContext& call) {
  switch (call.args[4].integer) {
    case 0: return send_menus_to(st, call);
    case 1: return send_menus_by_automation(st, call);
    default: return return_int(call, 0);
  }
}

// ---- key state

bool down(int vk) { return (GetKeyState(vk) & 0x8000) || (GetAsyncKeyState(vk) & 0x8000); }

void is_key_down(InterpreterState&, CallContext& call) {
  bool ctrl = down(VK_CONTROL) || down(VK_MBUTTON);
  bool shift = down(VK_SHIFT) || down(VK_RBUTTON);
  int r = 0;
  switch (call.args[1].integer) {
    case 1: r = ctrl; break;
    case 2: r = shift; break;
    case 3: r = ctrl || shift; break;
    case 0: r = ctrl && shift; break;
    default: r = 0; break;
  }
  return_int(call, r ? 1 : 0);
}

void key_toggle_get(InterpreterState&, CallContext& call) {
  return_int(call, toggled(static_cast<std::uint8_t>(call.args[1].integer)) ? 1 : 0);
}

void key_toggle_set(InterpreterState& st, CallContext& call) {
  auto vk = static_cast<std::uint8_t>(call.args[1].integer);
  bool before = toggled(vk);
  if (before != (call.args[2].integer != 0)) press_toggle(st, vk);
  return_int(call, before ? 1 : 0);
}

bool pressed_now(const WaitedKey& k) {
  if (down(VK_SHIFT) != k.shift || down(VK_CONTROL) != k.ctrl || down(VK_MENU) != k.alt)
    return false;
  SHORT s = GetAsyncKeyState(k.virtual_key);
  return (s & 0x8000) && (s & 1);
}

// Polls the keys every 20 ms; the position of the first pressed, 0 when time ran out.
int wait_keys(InterpreterState& st, const std::vector<WaitedKey>& keys, std::int64_t limit_ms) {
  for (const WaitedKey& k : keys) GetAsyncKeyState(k.virtual_key);  // forget earlier presses
  std::uint32_t start = platform::tick_count();
  CancelPoll poll(st);
  for (;;) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (pressed_now(keys[i])) return static_cast<int>(i + 1);
    }
    if (limit_ms >= 0 && platform::tick_count() - start >= limit_ms) return 0;
    platform::wait_pumping(20);
    if (poll.stop(CancelPoll::kInterval)) return 0;
  }
}

bool read_waited(InterpreterState& st, std::string_view key_text, std::vector<WaitedKey>& keys) {
  WaitedKey k;
  if (!parse_waited_key(key_text, map_character, k)) {
    set_error(st, kErrWaitKeys);
    return false;
  }
  keys.push_back(k);
  return true;
}

void wait_for_key(InterpreterState& st, CallContext& call) {
  std::vector<WaitedKey> keys;
  for (int k = 1; k <= call.argc; ++k) {
    std::string_view key_text = heap_text(st, call.args[k].text);
    if (key_text.empty()) break;
    if (!read_waited(st, key_text, keys)) return;
  }
  if (keys.empty()) return set_error(st, kErrWaitKeys);
  int r = wait_keys(st, keys, -1);
  if (!st.error) return_int(call, r);
}

void wait_for_key_ex(InterpreterState& st, CallContext& call) {
  std::vector<WaitedKey> keys;
  std::string_view list = heap_text(st, call.args[1].text);
  for (std::size_t start = 0; keys.size() < 100;) {
    std::size_t tab = list.find('\t', start);
    if (!read_waited(st, list.substr(start, tab == std::string_view::npos ? tab : tab - start),
                     keys))
      return;
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  double timeout = call.args[2].real;
  std::int64_t limit = timeout < -0.0001 ? -1
                       : std::fabs(timeout) < 0.0001 ? 0
                                                      : std::llround(timeout * 1000);
  int r = wait_keys(st, keys, limit);
  if (!st.error) return_int(call, r);
}

// ---- the mouse

// The frame that mouse coordinates are measured in: the named window's rectangle, or the screen.
bool mouse_frame(InterpreterState& st, const std::string& parent_name,
                 const std::string& child_name, RECT& frame, HWND* parent_out = nullptr,
                 HWND* child_out = nullptr) {
  frame = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (parent_name.empty() && child_name.empty()) return true;
  if (parent_name.empty()) {
    set_error(st, kErrChildNoParent);
    return false;
  }
  HWND parent = windows::find_window_by_name(st, windows::name_from_ansi(parent_name), 0);
  if (!parent) {
    set_error(st, kErrParentMissing);
    return false;
  }
  HWND target = parent;
  HWND child = nullptr;
  if (!child_name.empty()) {
    child = windows::find_child_by_name(parent, windows::name_from_ansi(child_name));
    if (!child) {
      set_error(st, kErrChildMissing);
      return false;
    }
    target = child;
  }
  if (parent_out) *parent_out = parent;
  if (child_out) *child_out = child;
  GetWindowRect(target, &frame);
  return true;
}

POINT frame_point(const RECT& frame, std::int32_t x, std::int32_t y) {
  return POINT{frame.left + windows::from_thousandths(x, GetSystemMetrics(SM_CXSCREEN)),
               frame.top + windows::from_thousandths(y, GetSystemMetrics(SM_CYSCREEN))};
}

void mouse_coords(InterpreterState& st, CallContext& call) {
  RECT frame;
  if (!mouse_frame(st, ansi(st, call, 1), ansi(st, call, 2), frame)) return;
  POINT p{};
  GetCursorPos(&p);
  std::string text =
      std::to_string(windows::to_thousandths(p.x - frame.left, GetSystemMetrics(SM_CXSCREEN))) +
      " " +
      std::to_string(windows::to_thousandths(p.y - frame.top, GetSystemMetrics(SM_CYSCREEN)));
  return_text(st, call, text);
}

void mouse_move(InterpreterState& st, CallContext& call) {
  RECT frame;
  if (!mouse_frame(st, ansi(st, call, 3), ansi(st, call, 4), frame)) return;
  POINT p = frame_point(frame, call.args[1].integer, call.args[2].integer);
  SetCursorPos(p.x, p.y);
  return_int(call, 1);
}

std::string ansi_title(HWND w) {
  char text[2050] = {};
  if (w) GetWindowTextA(w, text, sizeof text);
  return text;
}

void mouse_info(InterpreterState& st, CallContext& call) {
  std::int32_t request = call.args[1].integer;
  if (request > 10 || request < 0) return set_error(st, kErrMouseRequest);
  POINT p{};
  GetCursorPos(&p);
  HWND under = WindowFromPoint(p);
  HWND top = under ? GetAncestor(under, GA_ROOT) : nullptr;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  auto pair = [](std::int32_t a, std::int32_t b) {
    return std::to_string(a) + " " + std::to_string(b);
  };
  std::string out;
  switch (request) {
    case 0: out = ansi_title(under); break;
    case 1: out = ansi_title(top); break;
    case 2: out = pair(windows::to_thousandths(p.x, sw), windows::to_thousandths(p.y, sh)); break;
    case 3: out = pair(p.x, p.y); break;
    case 4:
    case 8: {
      bool swap = request == 8 && GetSystemMetrics(SM_SWAPBUTTON);
      bool left = down(swap ? VK_RBUTTON : VK_LBUTTON), right = down(swap ? VK_LBUTTON : VK_RBUTTON);
      out = std::to_string(button_digit(left, down(VK_MBUTTON), right));
      break;
    }
    case 5:
    case 6: {
      RECT client{};
      POINT origin{0, 0};
      if (top) {
        GetClientRect(top, &client);
        ClientToScreen(top, &origin);
      }
      LONG dx = p.x - origin.x, dy = p.y - origin.y;
      out = request == 5 ? pair(windows::to_thousandths(dx, sw), windows::to_thousandths(dy, sh))
                         : pair(windows::to_thousandths(dx, client.right),
                                windows::to_thousandths(dy, client.bottom));
      break;
    }
    case 7: {
      RECT r{};
      if (top) GetWindowRect(top, &r);
      out = pair(windows::to_thousandths(p.x - r.left, sw), windows::to_thousandths(p.y - r.top, sh));
      break;
    }
    case 9:
      out = top ? windows::format_window_id(static_cast<std::uint32_t>(
                      reinterpret_cast<std::uintptr_t>(top)))
                : "";
      break;
    case 10: {
      HWND child = under;
      if (under) {
        POINT c = p;
        ScreenToClient(under, &c);
        if (HWND deeper = ChildWindowFromPoint(under, c)) child = deeper;
      }
      out = ansi_title(child);
      if (out.empty()) out = ansi_title(under);
      break;
    }
  }
  return_text(st, call, out);
}

struct ButtonFlags {
  DWORD down, up;
  UINT msg_down, msg_up, msg_double, nc_down, nc_up, nc_double;
  WPARAM key_flag;
};

constexpr ButtonFlags kLeft{MOUSEEVENTF_LEFTDOWN,  MOUSEEVENTF_LEFTUP,  WM_LBUTTONDOWN,
                            WM_LBUTTONUP,          WM_LBUTTONDBLCLK,    WM_NCLBUTTONDOWN,
                            WM_NCLBUTTONUP,        WM_NCLBUTTONDBLCLK,  MK_LBUTTON};
constexpr ButtonFlags kRight{MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, WM_RBUTTONDOWN,
                             WM_RBUTTONUP,          WM_RBUTTONDBLCLK,    WM_NCRBUTTONDOWN,
                             WM_NCRBUTTONUP,        WM_NCRBUTTONDBLCLK,  MK_RBUTTON};
constexpr ButtonFlags kMiddle{MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, WM_MBUTTONDOWN,
                              WM_MBUTTONUP,           WM_MBUTTONDBLCLK,     WM_NCMBUTTONDOWN,
                              WM_NCMBUTTONUP,         WM_NCMBUTTONDBLCLK,   MK_MBUTTON};

// Ctrl and Shift held for a click: released on every way out.
class HeldKeys {
 public:
  HeldKeys(InterpreterState& st, bool ctrl, bool shift) : st_(st), ctrl_(ctrl), shift_(shift) {
    if (ctrl_) key_event(st_, VK_CONTROL, false, false, true);
    if (shift_) key_event(st_, VK_SHIFT, false, false, true);
  }
  ~HeldKeys() {
    if (shift_) key_event(st_, VK_SHIFT, true, false, true);
    if (ctrl_) key_event(st_, VK_CONTROL, true, false, true);
  }

 private:
  InterpreterState& st_;
  bool ctrl_, shift_;
};

void click_buttons(InterpreterState& st, const std::vector<const ButtonFlags*>& buttons) {
  for (const ButtonFlags* b : buttons) mouse_event_of(st, b->down);
  if (st.click_delay_ms > 0) platform::wait_pumping(static_cast<std::uint32_t>(st.click_delay_ms));
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) mouse_event_of(st, (*it)->up);
}

void mouse_click(InterpreterState& st, CallContext& call) {
  const ButtonFlags* button = nullptr;
  bool twice = false;
  switch (call.args[1].integer) {
    case 513: button = &kLeft; break;
    case 515: button = &kLeft; twice = true; break;
    case 516: button = &kRight; break;
    case 518: button = &kRight; twice = true; break;
    case 519: button = &kMiddle; break;
    case 521: button = &kMiddle; twice = true; break;
    default: return set_error(st, kErrClickType);
  }
  POINT p{};
  GetCursorPos(&p);
  HWND child = WindowFromPoint(p);
  if (!child) return set_error(st, kErrNoMouseWindow);
  HWND top = GetAncestor(child, GA_ROOT);
  windows::activate_window(st, top);
  if (child != top) SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
  std::int32_t mods = call.args[2].integer;
  if (!twice) {
    std::vector<const ButtonFlags*> buttons{button};
    if ((mods & kLeftBit) && button != &kLeft) buttons.push_back(&kLeft);
    if ((mods & kRightBit) && button != &kRight) buttons.push_back(&kRight);
    if ((mods & kMiddleBit) && button != &kMiddle) buttons.push_back(&kMiddle);
    HeldKeys held(st, mods & kCtrlBit, mods & kShiftBit);
    click_buttons(st, buttons);
    return return_int(call, 1);
  }
  // Double clicks go to the window as messages, client or non-client as the point hits.
  LRESULT hit = SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  if (hit == HTCLIENT) {
    POINT c = p;
    ScreenToClient(child, &c);
    WPARAM keys = button->key_flag | ((mods & kCtrlBit) ? MK_CONTROL : 0) |
                  ((mods & kShiftBit) ? MK_SHIFT : 0);
    LPARAM at = MAKELPARAM(c.x, c.y);
    PostMessageW(child, button->msg_down, keys, at);
    PostMessageW(child, button->msg_up, keys & ~button->key_flag, at);
    PostMessageW(child, button->msg_double, keys, at);
    PostMessageW(child, button->msg_up, keys & ~button->key_flag, at);
  } else {
    LPARAM at = MAKELPARAM(p.x, p.y);
    PostMessageW(child, button->nc_down, hit, at);
    PostMessageW(child, button->nc_up, hit, at);
    PostMessageW(child, button->nc_double, hit, at);
    PostMessageW(child, button->nc_up, hit, at);
  }
  return_int(call, 1);
}

// A caption as buttons are compared: no "&", no blanks or tabs around it.
std::string button_caption(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '&') out += c;
  }
  std::size_t a = out.find_first_not_of(" \t"), b = out.find_last_not_of(" \t");
  return a == std::string::npos ? "" : out.substr(a, b - a + 1);
}

void mouse_click_btn(InterpreterState& st, CallContext& call) {
  RECT frame;
  HWND parent = nullptr, child = nullptr;
  std::string parent_name = ansi(st, call, 1), child_name = ansi(st, call, 2);
  if (!mouse_frame(st, parent_name, child_name, frame, &parent, &child)) return;
  HWND scan = child ? child : parent;
  std::string caption = ansi(st, call, 3);
  for (HWND b = scan ? GetWindow(scan, GW_CHILD) : nullptr; b; b = GetWindow(b, GW_HWNDNEXT)) {
    if (!equal_ignoring_case(button_caption(ansi_title(b)), caption)) continue;
    windows::activate_window(st, parent);
    if (child) SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
    PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageW(b, WM_LBUTTONUP, 0, 0);
    return return_int(call, 1);
  }
  set_error(st, kErrButtonMissing);
}

// ---- MousePlay

bool read_play_point(std::string_view text, std::int32_t& x, std::int32_t& y) {
  std::vector<std::int64_t> n;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '|')) ++i;
    if (i == text.size()) break;
    bool negative = text[i] == '-';
    if (negative) ++i;
    std::size_t start = i;
    std::int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000)
      v = v * 10 + (text[i++] - '0');
    if (i == start) return false;
    if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '|') return false;
    n.push_back(negative ? -v : v);
  }
  if (n.size() != 2) return false;
  x = static_cast<std::int32_t>(n[0]);
  y = static_cast<std::int32_t>(n[1]);
  return true;
}

LONG normalised(LONG v, LONG origin, LONG size) {
  if (size <= 1) return 0;
  LONG n = static_cast<LONG>(std::llround((v - origin) * 65535.0 / (size - 1)));
  return n < 0 ? 0 : n > 65535 ? 65535 : n;
}

void mouse_play(InterpreterState& st, CallContext& call) {
  double delay = call.args[5].real;
  if (!(delay >= 0 && delay <= kMaxPlayDelay)) return set_error(st, kErrPlayDelay);
  std::string coordinates = ansi(st, call, 1);
  std::int32_t x = 0, y = 0;
  bool move = !coordinates.empty();
  if (move && !read_play_point(coordinates, x, y)) return set_error(st, kErrPlayCoordinates);
  RECT frame;
  if (!mouse_frame(st, ansi(st, call, 2), ansi(st, call, 3), frame)) return;
  std::int32_t buttons = call.args[4].integer;
  if (GetSystemMetrics(SM_SWAPBUTTON)) {
    std::int32_t l = buttons & kLeftBit, r = buttons & kRightBit;
    buttons = (buttons & ~(kLeftBit | kRightBit)) | (l ? kRightBit : 0) | (r ? kLeftBit : 0);
  }
  bool ctrl = buttons & kCtrlBit, shift = buttons & kShiftBit;
  bool clicks = (buttons & (32 | 64 | 128 | 256 | 512 | 1024)) != 0;
  double budget = delay * 1000 - ((ctrl || shift) ? 100 : 0) - (clicks ? st.click_delay_ms : 0);
  if (budget < 0) budget = 0;
  HeldKeys held(st, ctrl, shift);
  std::vector<const ButtonFlags*> drag;
  if (buttons & kLeftBit) drag.push_back(&kLeft);
  if (buttons & kRightBit) drag.push_back(&kRight);
  if (buttons & kMiddleBit) drag.push_back(&kMiddle);
  if (move) {
    for (const ButtonFlags* b : drag) mouse_event_of(st, b->down);
    POINT from{};
    GetCursorPos(&from);
    POINT to = frame_point(frame, x, y);
    bool several = GetSystemMetrics(SM_CMONITORS) > 1;
    LONG ox = several ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
    LONG oy = several ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
    LONG w = GetSystemMetrics(several ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
    LONG h = GetSystemMetrics(several ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
    DWORD absolute = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | (several ? MOUSEEVENTF_VIRTUALDESK : 0);
    int steps = std::max(2, static_cast<int>(budget * 0.024));
    std::uint32_t pause = static_cast<std::uint32_t>(budget / steps);
    CancelPoll poll(st);
    bool cancelled = false;
    for (int i = 1; i <= steps && !cancelled; ++i) {
      LONG px = from.x + (to.x - from.x) * i / steps, py = from.y + (to.y - from.y) * i / steps;
      mouse_event_of(st, absolute, normalised(px, ox, w), normalised(py, oy, h));
      platform::wait_pumping(pause ? pause : 1);
      cancelled = poll.stop(CancelPoll::kInterval);
    }
    mouse_event_of(st, absolute, normalised(to.x, ox, w), normalised(to.y, oy, h));
    SetCursorPos(to.x, to.y);
    for (auto it = drag.rbegin(); it != drag.rend(); ++it) mouse_event_of(st, (*it)->up);
    if (cancelled) return return_int(call, 0);
  } else if (clicks) {
    platform::wait_pumping(static_cast<std::uint32_t>(budget));
  }
  struct PlayClick {
    int bit;
    const ButtonFlags* button;
    bool twice;
  } play[] = {{32, &kLeft, false},  {64, &kLeft, true},   {128, &kMiddle, false},
              {256, &kMiddle, true}, {512, &kRight, false}, {1024, &kRight, true}};
  for (const PlayClick& c : play) {
    if (!(buttons & c.bit)) continue;
    if (c.twice) {
      for (int n = 0; n < 2; ++n) {
        mouse_event_of(st, c.button->down);
        mouse_event_of(st, c.button->up);
      }
    } else {
      click_buttons(st, {c.button});
    }
  }
  if (ctrl || shift) platform::wait_pumping(100);
  if (st.error) return;
  return_int(call, 1);
}

// ---- blocking the user's input

void ignore_input(InterpreterState& st, CallContext& call) {
  using BlockInputProc = BOOL(WINAPI*)(BOOL);
  auto block = reinterpret_cast<BlockInputProc>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "BlockInput")));
  std::int32_t mode = call.args[1].integer;
  if (!block || mode < -1 || mode > 1) return return_int(call, -1);
  if (mode == -1) return return_int(call, st.input_blocked ? 1 : 0);
  bool before = st.input_blocked;
  block(mode == 1);
  st.input_blocked = mode == 1;
  return_int(call, before ? 1 : 0);
}

}  // namespace

extern const BuiltinRow kKeysAndMouseBuiltins[] = {
    {"ignoreinput", ignore_input},
    {"iskeydown", is_key_down},
    {"keytoggleget", key_toggle_get},
    {"keytoggleset", key_toggle_set},
    {"mouseclick", mouse_click},
    {"mouseclickbtn", mouse_click_btn},
    {"mousecoords", mouse_coords},
    {"mouseinfo", mouse_info},
    {"mousemove", mouse_move},
    {"mouseplay", mouse_play},
    {"sendkey", send_key},
    {"sendkeyschild", send_keys_child},
    {"sendkeysto", send_keys_to},
    {"sendmenusto", send_menus_to},
    {"sendmenustoex", send_menus_to_ex},
    {"waitforkey", wait_for_key},
    {"waitforkeyex", wait_for_key_ex},
    {"", nullptr},
};

}  // namespace tav

#endif  // _WIN32
