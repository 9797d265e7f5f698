// The per-instance record that every engine routine and built-in receives first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/values/binary_buffer_table.h"
#include "engine/values/open_files.h"
#include "engine/values/random.h"
#include "engine/values/registry_key_table.h"
#include "engine/values/value.h"
#include "platform/memory_blocks.h"

namespace tav {

// The host's heap descriptor. The host reserves the range and fills in the fields; the engine
// updates committed_size as the heap grows. reserved_size bounds the growth (0: unknown, the
// system refuses commits past the reservation).
struct HeapDescriptor {
  std::uint32_t committed_size;
  std::uint32_t reserved_size;
  void* base;
};
static_assert(offsetof(HeapDescriptor, base) == 8);
static_assert(sizeof(HeapDescriptor) == 8 + sizeof(void*));

// One variable frame: frame 0 is the host's table, frames 1..100 belong to running
// user-defined functions.
struct FrameEntry {
  platform::MemHandle table = 0;
  std::uint32_t generation = 0;
  // Read when a pointer first names the frame (frame_created_tick), when tick_pending is set:
  // most frames are never named, and reading the clock is a good part of a call.
  mutable std::uint32_t created_tick = 0;
  std::uint16_t capacity = 0;
  std::uint16_t in_use = 0;
  std::uint16_t return_slot = kNoSlot;
  // A function frame's table stays locked by the engine from its creation until it is freed,
  // also while it waits among the spare tables, so that a call locks it only to switch to it.
  // For the host's table: set while a function frame is current and the host's table was left
  // locked for the call to come back to (null otherwise).
  void* held = nullptr;
  // The table's slot stamp while another frame is current (0: none drawn yet).
  std::uint64_t stamp = 0;
  mutable bool tick_pending = false;
};

// An ended frame's table, cleared, its slot 0 made ready, and still locked.
struct SpareFrameTable {
  platform::MemHandle table = 0;
  void* records = nullptr;
  std::uint16_t capacity = 0;  // records it holds, so that taking it asks the block nothing
};

inline constexpr int kMaxFrames = 101;
inline constexpr int kHostIdLength = 19;

// The handling of `#include` lines (bit 0: expand at load time, bit 1: convert at run time).
inline constexpr std::uint32_t kIncludeAtLoad = 1;
inline constexpr std::uint32_t kIncludeAtRun = 2;

// How the run ended, as the host reads it.
inline constexpr int kCompletionEnd = 1;
inline constexpr int kCompletionStopped = 0;
inline constexpr int kCompletionReturn = -1;

// Internal code of an orderly Exit; never shown.
inline constexpr int kErrorExit = 9000;
// ErrorMode values.
inline constexpr int kErrorModeOff = 0;
inline constexpr int kErrorModeCancel = 1;
inline constexpr int kErrorModeNotify = 2;

// Token types.
namespace token {
inline constexpr std::uint8_t kEnd = 0;
inline constexpr std::uint8_t kEntry = 1;  // a keyword-table, function or extender entry
inline constexpr std::uint8_t kVariable = 2;
inline constexpr std::uint8_t kInteger = 3;
inline constexpr std::uint8_t kString = 4;
inline constexpr std::uint8_t kFloat = 5;
inline constexpr std::uint8_t kMultiline = 6;  // $" starts a string over several lines
}  // namespace token

inline constexpr std::size_t kMaxLineLength = 2048;
inline constexpr std::size_t kMaxTokenText = 2048;

// Tokens of one script line as the tokenizer first read them, replayed when the same unchanged
// line runs again (lines with % substitution are never remembered).
struct MemoToken {
  std::uint16_t start;
  std::uint16_t end;
  std::uint8_t type;
  // An entry read as an operator (its text starts with no name character): replaying it
  // decides again whether a '&' after it is the unary one.
  bool is_operator;
  std::int16_t index;
  std::int32_t int_value;
  double float_value;
  std::string text;
  // For a name: the slot it had the last time, checked before it is used again, and the slot
  // stamp it was last checked under.
  mutable std::uint16_t slot;
  mutable std::uint64_t stamp = 0;
};
struct CompiledLine;
struct ForBoundNames;
struct SubstitutedForms;
struct LineMemo {
  std::uint32_t generation = 0;  // the function names the tokens were read with
  std::vector<MemoToken> tokens;
  // The line as restored from the body the first time, where the next one starts, and the
  // error it carried: a body does not change while it runs.
  bool has_line = false;
  bool has_percent = false;  // the line holds a '%': it may need substituting
  std::string line;
  std::uint32_t next_line = 0;
  int line_error = 0;
  // The memo of the line fetched after this one the last time, and that line's offset; and of
  // another line fetched after it before (a line that jumps goes on at one of two places).
  LineMemo* successor = nullptr;
  std::uint32_t successor_at = 0;
  std::uint32_t other_successor_at = 0;
  LineMemo* other_successor = nullptr;
  // Whether the line, met in skipped code, is passed over without being read: no '%', no label,
  // no '#' line, and its first word is not a structure keyword. Decided the first time: 0 not
  // yet, 1 passed over, 2 read as usual (its first word is a structure keyword), 3 read as usual.
  std::uint8_t skip_class = 0;
  // A For line without '%' whose To and By parts are integer literals: its bounds, so that Next
  // steps and tests the counter without reading the line again. `counted_checked` tells that
  // the line was looked at for it.
  bool counted_checked = false;
  bool counted = false;
  std::int32_t counted_end = 0;
  std::int32_t counted_step = 0;
  std::shared_ptr<ForBoundNames> counted_names;  // To or By parts that are variables
  // Where a walk through skipped code that starts after this line stops (block_jumps.h): the
  // line it stops at, the lines it passes over, whether they end a pending single-line If, and
  // the blocks they open at most. `skip_jump`: 0 not yet looked for, 1 none, 2 found.
  std::uint8_t skip_jump = 0;
  bool skip_clears_single_if = false;
  std::uint8_t skip_depth = 0;
  std::uint32_t skip_target = 0;
  std::uint32_t skip_lines = 0;
  // The line compiled from its remembered tokens (see compiled_lines.h), the function names it
  // was compiled with, and how often compiling was tried while the tokens did not yet cover it.
  std::shared_ptr<CompiledLine> compiled;
  std::uint32_t compiled_generation = 0;
  std::uint8_t compile_tries = 0;
  // A line with '%': the memos of the texts it was substituted to (see substituted_forms.h).
  std::shared_ptr<SubstitutedForms> substituted;
};
// The remembered lines of one body. Their number is bounded: a body that runs ever new lines
// (a long script run once) forgets them all once kMaxLineMemos are kept, so that what is kept
// follows what runs repeatedly, not every line ever run.
inline constexpr std::size_t kMaxLineMemos = 16384;
// The lines by offset, with the body's first line found once for the calls of a function. It is
// forgotten with the lines (clear) and never carried into a copy.
class LineMemoMap : public std::unordered_map<std::uint32_t, LineMemo> {
 public:
  LineMemoMap() = default;
  LineMemoMap(const LineMemoMap& other) : unordered_map(other) {}
  LineMemoMap& operator=(const LineMemoMap& other) {
    unordered_map::operator=(other);
    first_line = nullptr;
    return *this;
  }
  void clear() {
    first_line = nullptr;
    unordered_map::clear();
  }
  LineMemo* first_line = nullptr;  // the line at offset 0, once looked up there
};
struct LineMemos {
  LineMemoMap lines;  // by line offset
  // Script runs reading the body now. Lines are forgotten only by a run alone on its body, and
  // only between two of its lines: no one else then holds a remembered line.
  int runs = 0;
  // The current-line texts of runs of the body that have ended, taken by the next runs so that
  // a call's line does not allocate its text again (fast paths only).
  std::vector<std::string> spare_lines;
};

// The tokenizer's state: one current token at a time over the current line.
struct TokenState {
  const char* line = "";  // NUL-terminated
  std::size_t cursor = 0;
  std::size_t start = 0;  // where the current token began; putback returns here
  std::size_t text_length = 0;
  std::uint8_t type = token::kEnd;
  std::int16_t index = -1;  // entry index for kEntry
  std::int32_t int_value = 0;
  double float_value = 0.0;
  std::uint16_t var_slot = kNoSlot;  // for kVariable
  // The previous token, for telling a unary '&' from the binary one.
  std::uint8_t prev_type = token::kEntry;
  std::int16_t prev_index = -1;
  bool next_follows_unary_amp = false;
  LineMemo* memo = nullptr;  // where this line's tokens are remembered, if anywhere
  // The remembered token a replay tries first: the one after the token read last, since a line
  // is mostly read again in the order it was read the first time.
  std::uint32_t memo_next = 0;
  bool depends_on_values = false;  // the last name's meaning depended on a variable's kind
  // Last, so that a saved state need hold only the part of it in use (TokenSnapshot).
  char text[kMaxTokenText + 1] = {};
};

// One entry of the structure stack.
struct StructEntry {
  std::uint16_t code;
  std::uint32_t position;  // loop re-entry, GoSub return offset, or the switch value
  std::uint32_t line;      // offset of the line that pushed the entry
  std::uint32_t buffer;    // the run the entry belongs to
  std::int16_t function;
  std::int16_t segment;
  std::uint8_t state;      // 0 executing, 1 false/no match yet, 2 skipped, 4 continue, 8 break
  std::uint8_t loop_flag;  // the loop context flag to restore at the pop
  std::int32_t value;      // Switch: its value; For: the loop variable's slot
  std::uint16_t enumerator;
};

namespace structure {
inline constexpr std::uint16_t kIf = 10001;
inline constexpr std::uint16_t kIfElse = 10002;
inline constexpr std::uint16_t kSwitch = 684;
inline constexpr std::uint16_t kWhile = 716;
inline constexpr std::uint16_t kFor = 490;
inline constexpr std::uint16_t kForEach = 491;
inline constexpr std::uint16_t kGosubFalse = 29000;
inline constexpr std::uint16_t kGosubTrue = 29001;
inline constexpr std::uint16_t kGosubNone = 29003;
inline constexpr std::uint16_t kFunctionCall = 29500;
inline constexpr std::uint16_t kCall = 338;
inline constexpr std::size_t kMaxDepth = 100;
inline constexpr std::uint8_t kExecuting = 0;
inline constexpr std::uint8_t kFalse = 1;
inline constexpr std::uint8_t kSkipped = 2;
inline constexpr std::uint8_t kContinue = 4;
inline constexpr std::uint8_t kBreak = 8;
}  // namespace structure

// Where the failing line of the last reported error came from, for hosts and dialogs.
struct ErrorLocation {
  std::string file;
  std::uint32_t line = 0;
  bool exact = false;  // a line-origin marker gave the line
  std::string text;
};

// The script run whose statement executes now: it can tell where its current line came from,
// for the errors that a built-in shows at once.
class LineLocator {
 public:
  virtual void locate_current_line(ErrorLocation& where) const = 0;

 protected:
  ~LineLocator() = default;
};

// A function or subroutine defined by a script.
struct UserFunction {
  std::string name;
  std::vector<std::string> parameters;
  bool subroutine = false;
  platform::MemHandle body = 0;  // the body's bytes, still scrambled, and a scrambled NUL
  std::uint32_t body_size = 0;
  std::uint8_t key = 0;  // restores the body's bytes
  std::string source_file;
  // The body stays locked from its definition until it is freed, so that a call need not lock
  // it (null when the lock failed: the call then locks it itself).
  const std::uint8_t* held_body = nullptr;
  // The parameters' names as a variable record holds them (lower-cased, NUL-padded).
  std::vector<std::array<char, 32>> parameter_keys;
  // Every parameter has a key and no two keys are equal: in a new frame, parameter k can only
  // go to slot k + 1.
  bool distinct_parameters = false;
  // The slot stamp its new frames share while they hold only its parameters (0: none drawn).
  std::uint64_t layout_stamp = 0;
  LineMemos* memos = nullptr;  // its entry of function_memos, once called
};

inline constexpr int kMaxUserFunctions = 512;

struct InterpreterState {
  // ---- outcome of the last run and the current error
  int error = 0;             // current error number; 0 = none
  int final_error = 0;       // what the host reads after a run
  int completion = 0;        // kCompletion*
  std::string additional_error_info;

  // ---- string heap (offsets from heap_base)
  std::uint8_t* heap_base = nullptr;
  HeapDescriptor* heap_descriptor = nullptr;
  std::uint32_t heap_committed = 0;  // also kept here when the host gave no descriptor
  std::uint32_t heap_end = 0;        // offset of the end sentinel
  // The text heap_append_text made last and its length, so that building a string by appends
  // never measures it again; VFree forgets the block.
  std::uint32_t appended_text = 0;
  std::uint32_t appended_length = 0;

  // ---- variable frames; `vars` is the locked table of the current frame during a call
  std::array<FrameEntry, kMaxFrames> frames{};
  int current_frame = 0;
  std::uint32_t frame_generation = 0;
  // Every function frame below this index is in use: a new frame is looked for from here.
  int frames_in_use_below = 1;
  VarRecord* vars = nullptr;
  // Beside each frame's table: name -> slot, checked against the record before it is trusted,
  // so it can never give a wrong answer, only a slower one.
  mutable std::array<std::unordered_map<std::string, std::uint16_t>, kMaxFrames> name_index;
  std::uint16_t var_capacity = 0;
  std::uint16_t var_in_use = 0;
  // The current table's slot stamp: a slot found for a name under this stamp still holds that
  // name. Anything that frees, moves or renames a record, or lets outside code at the table,
  // draws a new one (see renew_slot_stamp); stamps are never drawn twice.
  // Starting at 1, it is never 0, which every remembered stamp starts as.
  std::uint64_t var_stamp = 1;
  std::uint64_t last_var_stamp = 1;

  // ---- settings and options
  bool sounds = false;
  bool pretty_dialogs = true;
  char host_id[kHostIdLength + 1] = {};
  std::uint32_t include_flags = kIncludeAtLoad | kIncludeAtRun;
  int decimals = -1;  // float output precision; -1 = automatic
  // Files: the sharing allowed to others while reading (IntControl 39) and writing (40), 0 none,
  // 1 read, 2 write, 3 both; the line terminator written after each line (53: 0 none, 1 CR LF,
  // 2 LF, 3 CR, 4 tab); the read buffer size (65; below 1 means the file's own size).
  int read_share_mode = 1;
  int write_share_mode = 0;
  int line_terminator = 1;
  int file_read_buffer_size = -2;
  // Programs: the exit code of the last program waited for (64; 99999 while a start is under
  // way), the creation flags every start passes (51) and how long a started program is given
  // to become idle before the call goes on (74, milliseconds, 0 none).
  std::int64_t last_exit_code = 0;
  std::uint32_t process_creation_flags = 0x20;
  int startup_idle_wait = 10000;
  bool four_digit_years = true;  // date-time texts made with 4-digit years, else 2
  OpenFileTable open_files;
  // File lists: hidden and system entries listed (IntControl 5), the delimiter that separates
  // names besides TAB and "|" and joins listed names (29), the wildcard filter (91: 0, 1, 2).
  bool list_hidden_files = false;
  char file_list_delimiter = '\t';
  int wildcard_filter = 0;
  unsigned code_page = 0;
  bool encoded_scripts_required = false;
  // Every line takes the plain path: nothing remembered, no index, no shortcut. Set from
  // TAV_PLAIN_LINES=1 when the instance is created, so that tests can run a script both ways
  // and compare; see fast_paths().
  bool plain_lines = false;

  // ---- the standard boxes: prompt font option (IntControl 28: 0, 1, 2), dialog close-box
  // value and its companion (49; bit value 2 gives list boxes a frame), display font option
  // (52), activation method (62), position of the next list or text box in thousandths of the
  // screen (63: left, top, right, bottom; cleared by the box that uses it), and the button
  // names that ButtonNames sets for the next box alone.
  int prompt_font = 0;
  int close_box_option = 0;
  int close_box_companion = 0;
  int display_font = 0;
  int box_activation_method = 4;  // how a dialog or prompt is brought forward (0 to 5, or -2)
  std::array<int, 4> next_box_position{};
  std::u16string custom_ok_name;
  std::u16string custom_cancel_name;
  bool custom_button_names = false;

  // ---- quiet mode: message boxes are logged instead of shown
  bool quiet = false;
  std::string quiet_log_path;
  std::string last_suppressed_caption;
  std::string last_suppressed_text;
  bool has_suppressed_box = false;

  // ---- windows of the host
  std::uintptr_t owner_window = 0;
  std::uintptr_t parent_window = 0;
  int default_window_bottom = 0;  // where a window at the default position ends

  // ---- window lookups and injected input
  int window_lookup_retries = 9;      // more lookups, one second apart, before "not found"
  int window_post_delay_ms = 100;     // after a command posted to another program's window
  int window_wait_delay_ms = 500;     // after a window wait succeeds
  int activation_method = 5;          // how a window is forced to the foreground (0 to 5)
  int key_delay_ms = 25;              // after each key unit
  int click_delay_ms = 0;             // how long a mouse button stays down
  bool wait_for_idle = true;          // wait until the foreground program is idle before keys
  bool console_keys = true;           // keys to a console window without pauses
  bool send_input = false;            // inject through SendInput instead of the older calls
  bool input_blocked = false;         // the user's input is blocked; lifted when the run ends

  // ---- script and run
  std::string main_script_path;
  std::string host_window_title;
  void* extender_handle = nullptr;
  void* extender_table = nullptr;
  bool cancel_requested = false;
  std::int64_t line_budget = -1;  // lines a run may still execute; -1 without limit
  // Bytes of the next script block that hold the script, NULs included (a file read whole
  // keeps its NUL bytes as line ends); -1: the text ends at its first NUL.
  std::int64_t script_length = -1;
  bool cancel_notice = false;
  int error_mode = kErrorModeCancel;
  int last_error = 0;
  int function_depth = 0;

  RandomGenerator random;
  BinaryBufferTable buffers;

  TokenState tok;

  // ---- statements
  std::vector<StructEntry> structs;
  bool loop_context = false;
  int single_if = -1;  // result of the last single-line If: -1 none, 0 false, 1 true
  std::uint32_t next_run_id = 1;

  // ---- error handling
  int user_error_code = 0;
  std::string user_error_text;
  int cancel_handler_mode = 0;  // 0 none, 1 jump, 2 subroutine, 3 user-defined function
  int error_handler_mode = 0;
  std::string cancel_handler_function;
  std::string error_handler_function;
  int execute_error_setting = 0;  // 0 OK/Cancel box, 1 OK box, 2 silent
  ErrorLocation last_error_location;
  const LineLocator* running_line = nullptr;  // the innermost script run, while it runs
  // The variable that a failed assignment of the current line was storing into, else empty;
  // the error information names it.
  std::string assignment_target;
  int last_reported_error = 0;  // the number shown for it (hosts report it again)
  std::string support_url;
  std::string multiline_rest;  // what follows a multi-line string's closing $" on its line
  // Names of user-defined functions (index 4000 + position) and of functions added by extenders
  // (index 10000 + position), lower case, looked up after the keyword table.
  std::vector<std::string> user_function_names;

  // ---- user-defined functions and called files
  std::vector<UserFunction> user_functions;  // index = function number, parallel to the names
  int current_function = -1;  // the function whose body runs, -1 in a script
  Value return_value = empty_value();  // what a Return with a value hands back
  bool return_with_value = false;
  int call_depth = 0;
  // Tables of ended function frames, cleared and kept for the next call: a call must not cost
  // a fresh table of the full capacity.
  std::vector<SpareFrameTable> spare_frame_tables;
  std::vector<std::string> extender_function_names;
  // Changes whenever those names change, so that remembered tokens are read again.
  std::uint32_t names_generation = 1;
  std::unordered_map<int, LineMemos> function_memos;  // by function number

  // ---- registry
  RegistryKeyTable registry_keys;
  int registry_view = -1;  // the default view setting; -1 until the first registry call sets it
};

// Whether a fast path may be taken. Every shortcut that stands for a plainer way of doing the
// same thing (a remembered result, an index, a cached target) asks this first and takes the
// plain way when it says no; the two ways must never differ in what a script or host sees.
inline bool fast_paths(const InterpreterState& st) { return !st.plain_lines; }

}  // namespace tav
