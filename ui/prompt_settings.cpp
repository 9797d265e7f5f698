// The settings every standard box shares, and ButtonNames, which renames the buttons of the
// next box.
#include "ui/prompt_settings.h"

#include <string>

#include "engine/errors/engine_message_box.h"
#include "engine/errors/error_reporting.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr std::size_t kMaxButtonName = 24;
constexpr int kListFrameBit = 2;
constexpr const char16_t* kStandardOk = u"&Ok";
constexpr const char16_t* kStandardCancel = u"&Cancel";

}  // namespace

// Custom names last for one box: the flag is cleared once they are read, and an empty custom name
// keeps the standard one. Only a positioned box takes and resets the next box position, so a line
// box leaves it for the next list or text box.
platform::PromptLook take_prompt_look(InterpreterState& st, bool positioned) {
  platform::PromptLook look;
  look.ok_name = kStandardOk;
  look.cancel_name = kStandardCancel;
  if (st.custom_button_names) {
    if (!st.custom_ok_name.empty()) look.ok_name = st.custom_ok_name;
    if (!st.custom_cancel_name.empty()) look.cancel_name = st.custom_cancel_name;
    st.custom_button_names = false;
  }
  look.font_option = st.prompt_font;
  look.activation = st.box_activation_method;
  look.sounds = st.sounds;
  look.list_frame = (st.close_box_option & kListFrameBit) != 0;
  if (positioned) {
    for (int k = 0; k < 4; ++k) look.position[k] = st.next_box_position[k];
    st.next_box_position = {};
  }
  return look;
}

// In quiet mode the box is kept back when the engine's quiet check (given ANSI text) says so;
// otherwise any line budget of 0 or more keeps it back too.
bool prompt_kept_back(InterpreterState& st, std::u16string_view text,
                      std::u16string_view caption) {
  if (st.quiet && engine_box_kept_back(st, to_ansi_text(st, text), to_ansi_text(st, caption)))
    return true;
  return st.line_budget >= 0;
}

std::string to_ansi_text(const InterpreterState& st, std::u16string_view text) {
  std::string s;
  // If the code-page conversion fails, each UTF-16 unit is narrowed to one char, keeping only its
  // low byte.
  if (!platform::utf16_to_ansi(text, st.code_page, s)) s.assign(text.begin(), text.end());
  return s;
}

std::u16string to_wide_text(const InterpreterState& st, std::string_view text) {
  std::u16string w;
  // If the conversion fails, each byte becomes one UTF-16 unit.
  if (!platform::ansi_to_utf16(text, st.code_page, w)) w.assign(text.begin(), text.end());
  return w;
}

std::u16string box_argument(InterpreterState& st, const CallContext& call, int k) {
  const Value& v = call.args[k];
  // The UTF-16 text is used only when both the call and this value are Unicode; otherwise the ANSI
  // text goes through the code page.
  if (call.unicode && (v.kind & kind::kUnicode)) return std::u16string(heap_wtext(st, v.wtext));
  return to_wide_text(st, heap_text(st, v.text));
}

void raise_user_cancel(InterpreterState& st) { set_error(st, kErrCancel); }

bool return_answer(InterpreterState& st, CallContext& call, std::u16string_view text, bool wide) {
  if (!wide) return return_text(st, call, to_ansi_text(st, text));
  // A zero offset means the heap store failed; the result is then left unchanged and false is
  // returned.
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return false;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
  return true;
}

namespace {

void button_names(InterpreterState& st, CallContext& call) {
  st.error = 0;
  st.custom_ok_name = box_argument(st, call, 1).substr(0, kMaxButtonName);
  st.custom_cancel_name = box_argument(st, call, 2).substr(0, kMaxButtonName);
  // The next take_prompt_look uses these names, then clears this flag.
  st.custom_button_names = true;
  return_int(call, 1);
}

}  // namespace

extern const BuiltinRow kPromptSettingBuiltins[] = {
    {"buttonnames", button_names},
    {"", nullptr},
};

}  // namespace tav
