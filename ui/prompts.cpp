// The input boxes: AskLine and AskPassword ask one line, AskTextBox a text of any length.
#include <string>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "ui/prompt_settings.h"

namespace tav {
namespace {

constexpr int kErrAskLineFormat = 1764;
constexpr std::size_t kMaxLine = 2049;
// Format 3 keeps what the ANSI box's hex buffer held: four digits for each of 639 units.
constexpr std::size_t kMaxHexUnits = 639;
constexpr int kWrapOff = 1;
constexpr int kCaretAtEnd = 2;

enum LineFormat { kAnsi = 0, kWide = 1, kHex = 2, kHexFromAnsi = 3 };

std::u16string arg_text(InterpreterState& st, CallContext& call, int k, std::size_t limit) {
  return box_argument(st, call, k).substr(0, limit);
}

// Each UTF-16 unit as four upper-case hex digits of its two bytes, low byte first.
std::string hex_units(std::u16string_view text, std::size_t max_units) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < text.size() && i < max_units; ++i) {
    const unsigned u = text[i];
    const unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xFF),
                                    static_cast<unsigned char>(u >> 8)};
    for (unsigned char b : bytes) {
      hex += kDigits[b >> 4];
      hex += kDigits[b & 0xF];
    }
  }
  return hex;
}

// Runs the box; false (with the error set) when it did not end with OK.
bool run_line_box(InterpreterState& st, const platform::LineAsk& ask, std::u16string& answer) {
  platform::PromptLook look = take_prompt_look(st, false);
  if (prompt_kept_back(st, ask.prompt, ask.title)) {
    raise_user_cancel(st);
    return false;
  }
  if (platform::ask_line(st.owner_window, ask, look, answer) != platform::BoxEnd::kOk) {
    raise_user_cancel(st);
    return false;
  }
  if (answer.size() > kMaxLine) answer.resize(kMaxLine);
  return true;
}

void ask_line(InterpreterState& st, CallContext& call) {
  const int format = call.argc >= 4 ? call.args[4].integer : kAnsi;
  if (format < kAnsi || format > kHexFromAnsi) return set_error(st, kErrAskLineFormat);
  platform::LineAsk ask;
  ask.title = arg_text(st, call, 1, kMaxTitle);
  ask.prompt = arg_text(st, call, 2, std::string::npos);
  ask.default_text = arg_text(st, call, 3, kMaxLine);
  std::u16string answer;
  if (!run_line_box(st, ask, answer)) return;
  if (format == kAnsi) return (void)return_answer(st, call, answer, false);
  if (format == kWide) return (void)return_answer(st, call, answer, true);
  if (format == kHexFromAnsi && !call.unicode) {
    // The ANSI box: its text went through the current code page on the way.
    return_text(st, call, hex_units(to_wide_text(st, to_ansi_text(st, answer)), kMaxHexUnits));
    return;
  }
  return_text(st, call, hex_units(answer, answer.size()));
}

void ask_password(InterpreterState& st, CallContext& call) {
  platform::LineAsk ask;
  ask.title = arg_text(st, call, 1, kMaxTitle);
  ask.prompt = arg_text(st, call, 2, std::string::npos);
  ask.password = true;
  std::u16string answer;
  if (!run_line_box(st, ask, answer)) return;
  return_answer(st, call, answer, true);
}

void ask_text_box(InterpreterState& st, CallContext& call) {
  platform::TextAsk ask;
  ask.title = arg_text(st, call, 1, kMaxTitle);
  ask.prompt = arg_text(st, call, 2, std::string::npos);
  ask.default_text = arg_text(st, call, 3, std::string::npos);
  ask.no_wrap = (call.args[4].integer & kWrapOff) != 0;
  ask.caret_at_end = (call.args[4].integer & kCaretAtEnd) != 0;
  platform::PromptLook look = take_prompt_look(st, true);
  std::u16string answer;
  if (prompt_kept_back(st, ask.prompt, ask.title) ||
      platform::ask_text(st.owner_window, ask, look, answer) != platform::BoxEnd::kOk)
    return raise_user_cancel(st);
  return_answer(st, call, answer, call.unicode);
}

}  // namespace

extern const BuiltinRow kPromptBuiltins[] = {
    {"askline", ask_line},
    {"askpassword", ask_password},
    {"asktextbox", ask_text_box},
    {"", nullptr},
};

}  // namespace tav
