// The text clipboard functions: reading the clipboard's text in ANSI, OEM or UTF-16 form,
// replacing it and appending to it. Without Windows the dispatcher answers "not supported".
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "functions/data/text_forms.h"
#include "functions/data/time_family.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kErrClipboardBusy = 1034;
constexpr int kErrNoClipboardText = 1035;
constexpr int kErrClipboardMemory = 1037;
constexpr int kErrClipGetExFormat = 1535;
constexpr int kOpenAttempts = 30;
constexpr std::uint32_t kOpenRetryMs = 1000;

using platform::ClipboardSession;
using platform::kClipOemText;
using platform::kClipText;
using platform::kClipUnicodeText;

// Another program may hold the clipboard for a moment: retry once a second, pumping messages,
// until the attempts run out or the run is cancelled.
bool open_clipboard(InterpreterState& st, ClipboardSession& session) {
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    if (session.try_open(st.parent_window)) return true;
    if (attempt == kOpenAttempts || run_is_stopping(&st)) break;
    std::string failed_call;
    if (platform::timer_wait(kOpenRetryMs, run_is_stopping, &st, failed_call) !=
        platform::TimerWait::kElapsed)
      break;
  }
  set_error(st, kErrClipboardBusy);
  return false;
}

// OEM text with the setting at 0 means the system's OEM code page.
unsigned conversion_code_page(const InterpreterState& st, unsigned format) {
  return format == kClipOemText && st.code_page == 0 ? platform::oem_code_page() : st.code_page;
}

// The first of `wanted` in the clipboard's own order of formats, or 0.
unsigned first_of(const std::vector<unsigned>& formats, std::initializer_list<unsigned> wanted) {
  for (unsigned f : formats)
    for (unsigned w : wanted)
      if (f == w) return f;
  return 0;
}

bool contains(const std::vector<unsigned>& formats, unsigned format) {
  return first_of(formats, {format}) != 0;
}

// A text block as the clipboard holds it: up to its terminator, or the whole block without one.
bool read_ansi(const ClipboardSession& session, unsigned format, std::string& text) {
  if (!session.read(format, text)) return false;
  const std::size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return true;
}

bool read_utf16(const ClipboardSession& session, std::u16string& text) {
  std::string bytes;
  if (!session.read(kClipUnicodeText, bytes)) return false;
  text.resize(bytes.size() / sizeof(char16_t));
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
  const std::size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return true;
}

// The block the clipboard receives: the text and its terminator.
std::string ansi_block(std::string_view text) {
  std::string block(text);
  block += '\0';
  return block;
}

std::string utf16_block(std::u16string_view text) {
  std::string block(text.size() * sizeof(char16_t) + sizeof(char16_t), '\0');
  std::memcpy(block.data(), text.data(), text.size() * sizeof(char16_t));
  return block;
}

bool put_block(InterpreterState& st, ClipboardSession& session, unsigned format,
               std::string_view block) {
  if (session.replace(format, block) == platform::ClipResult::kDone) return true;
  set_error(st, kErrClipboardMemory);
  return false;
}

// Reads the clipboard's text in format `wanted` (0: the first of ANSI and UTF-16 text there).
void get_text(InterpreterState& st, CallContext& call, unsigned wanted) {
  ClipboardSession session;
  if (!open_clipboard(st, session)) return;
  const std::vector<unsigned> formats = session.formats();
  if (formats.empty()) {
    if (wanted == kClipUnicodeText) return (void)return_in_form(st, call, std::u16string_view());
    return (void)return_in_form(st, call, std::string_view());
  }
  if (wanted == 0) wanted = first_of(formats, {kClipText, kClipUnicodeText});
  std::string ansi;
  std::u16string wide;
  if (wanted == kClipUnicodeText) {
    if (contains(formats, kClipUnicodeText)) {
      if (!read_utf16(session, wide)) return set_error(st, kErrNoClipboardText);
      return (void)return_in_form(st, call, std::u16string_view(wide));
    }
    const unsigned found = first_of(formats, {kClipText, kClipOemText});
    if (!found || !read_ansi(session, found, ansi)) return set_error(st, kErrNoClipboardText);
    if (!platform::ansi_to_utf16(ansi, conversion_code_page(st, found), wide))
      return set_error(st, kErrToUnicode);
    return (void)return_in_form(st, call, std::u16string_view(wide));
  }
  if (wanted != 0 && contains(formats, wanted)) {
    if (!read_ansi(session, wanted, ansi)) return set_error(st, kErrNoClipboardText);
    return (void)return_in_form(st, call, std::string_view(ansi));
  }
  if (!contains(formats, kClipUnicodeText) || !read_utf16(session, wide))
    return set_error(st, kErrNoClipboardText);
  if (!platform::utf16_to_ansi(wide, conversion_code_page(st, wanted), ansi))
    return set_error(st, kErrToString);
  return_in_form(st, call, std::string_view(ansi));
}

void clip_get(InterpreterState& st, CallContext& call) {
  get_text(st, call, 0);
}

void clip_get_ex(InterpreterState& st, CallContext& call) {
  const std::int32_t format = call.args[1].integer;
  if (format != kClipText && format != kClipOemText && format != kClipUnicodeText)
    return set_error(st, kErrClipGetExFormat);
  get_text(st, call, static_cast<unsigned>(format));
}

// The call's text alone on the clipboard, in the call's form.
bool put_text(InterpreterState& st, const CallContext& call, ClipboardSession& session) {
  try {
    return call.unicode
               ? put_block(st, session, kClipUnicodeText, utf16_block(wide_arg(st, call, 1)))
               : put_block(st, session, kClipText, ansi_block(ansi_arg(st, call, 1)));
  } catch (const std::bad_alloc&) {
    set_error(st, kErrClipboardMemory);
    return false;
  }
}

void clip_put(InterpreterState& st, CallContext& call) {
  ClipboardSession session;
  if (!open_clipboard(st, session)) return;
  if (put_text(st, call, session)) return_int(call, 1);
}

// The clipboard's text in format `target` followed by the call's text, as the block to put
// there. Running out of memory here leaves the clipboard untouched.
bool join_block(InterpreterState& st, const CallContext& call, const ClipboardSession& session,
                unsigned target, std::string& block) {
  try {
    if (target == kClipUnicodeText) {
      std::u16string joined;
      std::u16string added;
      if (call.unicode) {
        added.assign(wide_arg(st, call, 1));
      } else if (!platform::ansi_to_utf16(ansi_arg(st, call, 1), st.code_page, added)) {
        set_error(st, kErrToUnicode);
        return false;
      }
      if (!read_utf16(session, joined)) {
        set_error(st, kErrNoClipboardText);
        return false;
      }
      joined += added;
      block = utf16_block(joined);
    } else {
      std::string joined;
      std::string added;
      if (!call.unicode) {
        added.assign(ansi_arg(st, call, 1));
      } else if (!platform::utf16_to_ansi(wide_arg(st, call, 1), conversion_code_page(st, target),
                                          added)) {
        set_error(st, kErrToString);
        return false;
      }
      if (!read_ansi(session, target, joined)) {
        set_error(st, kErrNoClipboardText);
        return false;
      }
      joined += added;
      block = ansi_block(joined);
    }
  } catch (const std::bad_alloc&) {
    set_error(st, kErrClipboardMemory);
    return false;
  }
  return true;
}

// The joined text is built whole before the clipboard is emptied, so a failure on the way
// leaves the user's clipboard as it was.
void clip_append(InterpreterState& st, CallContext& call) {
  ClipboardSession session;
  if (!open_clipboard(st, session)) return;
  const std::vector<unsigned> formats = session.formats();
  if (formats.empty()) {
    if (put_text(st, call, session)) return_int(call, 1);
    return;
  }
  unsigned target = 0;
  if (call.unicode) {
    target = contains(formats, kClipUnicodeText) ? kClipUnicodeText
                                                 : first_of(formats, {kClipText, kClipOemText});
  } else {
    const unsigned first_text = first_of(formats, {kClipText, kClipOemText, kClipUnicodeText});
    if (first_text == kClipUnicodeText || (first_text && !contains(formats, kClipText)))
      target = contains(formats, kClipUnicodeText) ? kClipUnicodeText : 0;
    else if (first_text)
      target = kClipText;
  }
  if (!target) return set_error(st, kErrNoClipboardText);

  std::string block;
  if (!join_block(st, call, session, target, block)) return;
  if (put_block(st, session, target, block)) return_int(call, 1);
}

void clip_has_format(InterpreterState& st, CallContext& call) {
  ClipboardSession session;
  if (!open_clipboard(st, session)) return;
  return_int(call, session.has_format(static_cast<std::uint32_t>(call.args[1].integer)) ? 1 : 0);
}

}  // namespace

extern const BuiltinRow kClipboardBuiltins[] = {
    {"clipappend", clip_append},        {"clipget", clip_get}, {"clipgetex", clip_get_ex},
    {"cliphasformat", clip_has_format}, {"clipput", clip_put}, {"", nullptr},
};

}  // namespace tav
