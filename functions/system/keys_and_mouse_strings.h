// The portable part of the keystroke functions: the keystroke-string language, the key events a
// key unit becomes, the keys that are sent as extended keys, menu paths reduced for comparing,
// and the key names of the key waits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::keys {

// The modifier keys, in the order they go down; bit i of a modifier set is kModifierKeys[i].
inline constexpr std::uint8_t kModifierKeys[] = {16, 160, 161, 17, 162, 163, 91, 92, 93, 18, 164, 165};
inline constexpr int kModifierCount = 12;
enum ModifierBit : std::uint16_t {
  kShift = 1 << 0,
  kCtrl = 1 << 3,
  kAlt = 1 << 9,
};

// A key unit: one key (a virtual key, or a character still to be mapped to a key), how often it
// is pressed, and the modifiers held for it.
struct KeyUnit {
  std::uint8_t virtual_key = 0;  // 0 when `character` names the key
  char character = 0;
  bool keypad_enter = false;  // the Enter key of the number pad: Enter sent as an extended key
  int count = 1;
  std::uint16_t modifiers = 0;
};

struct ParsedKeys {
  std::vector<KeyUnit> units;
  // False when the string holds a braced name that is no key, or an opening brace without its
  // closing one: the units before it are still sent, and the result is -1.
  bool complete = true;
};

ParsedKeys parse_key_string(std::string_view keys);

// A virtual key and the shift state (1 Shift, 2 Ctrl, 4 Alt) that type a character, as the
// system's keyboard layout gives them; a key of 0 when no key types it.
struct MappedKey {
  std::uint8_t virtual_key = 0;
  std::uint8_t shift_state = 0;
};
using CharacterMapper = std::function<MappedKey(char)>;

struct KeyEvent {
  std::uint8_t virtual_key;
  bool up;
  bool extended;
  bool operator==(const KeyEvent&) const = default;
};

// The events of one press of a unit (repeat it `count` times): modifiers down in their order,
// the key down; Alt keys up before the key, the key up, the other modifiers up in reverse order.
std::vector<KeyEvent> unit_events(const KeyUnit& unit, const CharacterMapper& map);

// Whether a virtual key is one of the keys that the keyboard sends with the extended prefix:
// the navigation block, the right-hand Ctrl and Alt, the Windows and menu keys, Num Lock, the
// keypad's divide key, Print Screen and Break. The left-hand modifiers and the keypad digits are
// not.
bool is_extended_key(std::uint8_t virtual_key);

// A menu text reduced for comparing: letters and digits only, cut at its first TAB (the
// accelerator) and, for a requested path, at a backslash.
std::string reduce_menu_text(std::string_view text, bool requested_path);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// A key of the key waits: the virtual key and the exact Shift, Ctrl and Alt state it needs.
struct WaitedKey {
  std::uint8_t virtual_key = 0;
  bool shift = false, ctrl = false, alt = false;
};
// False when the key name yields no key.
bool parse_waited_key(std::string_view key_text, const CharacterMapper& map, WaitedKey& out);

// The button-state digit of the mouse information: 4 left, 2 middle, 1 right.
int button_digit(bool left, bool middle, bool right);

}  // namespace tav::keys
