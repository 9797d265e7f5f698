// Keystroke strings read into key units and the events they become, the extended keys, menu
// paths and the key names of the key waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/system/keys_and_mouse_strings.h"

namespace tav::keys {
namespace {

// A US layout for the characters the cases use.
MappedKey us_layout(char c) {
  // Lower-case letters give their upper-case code without shift, upper-case letters the same code
  // with shift and digits themselves. The few punctuation marks the cases use are listed, and any
  // other character gives 0.
  if (c >= 'a' && c <= 'z') return {static_cast<std::uint8_t>(c - 'a' + 'A'), 0};
  if (c >= 'A' && c <= 'Z') return {static_cast<std::uint8_t>(c), 1};
  if (c >= '0' && c <= '9') return {static_cast<std::uint8_t>(c), 0};
  switch (c) {
    case '+': return {187, 1};
    case '^': return {'6', 1};
    case '!': return {'1', 1};
    case '~': return {192, 1};
    case '{': return {219, 1};
    case '}': return {221, 1};
    case ' ': return {32, 0};
    default: return {0, 0};
  }
}

// Every event of a string: "v" down, "-v" up, "*" marks an extended key.
std::string events_of(std::string_view keys, bool* complete = nullptr) {
  // Each unit's events are repeated count times and written space-separated in order, so "{TAB 3}"
  // shows three down-up pairs.
  ParsedKeys parsed = parse_key_string(keys);
  if (complete) *complete = parsed.complete;
  std::string out;
  for (const KeyUnit& u : parsed.units) {
    for (int n = 0; n < u.count; ++n) {
      for (const KeyEvent& e : unit_events(u, us_layout)) {
        if (!out.empty()) out += ' ';
        out += (e.up ? "-" : "") + std::to_string(e.virtual_key) + (e.extended ? "*" : "");
      }
    }
  }
  return out;
}

// Modifiers go down before their key, shift before ctrl in "^+x", and come up in reverse, except
// that "!{F4}" lifts alt before F4. A bare "~" is the 13 that {enter} gives, while "{~}" sends the
// tilde with shift, and an upper-case letter brings its own shift.
TEST(KeyStringsTest, SendsKeysInTheirOrder) {
  struct Case {
    const char* keys;
    const char* events;
  } cases[] = {
      {"^c", "17 67 -67 -17"},
      {"!{F4}", "18 115 -18 -115"},
      {"{TAB 3}", "9 -9 9 -9 9 -9"},
      {"{a 2}", "65 -65 65 -65"},
      {"A", "16 65 -65 -16"},
      {"^+x", "16 17 88 -88 -17 -16"},
      {"~", "13 -13"},
      {"{~}{+}{{}{}}", "16 192 -192 -16 16 187 -187 -16 16 219 -219 -16 16 221 -221 -16"},
      {"{enter}{Esc}", "13 -13 27 -27"},
      {"{*LWIN}r", "91* 82 -82 -91*"},
      {"{*RALT}{*LCONTROL}q", "162 165* 81 -165* -81 -162"},
      {"{NUMPAD~}", "13* -13*"},
      {"{NUMPAD5}{NUMPAD/}", "101 -101 111* -111*"},
      {"{LCONTROL}{RCONTROL}{LALT}{RALT}", "162 -162 163* -163* 164 -164 165* -165*"},
      {"{LSHIFT}{RSHIFT}", "160 -160 161 -161"},
      {"{HOME}{DEL}{UP}", "36* -36* 46* -46* 38* -38*"},
      {"", ""},
  };
  for (const auto& c : cases) {
    bool complete = false;
    EXPECT_EQ(events_of(c.keys, &complete), c.events) << c.keys;
    EXPECT_TRUE(complete) << c.keys;
  }
}

// Parsing stops at an unknown name, an unclosed brace, a count that is not a number or a star
// before SHIFT; the events of earlier units are kept and complete is false.
TEST(KeyStringsTest, StopsAtUnknownNamesAndOpenBraces) {
  struct Case {
    const char* keys;
    const char* events_before;
  } cases[] = {
      {"ab{NOSUCHKEY}c", "65 -65 66 -66"},
      {"a{TAB", "65 -65"},
      {"{", ""},
      {"{TAB x}", ""},
      {"{*SHIFT}a", ""},
  };
  for (const auto& c : cases) {
    bool complete = true;
    EXPECT_EQ(events_of(c.keys, &complete), c.events_before) << c.keys;
    EXPECT_FALSE(complete) << c.keys;
  }
}

// Each listed code is checked alone, both the extended ones and ordinary neighbours such as the
// plain shift, ctrl and alt codes.
TEST(KeyStringsTest, MarksExactlyTheExtendedKeys) {
  for (int vk : {33, 34, 35, 36, 37, 38, 39, 40, 45, 46, 91, 92, 93, 111, 144, 163, 165})
    EXPECT_TRUE(is_extended_key(static_cast<std::uint8_t>(vk))) << vk;
  for (int vk : {8, 9, 13, 16, 17, 18, 20, 27, 32, 65, 96, 105, 106, 112, 160, 161, 162, 164})
    EXPECT_FALSE(is_extended_key(static_cast<std::uint8_t>(vk))) << vk;
}

// Without the path flag, ampersands, spaces and everything from a tab on are dropped. With it,
// bars are removed too and text after a backslash is dropped, so both forms compare equal ignoring
// case.
TEST(KeyStringsTest, ReducesMenuTexts) {
  EXPECT_EQ(reduce_menu_text("&File", false), "File");
  EXPECT_EQ(reduce_menu_text("Save &As...\tF12", false), "SaveAs");
  EXPECT_EQ(reduce_menu_text("File|Exit", true), "FileExit");
  EXPECT_EQ(reduce_menu_text("File Save As\\rest", true), "FileSaveAs");
  EXPECT_TRUE(equal_ignoring_case(reduce_menu_text("&File", false) +
                                      reduce_menu_text("E&xit", false),
                                  reduce_menu_text("file|exit", true)));
}

// A waited key is a single character or one braced name, with ^, + and ! as modifiers; CAPSLOCK
// and LWIN are refused just like unknown names, empty text and two characters.
TEST(KeyStringsTest, ReadsWaitedKeys) {
  struct Case {
    const char* key_text;
    bool ok;
    int vk;
    bool shift, ctrl, alt;
  } cases[] = {
      {"a", true, 'A', false, false, false},
      {"^+7", true, '7', true, true, false},
      {"!{F4}", true, 115, false, false, true},
      {"{ESC}", true, 27, false, false, false},
      {"{NUMPAD+}", true, 107, false, false, false},
      {"{}}", true, 221, false, false, false},
      {"{CAPSLOCK}", false, 0, false, false, false},
      {"{LWIN}", false, 0, false, false, false},
      {"{NOPE}", false, 0, false, false, false},
      {"", false, 0, false, false, false},
      {"ab", false, 0, false, false, false},
  };
  for (const auto& c : cases) {
    WaitedKey k;
    EXPECT_EQ(parse_waited_key(c.key_text, us_layout, k), c.ok) << c.key_text;
    if (!c.ok) continue;
    EXPECT_EQ(k.virtual_key, c.vk) << c.key_text;
    EXPECT_EQ(k.shift, c.shift) << c.key_text;
    EXPECT_EQ(k.ctrl, c.ctrl) << c.key_text;
    EXPECT_EQ(k.alt, c.alt) << c.key_text;
  }
}

}  // namespace
}  // namespace tav::keys
