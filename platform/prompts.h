// The standard boxes that ask the user something: a line, a password, a longer text, a choice
// from a list, and the timed notice. Windows: the library's dialog templates; elsewhere the
// terminal, answered on standard input. Texts are UTF-16, so that both forms of the functions
// reach the user unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tav::platform {

// How every box of the family looks, from the interpreter's prompt settings.
struct PromptLook {
  std::u16string ok_name;      // "&Ok" unless the script named the buttons
  std::u16string cancel_name;  // "&Cancel" likewise
  int font_option = 0;      // 0 the dialog's font, 1 fixed pitch in lists, 2 the GUI font
  int activation = 4;       // how a new box is brought to the foreground
  bool sounds = false;
  bool list_frame = false;  // list boxes get a system menu, minimise and maximise boxes
  // Left, top, right and bottom of the box in thousandths of the screen; used when right and
  // bottom are both above 0.
  int position[4] = {0, 0, 0, 0};
};

enum class BoxEnd { kOk, kCancel, kFailed };

struct LineAsk {
  std::u16string title;
  std::u16string prompt;
  std::u16string default_text;
  bool password = false;
};

struct TextAsk {
  std::u16string title;
  std::u16string prompt;
  std::u16string default_text;
  bool no_wrap = false;      // horizontal scrolling instead of word wrap
  bool caret_at_end = false;  // instead of the whole text selected
};

inline constexpr int kSelectSingle = 2;
inline constexpr int kSelectMultiple = 3;
inline constexpr int kSelectExtended = 4;

struct ListAsk {
  std::u16string title;
  std::vector<std::u16string> items;  // in the order given; a sorted box orders them itself
  bool sorted = false;
  int select = kSelectSingle;
  bool require_selection = false;
};

// `owner` is the window the box is modal to (0 for none). The answer is set only for kOk.
BoxEnd ask_line(std::uintptr_t owner, const LineAsk& ask, const PromptLook& look,
                std::u16string& answer);
BoxEnd ask_text(std::uintptr_t owner, const TextAsk& ask, const PromptLook& look,
                std::u16string& answer);
// The selected entries, in the order the box lists them.
BoxEnd ask_list(std::uintptr_t owner, const ListAsk& ask, const PromptLook& look,
                std::vector<std::u16string>& chosen);

struct Notice {
  std::u16string title;
  std::u16string text;
  std::uint32_t ms = 0;
  bool hidden = false;        // the call only waits
  bool sounds = false;
  bool pretty = true;         // black on a transparent background, else the window's colours
  bool gui_font = false;      // the text measured and drawn in the default GUI font
};

// The timed notice. `still_waiting(context)` is asked between slices of the wait; false ends it
// (the run is being stopped). True when the user closed the notice before its time ran out.
bool show_notice(std::uintptr_t owner, const Notice& notice, bool (*still_waiting)(void*),
                 void* context);

}  // namespace tav::platform
