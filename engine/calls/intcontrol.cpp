// IntControl: the requests that read and change the engine's own settings. Requests that belong
// to families not built yet say so; numbers that are no request at all go to the extenders.
#include <algorithm>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/values/date_time_text.h"
#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/errors/message_lookup.h"
#include "engine/values/string_heap.h"
#include "functions/system/programs.h"
#include "platform/text_codepage.h"
#include "platform/clock.h"

namespace tav {

#ifdef _WIN32
// Which of three child-window classes occur below the first top-level window of a class, and
// whether shown: "0 0 0" with each digit 1 (hidden) or 2 (visible). Kept with the windows.
std::string child_class_presence(const std::string& top_class, const std::string& a,
                                 const std::string& b, const std::string& c);
#endif

namespace {

constexpr int kErrUnknownRequest = 3171;
constexpr int kErrShareMode = 1471;
constexpr int kErrListDelimiter = 1407;
constexpr int kErrObsoleteRequest = 1748;
constexpr int kMaxHandlerName = 30;
constexpr int kMaxShareMode = 3;
constexpr int kMaxLineTerminator = 4;
constexpr int kOwnFileSize = -2;
constexpr int kErrBadClockText = 1575;
constexpr int kErrNotSupported = 1193;
constexpr int kErrNoClockPrivilege = 1576;

// Every request number that has a meaning.
constexpr int kKnownRequests[] = {
    1,  4,  5,  7,  8,  12, 20, 21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35,
    36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 56, 57,
    58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78,
    79, 80, 81, 82, 83, 84, 85, 87, 88, 89, 90, 91, 92, 93, 94, 96, 97, 98};

struct Request {
  int number;
  std::int32_t p[5];  // p[1]..p[4]
  std::string t[5];   // t[1]..t[4]
  std::string result = "1";
};

// A parameter read as an integer: its first 19 characters, 0 when they are no number.
std::int32_t parameter_number(const std::string& text) {
  // Only the first 19 characters are parsed, and text that is no number reads as 0. So an empty
  // parameter counts as 0: for example, it turns a flag off in flag_setting rather than leaving it
  // unchanged.
  std::int32_t n = 0;
  return parse_integer_text(text.substr(0, 19), n) ? n : 0;
}

// Returns the previous mode as text. Only 0..3 change it, and only mode 3 also takes a handler
// name: t3, cut to kMaxHandlerName characters. Modes 0..2 keep whatever name was stored before.
bool handler_mode(InterpreterState& st, Request& r, int& mode, std::string& function) {
  r.result = std::to_string(mode);
  if (r.p[1] >= 0 && r.p[1] <= 3) {
    mode = r.p[1];
    if (mode == 3) function = r.t[3].substr(0, kMaxHandlerName);
  }
  return true;
}

// A setting that takes the values lo..hi; anything else only reads it.
bool ranged_setting(Request& r, int& setting, int lo, int hi) {
  r.result = std::to_string(setting);
  if (r.p[1] >= lo && r.p[1] <= hi) setting = r.p[1];
  return true;
}

// Values above kMaxShareMode fail with an error before anything is read. Negative values only
// read. For example, 5 sets the error, and -1 returns the current mode unchanged.
bool share_mode(InterpreterState& st, Request& r, int& setting) {
  if (r.p[1] > kMaxShareMode) {
    set_error(st, kErrShareMode);
    return false;
  }
  return ranged_setting(r, setting, 0, kMaxShareMode);
}

// t1 is parsed strictly and its fields are copied one by one into the platform's civil time. A
// missing privilege is an error. Any other failure to set the clock is no error: it returns "0",
// and success returns "1".
bool set_system_clock(InterpreterState& st, Request& r) {
  DateTime t;
  if (!parse_date_time(r.t[1], t, DateCheck::kStrict, true)) {
    set_error(st, kErrBadClockText);
    return false;
  }
  platform::CivilTime c;
  c.year = static_cast<int>(t.year);
  c.month = static_cast<int>(t.month);
  c.day = static_cast<int>(t.day);
  c.hour = static_cast<int>(t.hour);
  c.minute = static_cast<int>(t.minute);
  c.second = static_cast<int>(t.second);
  platform::ClockSet done = platform::set_local_clock(c);
  if (done == platform::ClockSet::kNoPrivilege) {
    set_error(st, kErrNoClockPrivilege);
    return false;
  }
  r.result = done == platform::ClockSet::kDone ? "1" : "0";
  return true;
}

// A setting where negative values only read it.
bool non_negative_setting(Request& r, int& setting, std::int32_t value) {
  r.result = std::to_string(setting);
  if (value >= 0) setting = value;
  return true;
}

// Returns the old flag as "1" or "0". Only 0 and 1 change it, so -1 reads without changing.
bool flag_setting(Request& r, bool& setting) {
  r.result = setting ? "1" : "0";
  if (r.p[1] == 0 || r.p[1] == 1) setting = r.p[1] == 1;
  return true;
}

// Only Windows builds answer. Elsewhere, the request fails with kErrNotSupported and returns no
// text.
bool window_classes(InterpreterState& st, Request& r) {
#ifdef _WIN32
  r.result = child_class_presence(r.t[1], r.t[2], r.t[3], r.t[4]);
  return true;
#else
  set_error(st, kErrNotSupported);
  return false;
#endif
}

// Requests 47, 48 and 56: the program-ending routine with the name in t1.
bool end_program_request(InterpreterState& st, Request& r, int type) {
  std::u16string name;
  // A name that cannot be converted from the state's code page is passed on empty, not rejected.
  if (!platform::ansi_to_utf16(r.t[1], st.code_page, name)) name.clear();
  std::int32_t result = 0;
  if (!end_program(st, name, type, 0, result)) return false;
  r.result = std::to_string(result);
  return true;
}

bool run_request(InterpreterState& st, Request& r) {
  // Every branch that returns false has set an error first. intcontrol_builtin then returns no
  // text.
  switch (r.number) {
    case 25:
      return window_classes(st, r);
    case 35: {
      // Both delays may change, but only the old key delay is returned. A negative p1 or p2 leaves
      // its own delay alone.
      std::string first = std::to_string(st.key_delay_ms);
      if (r.p[1] >= 0) st.key_delay_ms = r.p[1];
      if (r.p[2] >= 0) st.click_delay_ms = r.p[2];
      r.result = first;
      return true;
    }
    case 43:
      return flag_setting(r, st.wait_for_idle);
    case 45:
      return flag_setting(r, st.console_keys);
    case 46:
      return non_negative_setting(r, st.window_lookup_retries, r.p[1]);
    case 61:
      return ranged_setting(r, st.activation_method, 0, 5);
    case 70:
      // p2 == 1 selects the post delay; any other p2 selects the wait delay. p1 is the new value
      // for whichever is chosen.
      return non_negative_setting(r, r.p[2] == 1 ? st.window_post_delay_ms : st.window_wait_delay_ms,
                                  r.p[1]);
    case 88:
      return flag_setting(r, st.send_input);
    case 5:
      r.result = st.list_hidden_files ? "1" : "0";
      // There is no read-only form: any nonzero value turns hidden files on, and 0 or a non-number
      // turns them off.
      st.list_hidden_files = r.p[1] != 0;
      return true;
    case 28:
      r.result = std::to_string(st.prompt_font);
      if (r.p[1] >= 0 && r.p[1] <= 2) st.prompt_font = r.p[1];
      return true;
    case 49:
      r.result = std::to_string(st.close_box_option);
      // The companion value is stored together with the option, unchecked, even when it is
      // negative.
      if (r.p[1] >= 0) {
        st.close_box_option = r.p[1];
        st.close_box_companion = r.p[2];
      }
      return true;
    case 52:
      return ranged_setting(r, st.display_font, 0, 1);
    case 62:
      r.result = std::to_string(st.box_activation_method);
      // Besides 0..5, the single negative value -2 is stored; other negatives only read.
      if ((r.p[1] >= 0 && r.p[1] <= 5) || r.p[1] == -2) st.box_activation_method = r.p[1];
      return true;
    case 63:
      // All four numbers are stored without checks. The result stays the default "1".
      for (int k = 0; k < 4; ++k) st.next_box_position[k] = r.p[k + 1];
      return true;
    case 29:
      // An empty t1 only reads, one character sets the delimiter, and longer text fails before
      // anything is read.
      if (r.t[1].size() > 1) {
        set_error(st, kErrListDelimiter);
        return false;
      }
      r.result = std::string(1, st.file_list_delimiter);
      if (r.t[1].size() == 1) st.file_list_delimiter = r.t[1][0];
      return true;
    case 91:
      return ranged_setting(r, st.wildcard_filter, 0, 2);
    case 34:
      // With p2 == 1 the text is formatted from the number without a look-up. Otherwise p1 is
      // looked up, and -1 stands for the last error.
      if (r.p[2] == 1) {
        r.result = "System error " + std::to_string(r.p[1]);
      } else {
        r.result = std::string(load_message(st, r.p[1] == -1 ? st.last_error : r.p[1]));
      }
      return true;
    case 38:
      r.result = st.quiet ? "1" : "0";
      if (r.p[1] == 0 || r.p[1] == 1) st.quiet = r.p[1] == 1;
      // Only a non-empty t2 replaces the log path, so an empty one keeps the previous path.
      if (!r.t[2].empty()) st.quiet_log_path = r.t[2];
      return true;
    case 39:
      return share_mode(st, r, st.read_share_mode);
    case 40:
      return share_mode(st, r, st.write_share_mode);
    case 41:
      r.result = st.four_digit_years ? "1" : "0";
      if (r.p[1] == 0 || r.p[1] == 1) st.four_digit_years = r.p[1] == 1;
      return true;
    case 42: {
      const BinaryBuffer* b = st.buffers.find(r.p[1]);
      // Returns the buffer's data address as a number, or 0 when no buffer has handle p1.
      r.result = std::to_string(b ? reinterpret_cast<std::uintptr_t>(b->data) : 0);
      return true;
    }
    case 47:
      return end_program_request(st, r, 0);
    case 48:
      return end_program_request(st, r, 1);
    case 56:
      // The type is p2 + 2, so p2 = 0 gives type 2 and p2 = 1 gives type 3.
      return end_program_request(st, r, r.p[2] + 2);
    case 51:
      r.result = std::to_string(st.process_creation_flags);
      // A negative p1 only reads. Other values are stored as unsigned flags.
      if (r.p[1] >= 0) st.process_creation_flags = static_cast<std::uint32_t>(r.p[1]);
      return true;
    case 64:
      r.result = std::to_string(st.last_exit_code);
      return true;
    case 74:
      r.result = std::to_string(st.startup_idle_wait);
      if (r.p[1] >= 0) st.startup_idle_wait = r.p[1];
      return true;
    case 53:
      return ranged_setting(r, st.line_terminator, 0, kMaxLineTerminator);
    case 58:
      return set_system_clock(st, r);
    case 65:
      r.result = std::to_string(st.file_read_buffer_size);
      // Besides non-negative sizes, kOwnFileSize (-2) is stored; other negatives only read.
      if (r.p[1] >= 0 || r.p[1] == kOwnFileSize) st.file_read_buffer_size = r.p[1];
      return true;
    case 83:
      set_error(st, kErrObsoleteRequest);
      return false;
    case 94:
      // Echoes the handle number when that file is open, and "0" when it is not.
      r.result = st.open_files.find(r.p[1]) ? std::to_string(r.p[1]) : "0";
      return true;
    case 72:
      return handler_mode(st, r, st.cancel_handler_mode, st.cancel_handler_function);
    case 73:
      return handler_mode(st, r, st.error_handler_mode, st.error_handler_function);
    case 81:
    case 82:
      // -1 reseeds from the clock as at initialisation; other negative values leave it.
      if (r.p[1] >= 0) st.random.seed(static_cast<std::uint32_t>(r.p[1]));
      if (r.p[1] == -1) st.random.seed(clock_random_seed());
      return true;
    default:
      // Numbers listed in kKnownRequests but not handled above report "not available in this build
      // yet" with extra error text. All other numbers are unknown requests.
      if (std::find(std::begin(kKnownRequests), std::end(kKnownRequests), r.number) ==
          std::end(kKnownRequests)) {
        set_error(st, kErrUnknownRequest);
        return false;
      }
      set_error(st, kErrFunctionNotDefined);
      add_error_info(
          st, "IntControl " + std::to_string(r.number) + " is not available in this build yet");
      return false;
  }
}

void intcontrol_builtin(InterpreterState& st, CallContext& call) {
  // args[1] holds the request number as an integer; args[2]..args[5] supply t1..t4. Each text is
  // also read as a number for p1..p4, so every request sees both forms.
  Request r;
  r.number = call.args[1].integer;
  for (int k = 1; k <= 4; ++k) {
    r.t[k].assign(heap_text(st, call.args[k + 1].text));
    r.p[k] = parameter_number(r.t[k]);
  }
  // On failure the error stays set and no result text is returned.
  if (!run_request(st, r)) return;
  return_text(st, call, r.result);
}

}  // namespace

// The table is closed by a row with an empty name and no function.
extern const BuiltinRow kIntControlBuiltins[] = {
    {"intcontrol", intcontrol_builtin},
    {"", nullptr},
};

}  // namespace tav
