// Keystroke strings and key names read into keys, and keys turned into the events that
// are sent: text and tables only, in both builds.
#include "functions/system/keys_and_mouse_strings.h"

#include <cctype>

namespace tav::keys {
namespace {

// One name of the keystroke language and the virtual key it stands for. Several keys have two
// names (BS and BACKSPACE, ESC and ESCAPE), and find_key_name returns the first match in table
// order.
struct KeyName {
  std::string_view name;
  std::uint8_t virtual_key;
};

// Names of the keystroke strings, compared ignoring case. "NUMPAD~" is the keypad Enter.
constexpr KeyName kKeyNames[] = {
    {"BACKSPACE", 8}, {"BS", 8},        {"CANCEL", 3},     {"CAPSLOCK", 20},  {"CLEAR", 12},
    {"DELETE", 46},   {"DEL", 46},      {"DOWN", 40},      {"UP", 38},        {"LEFT", 37},
    {"RIGHT", 39},    {"END", 35},      {"HOME", 36},      {"ENTER", 13},     {"ESCAPE", 27},
    {"ESC", 27},      {"HELP", 47},     {"INSERT", 45},    {"INS", 45},       {"NUMLOCK", 144},
    {"PAUSE", 19},    {"PGDN", 34},     {"PGUP", 33},      {"PRTSC", 44},     {"TAB", 9},
    {"F1", 112},      {"F2", 113},      {"F3", 114},       {"F4", 115},       {"F5", 116},
    {"F6", 117},      {"F7", 118},      {"F8", 119},       {"F9", 120},       {"F10", 121},
    {"F11", 122},     {"F12", 123},     {"F13", 124},      {"F14", 125},      {"F15", 126},
    {"F16", 127},     {"SPACE", 32},    {"SP", 32},        {"SHIFT", 16},     {"CTRL", 17},
    {"MENU", 18},     {"ALT", 18},      {"NUMPAD0", 96},   {"NUMPAD1", 97},   {"NUMPAD2", 98},
    {"NUMPAD3", 99},  {"NUMPAD4", 100}, {"NUMPAD5", 101},  {"NUMPAD6", 102},  {"NUMPAD7", 103},
    {"NUMPAD8", 104}, {"NUMPAD9", 105}, {"NUMPAD*", 106},  {"NUMPAD+", 107},  {"NUMPAD-", 109},
    {"NUMPAD.", 110}, {"NUMPAD/", 111}, {"NUMPAD~", 13},   {"LALT", 164},     {"RALT", 165},
    {"LCONTROL", 162}, {"RCONTROL", 163}, {"LSHIFT", 160}, {"RSHIFT", 161},   {"LWIN", 91},
    {"RWIN", 92},     {"APPS", 93},     {"XYZ", 255},
};

// The key waits know fewer names: no modifiers, locks, Pause, Cancel or Windows keys.
constexpr std::string_view kWaitNames[] = {
    "BACKSPACE", "BS",   "CLEAR", "DELETE", "DEL",  "DOWN", "END",  "ENTER", "ESCAPE", "ESC",
    "HELP",      "HOME", "INSERT", "INS",   "LEFT", "PGDN", "PGUP", "PRTSC", "RIGHT",  "TAB",
    "UP",        "SPACE", "SP",   "XYZ"};

// Converts to unsigned char first, so bytes above 127 never reach toupper as negative values.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Scans the whole table in order, ignoring case. On no match `vk` is left as it was. ENTER and
// NUMPAD~ both give 13, so callers that need the keypad Enter compare the name themselves.
bool find_key_name(std::string_view name, std::uint8_t& vk) {
  for (const KeyName& k : kKeyNames) {
    if (equal_ignoring_case(k.name, name)) {
      vk = k.virtual_key;
      return true;
    }
  }
  return false;
}

// Gives the bit of the key's index in kModifierKeys. For example, 161 (RSHIFT) is at index 2 and
// gives 4. A key that is no modifier gives 0.
int modifier_bit_of(std::uint8_t vk) {
  for (int i = 0; i < kModifierCount; ++i) {
    if (kModifierKeys[i] == vk) return 1 << i;
  }
  return 0;
}

// The inside of a pair of braces: a character or a name, and an optional repeat count after a
// blank. False when it names no key.
bool read_braced(std::string_view inside, KeyUnit& unit, std::uint16_t& held_next) {
  std::string_view name = inside;
  // The search starts at 1, so a blank as the first character is the name itself. "{ }" is the key
  // for ' ', and "{  3}" is ' ' pressed three times.
  std::size_t blank = inside.find(' ', 1);
  if (blank != std::string_view::npos) {
    name = inside.substr(0, blank);
    std::string_view digits = inside.substr(blank + 1);
    int count = 0;
    for (char c : digits) {
      // Only decimal digits are allowed after the blank. The running value is checked on each
      // digit, so "{a 100001}" fails as soon as it passes 100000.
      if (c < '0' || c > '9') return false;
      count = count * 10 + (c - '0');
      if (count > 100000) return false;
    }
    // A blank with nothing after it, as in "{a }", names no key.
    if (digits.empty()) return false;
    // This replaces the default of 1. A count of 0 is accepted.
    unit.count = count;
  }
  // Any single character is taken as it is, including '{', '}', '+', '^', '!' and '~', which
  // outside braces are syntax.
  if (name.size() == 1) {
    unit.character = name[0];
    return true;
  }
  if (name.size() > 1 && name[0] == '*') {
    std::uint8_t vk = 0;
    int bit = find_key_name(name.substr(1), vk) ? modifier_bit_of(vk) : 0;
    // Only the sided and Windows or menu modifiers can be held this way; "{*SHIFT}", "{*CTRL}" and
    // "{*ALT}" are refused. For example, "{*LSHIFT}" gives vk 160, index 1 and bit 2, and
    // "{*APPS}" gives index 8 and bit 256.
    if (bit == 0 || vk == 16 || vk == 17 || vk == 18) return false;
    held_next |= static_cast<std::uint16_t>(bit);
    unit.count = 0;  // holds, sends nothing by itself
    return true;
  }
  if (!find_key_name(name, unit.virtual_key)) return false;
  // Marks the keypad Enter so that unit_events sends key 13 with the extended flag.
  unit.keypad_enter = equal_ignoring_case(name, "NUMPAD~");
  return true;
}

}  // namespace

// Lengths are compared first, so "ESC" never matches "ESCAPE". Characters are then compared after
// upper, making "esc" equal "ESC".
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// Walks the string once from left to right. '+', '^' and '!' collect into `held` and apply only to
// the next unit. For example, "^+a" gives one unit 'a' with modifiers kCtrl|kShift = 9. Prefixes
// at the end of the string with no key after them are dropped.
ParsedKeys parse_key_string(std::string_view keys) {
  ParsedKeys out;
  std::uint16_t held = 0;
  std::size_t i = 0;
  while (i < keys.size()) {
    char c = keys[i];
    if (c == '+' || c == '^' || c == '!') {
      held |= c == '+' ? kShift : c == '^' ? kCtrl : kAlt;
      ++i;
      continue;
    }
    KeyUnit unit;
    if (c == '~') {
      // A bare '~' is Enter, key 13, not marked as keypad.
      unit.virtual_key = 13;
      ++i;
    } else if (c == '{') {
      // "{}}" is the closing brace itself: the name ends at the first "}" after one character.
      std::size_t close = keys.find('}', i + 2);
      // This is also reached by a '{' at the very end of the string, because the search then
      // starts past the end. Units read so far are kept.
      if (close == std::string_view::npos) {
        out.complete = false;
        return out;
      }
      std::uint16_t held_next = 0;
      // Passes the text between the braces; "{ENTER 2}" gives "ENTER 2".
      if (!read_braced(keys.substr(i + 1, close - i - 1), unit, held_next)) {
        out.complete = false;
        return out;
      }
      i = close + 1;
      // A "*" hold makes no unit of its own. Its bit joins the prefixes that apply to the next
      // unit.
      if (held_next) {
        held |= held_next;
        continue;
      }
    } else {
      // A plain character stays unmapped here; unit_events maps it to a key through the layout.
      unit.character = c;
      ++i;
    }
    unit.modifiers = held;
    // Modifiers never carry past the unit they precede.
    held = 0;
    out.units.push_back(unit);
  }
  return out;
}

bool is_extended_key(std::uint8_t vk) {
  switch (vk) {
    case 3:                                  // Break
    case 33: case 34: case 35: case 36:      // PgUp, PgDn, End, Home
    case 37: case 38: case 39: case 40:      // arrows
    case 44: case 45: case 46:               // Print Screen, Insert, Delete
    case 91: case 92: case 93:               // Windows keys, menu key
    case 111:                                // keypad divide
    case 144:                                // Num Lock
    case 163: case 165:                      // right Ctrl, right Alt
      return true;
    default:
      return false;
  }
}

std::vector<KeyEvent> unit_events(const KeyUnit& unit, const CharacterMapper& map) {
  std::uint16_t modifiers = unit.modifiers;
  std::uint8_t key = unit.virtual_key;
  // For a character, the layout's shift state adds Shift, Ctrl or Alt on top of the written
  // prefixes. For example, a character that needs Shift gains kShift even without '+'.
  if (key == 0) {
    MappedKey m = map(unit.character);
    key = m.virtual_key;
    if (m.shift_state & 1) modifiers |= kShift;
    if (m.shift_state & 2) modifiers |= kCtrl;
    if (m.shift_state & 4) modifiers |= kAlt;
  }
  std::vector<KeyEvent> events;
  // A character no key can type gives no events at all.
  if (key == 0) return events;
  const bool key_extended = unit.keypad_enter || is_extended_key(key);
  auto modifier = [&](int i, bool up) {
    events.push_back({kModifierKeys[i], up, is_extended_key(kModifierKeys[i])});
  };
  // Modifiers go down in index order. For modifiers 9 (Ctrl and Shift), the events are Shift down,
  // Ctrl down, key down, key up, Ctrl up, Shift up.
  for (int i = 0; i < kModifierCount; ++i) {
    if (modifiers & (1 << i)) modifier(i, false);
  }
  events.push_back({key, false, key_extended});
  // Alt goes up before the key, so that a released Alt does not open the window's menu.
  for (int i = kModifierCount - 1; i >= 9; --i) {
    if (modifiers & (1 << i)) modifier(i, true);
  }
  events.push_back({key, true, key_extended});
  // The rest are released from index 8 down to 0, the reverse of their press order.
  for (int i = 8; i >= 0; --i) {
    if (modifiers & (1 << i)) modifier(i, true);
  }
  return events;
}

std::string reduce_menu_text(std::string_view text, bool requested_path) {
  std::string out;
  for (char c : text) {
    // For example, "&Save As...\tCtrl+S" stops at the tab and keeps only "SaveAs". The '&', blank
    // and dots are dropped.
    if (c == '\t' || (requested_path && c == '\\')) break;
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are all kept, since isalnum cannot judge them as ANSI text.
    if (std::isalnum(u) || u >= 0x80) out += c;
  }
  return out;
}

bool parse_waited_key(std::string_view key_text, const CharacterMapper& map, WaitedKey& out) {
  // Clears every field, so a refused key never leaves flags from an earlier call.
  out = WaitedKey{};
  std::size_t i = 0;
  for (; i < key_text.size(); ++i) {
    if (key_text[i] == '!') {
      out.alt = true;
    } else if (key_text[i] == '+') {
      out.shift = true;
    } else if (key_text[i] == '^') {
      out.ctrl = true;
    } else {
      break;
    }
  }
  std::string_view rest = key_text.substr(i);
  char c = 0;
  // Needs at least one character between the braces. "{}" falls to the final branch and is
  // refused, while "{}}" waits for '}'.
  if (rest.size() >= 3 && rest.front() == '{' && rest.back() == '}') {
    std::string_view name = rest.substr(1, rest.size() - 2);
    if (name.size() == 1) {
      c = name[0];
    } else {
      bool known = false;
      for (std::string_view w : kWaitNames) known = known || equal_ignoring_case(w, name);
      std::uint8_t vk = 0;
      // Names outside kWaitNames are let through only when they look like function keys or NUMPAD
      // names. So "{F5}" gives 116, but "{SHIFT}" and "{CAPSLOCK}" are refused.
      bool function_or_pad = (name.size() >= 2 && upper(name[0]) == 'F') ||
                             (name.size() >= 7 && equal_ignoring_case(name.substr(0, 6), "NUMPAD"));
      if ((!known && !function_or_pad) || !find_key_name(name, vk)) return false;
      // The keypad Enter is refused in key waits.
      if (equal_ignoring_case(name, "NUMPAD~")) return false;
      out.virtual_key = vk;
      return true;
    }
  } else if (rest.size() == 1) {
    c = rest[0];
  } else {
    return false;
  }
  unsigned char u = static_cast<unsigned char>(c);
  // Letters and digits use their upper-case ASCII code as the virtual key; 'a' gives 65. Other
  // characters take the layout's key, and its shift state is ignored.
  if (std::isalnum(u)) {
    out.virtual_key = static_cast<std::uint8_t>(upper(c));
  } else {
    out.virtual_key = map(c).virtual_key;
  }
  return out.virtual_key != 0;
}

int button_digit(bool left, bool middle, bool right) {
  // For example, left and right held gives 5.
  return (left ? 4 : 0) + (middle ? 2 : 0) + (right ? 1 : 0);
}

}  // namespace tav::keys
