// Display: a notice that closes by itself after a number of seconds, or earlier at a key press
// or a click.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/values/string_heap.h"
#include "functions/data/time_family.h"
#include "ui/prompt_settings.h"

namespace tav {
namespace {

constexpr int kDefaultSeconds = 2;
constexpr int kMaxSeconds = 3600;
constexpr std::size_t kMaxNoticeText = 1280;

bool still_waiting(void* context) { return !run_is_stopping(context); }

void display(InterpreterState& st, CallContext& call) {
  const int seconds = call.args[1].integer;
  const std::u16string title = box_argument(st, call, 2).substr(0, kMaxTitle);
  const std::u16string text = box_argument(st, call, 3).substr(0, kMaxNoticeText);
  // A negative time waits as long without showing anything.
  bool hidden = seconds < 0;
  int shown = seconds == 0 ? kDefaultSeconds : std::min(std::abs(seconds), kMaxSeconds);
  if (st.line_budget >= 0) return return_int(call, 0);
  // Quiet mode logs the notice and waits its time all the same, so a script keeps its pace.
  if (!hidden && prompt_kept_back(st, text, title)) hidden = true;
  platform::Notice notice;
  notice.title = title;
  notice.text = text;
  notice.ms = static_cast<std::uint32_t>(shown) * 1000;
  notice.hidden = hidden;
  notice.sounds = st.sounds;
  notice.pretty = st.pretty_dialogs;
  notice.gui_font = st.display_font != 0;
  const bool early = platform::show_notice(st.owner_window, notice, still_waiting, &st);
  return_int(call, early ? 1 : 0);
}

}  // namespace

extern const BuiltinRow kDisplayBuiltins[] = {
    {"display", display},
    {"", nullptr},
};

}  // namespace tav
