// Files held open by a script: FileOpen, FileRead, FileWrite and FileClose, over the open-file
// table of the instance.
#include <bit>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/system/line_reading.h"
#include "platform/file_io.h"
#include "platform/system.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

// Compilation stops on any target that is not little-endian.
static_assert(std::endian::native == std::endian::little, "UTF-16 files are written as they stand");

// Error numbers raised through set_error by these builtins.
constexpr int kErrOpenFailed = 1077;
constexpr int kErrWorkBuffer = 1588;
constexpr int kErrLineTooLong = 1591;
constexpr int kErrConvertUnicode = 1810;
constexpr int kErrToString = 3056;
constexpr int kErrBadMode = 3076;
constexpr int kErrTooManyFiles = 3078;
constexpr int kErrCloseNotOpen = 3080;
constexpr int kErrReadNotOpen = 3082;
constexpr int kErrWriteNotOpen = 3085;
constexpr int kErrNotForReading = 3087;
constexpr int kErrPastEnd = 3088;
constexpr int kErrNotForWriting = 3089;
constexpr int kErrWriteFailed = 3467;
constexpr int kErrToUnicode = 3820;

// Returned in place of a line once the end is reached; the wide copy serves files whose results
// are asked for as Unicode.
constexpr std::string_view kEofText = "*EOF*";
constexpr char16_t kEofWide[] = u"*EOF*";

// ---------------------------------------------------------------------------------------------
// FileOpen

struct Mode {
  // How the platform opens the file; `flags` becomes the slot's flags only once the open succeeds.
  platform::File::How how;
  std::uint32_t flags;
};

// Only the letters of `a` are upper-cased, so `b` must already be upper case: "Append" matches
// "APPEND", but a lower-case `b` never matches. Characters outside ASCII a..z compare as they are.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != b[i]) return false;
  }
  return true;
}

// Maps READ, WRITE and APPEND, in any letter case, to an open method and a flag; any other word,
// including an empty one, returns false and leaves `mode` untouched.
bool parse_mode(std::string_view text, Mode& mode) {
  using How = platform::File::How;
  if (same_ignoring_case(text, "READ")) {
    mode = {How::kReadExisting, file_flag::kRead};
  } else if (same_ignoring_case(text, "WRITE")) {
    mode = {How::kWriteNew, file_flag::kWrite};
  } else if (same_ignoring_case(text, "APPEND")) {
    mode = {How::kWriteAppend, file_flag::kWrite};
  } else {
    return false;
  }
  return true;
}

// How often and how far apart a file held by others is tried again, from the timeout in
// seconds: -1 without end, 1..19 twenty times within it, 20 and more once a second.
struct Retry {
  bool endless = false;
  std::int32_t attempts = 0;
  std::uint32_t interval_ms = 1000;
};

// Worked numbers: 5 seconds gives 20 attempts 250 ms apart, 7 gives 20 attempts 350 ms apart, 30
// gives 30 attempts 1000 ms apart. 0, and any negative value other than -1, leaves attempts at 0,
// so no retries.
Retry retry_for(std::int32_t seconds) {
  Retry r;
  if (seconds == -1) {
    r.endless = true;
  } else if (seconds >= 20) {
    r.attempts = seconds;
  } else if (seconds >= 1) {
    r.attempts = 20;
    r.interval_ms = static_cast<std::uint32_t>(seconds) * 1000 / 20;
  }
  return r;
}

// The first two bytes of a file: its byte-order mark, and whether both are zero (as they count
// for a missing or empty file).
struct Start {
  int encoding = file_encoding::kAnsi;
  bool zero = true;
};

// A count below 2, including a negative one from a failed read, keeps ANSI; zero is then true
// unless one nonzero byte was read. Only FF FE and FE FF select UTF-16, so any other start, such
// as a UTF-8 mark, stays ANSI.
Start mark_of(const unsigned char* b, std::int64_t got) {
  Start s;
  if (got < 2) {
    s.zero = got < 1 || b[0] == 0;
    return s;
  }
  s.zero = b[0] == 0 && b[1] == 0;
  if (b[0] == 0xFF && b[1] == 0xFE) s.encoding = file_encoding::kUtf16;
  if (b[0] == 0xFE && b[1] == 0xFF) s.encoding = file_encoding::kUtf16BigEndian;
  return s;
}

// A file that cannot be opened gives the defaults, ANSI and zero, so appending to a missing file
// takes the same branch in file_open as writing a new one.
Start peek_start(std::u16string_view path, int share) {
  platform::File f;
  unsigned char b[2] = {};
  if (!f.open_read(path, share)) return {};
  return mark_of(b, f.read(b, 2));
}

// Opens, trying again while others hold the file; false when it failed or the run was
// cancelled during a wait (then `cancelled`).
bool open_with_retry(InterpreterState& st, platform::File& file, std::u16string_view path,
                     const Mode& mode, int share, const Retry& retry, bool& cancelled) {
  // Only a sharing violation is retried, and any other failure ends the loop at once. With N
  // attempts the file is opened up to N+1 times with N waits between. For example, a 5-second
  // timeout gives 21 opens 250 ms apart. Endless retries stop only on success, another failure or
  // a cancel.
  for (std::int32_t tries = 0;; ++tries) {
    auto opened = file.open_as(path, mode.how, share);
    if (opened == platform::File::Opened::kYes) return true;
    if (opened != platform::File::Opened::kSharingViolation) break;
    if (!retry.endless && tries >= retry.attempts) break;
    // After each wait a cancel request is taken, so even an endless wait can be broken off; a
    // cancel records no system failure.
    platform::wait_pumping(retry.interval_ms);
    if (platform::take_cancel_request()) {
      st.cancel_requested = true;
      cancelled = true;
      return false;
    }
  }
  // Both a failure other than sharing and exhausted retries record the platform's last error.
  record_system_failure(st, platform::last_file_error(), "CreateFile");
  return false;
}

// After opening for reading: a byte-order mark is taken, anything else is read again as text.
bool take_read_mark(OpenFileSlot& slot) {
  // After a mark, the position stays past it, so the mark never reaches a line. Without one, the
  // file is rewound so those bytes are read as text. The result is false only when that rewind
  // fails.
  unsigned char b[2] = {};
  std::int64_t got = slot.file.read(b, 2);
  slot.encoding = mark_of(b, got).encoding;
  return slot.encoding != file_encoding::kAnsi || slot.file.seek(0);
}

void file_open(InterpreterState& st, CallContext& call) {
  // Claiming the slot first means a full table raises its error before the mode is even parsed.
  OpenFileSlot* slot = st.open_files.take_free();
  if (!slot) {
    set_error(st, kErrTooManyFiles);
    return;
  }
  // Releases the claimed slot on every early return; cleared only at the end, once the slot number
  // is the result.
  struct Unclaimed {
    OpenFileSlot* slot;
    ~Unclaimed() {
      if (slot) slot->release();
    }
  } unclaimed{slot};

  Mode mode;
  // Argument 1 is the path and 2 the mode. Optional 3 asks for UTF-16 when writing or Unicode
  // results when reading. Optional 4 is the retry timeout in seconds, 0 when absent.
  if (!parse_mode(heap_text(st, call.args[2].text), mode)) {
    set_error(st, kErrBadMode);
    return;
  }
  const std::u16string_view path = heap_wtext(st, call.args[1].wtext);
  const bool unicode = call.argc >= 3 && call.args[3].integer != 0;
  const Retry retry = retry_for(call.argc >= 4 ? call.args[4].integer : 0);
  const bool reading = mode.how == platform::File::How::kReadExisting;
  // Reading and writing use separate share modes held in the interpreter state.
  const int share = reading ? st.read_share_mode : st.write_share_mode;

  // For APPEND, the file's first bytes are read before it is opened for writing, using the read
  // share mode.
  Start existing;
  if (mode.how == platform::File::How::kWriteAppend)
    existing = peek_start(path, st.read_share_mode);

  bool cancelled = false;
  if (!open_with_retry(st, slot->file, path, mode, share, retry, cancelled)) {
    // A cancelled wait raises no error; the cancel request set on the state stands instead.
    if (!cancelled) set_error(st, kErrOpenFailed);
    return;
  }
  slot->flags = mode.flags;
  if (reading) {
    if (!take_read_mark(*slot)) {
      set_error(st, kErrOpenFailed);
      return;
    }
    slot->unicode_result = unicode;
    // The slot's encoding was already set by take_read_mark; the buffer size comes from the
    // interpreter state.
    if (!prepare_read_buffer(*slot, st.file_read_buffer_size)) {
      set_error(st, kErrWorkBuffer);
      return;
    }
  } else if (mode.how == platform::File::How::kWriteAppend && !existing.zero) {
    // Text is added in the file's own form; a marked file has its mark already.
    slot->encoding = existing.encoding;
    // Marking the file as written keeps FileWrite from adding a second byte-order mark. The
    // existing encoding overrides argument 3, so a non-empty ANSI file stays ANSI even when UTF-16
    // was asked for.
    slot->flags |= file_flag::kWritten;
  } else {
    // A new file, or an append to a missing or zero-started file, takes its encoding from argument
    // 3; with kWritten unset, the first UTF-16 write starts with the mark.
    slot->encoding = unicode ? file_encoding::kUtf16 : file_encoding::kAnsi;
  }
  // Appended lines go to the current end of the file.
  if (mode.how == platform::File::How::kWriteAppend && !slot->file.seek_end()) {
    set_error(st, kErrOpenFailed);
    return;
  }
  call.result.kind = kind::kFile;
  call.result.integer = slot->number;
  // The slot now belongs to the script, so the guard must not release it.
  unclaimed.slot = nullptr;
}

// The open file that argument 1 names, or nullptr after raising `not_open`.
OpenFileSlot* slot_of(InterpreterState& st, const CallContext& call, int not_open) {
  // Argument 1 is the number that FileOpen returned.
  OpenFileSlot* slot = st.open_files.find(call.args[1].integer);
  if (!slot) set_error(st, not_open);
  return slot;
}

// ---------------------------------------------------------------------------------------------
// FileRead

bool return_line(InterpreterState& st, CallContext& call, const OpenFileSlot& slot,
                 const std::string& line) {
  // Narrow lines go back as text unless Unicode results were asked for; then they are widened
  // through the interpreter's code page.
  if (!slot.unicode_result) return return_text(st, call, line);
  std::u16string wide;
  if (!platform::ansi_to_utf16(line, st.code_page, wide)) {
    set_error(st, kErrConvertUnicode);
    return false;
  }
  HeapOffset o = heap_store_wtext(st, wide);
  // A failed heap store returns false without raising an error here.
  if (!o) return false;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
  return true;
}

bool return_line(InterpreterState& st, CallContext& call, const OpenFileSlot& slot,
                 const std::u16string& line) {
  if (slot.unicode_result) {
    HeapOffset o = heap_store_wtext(st, line);
    if (!o) return false;
    call.result.kind = kind::kUnicode;
    call.result.wtext = o;
    return true;
  }
  // Wide lines asked for as text are narrowed through the code page; a failed conversion raises
  // the conversion error.
  std::string ansi;
  if (!platform::utf16_to_ansi(line, st.code_page, ansi)) {
    set_error(st, kErrConvertUnicode);
    return false;
  }
  return return_text(st, call, ansi);
}

// Gives "*EOF*" in whichever form this file's results take.
void return_end_of_file(InterpreterState& st, CallContext& call, const OpenFileSlot& slot) {
  if (slot.unicode_result) {
    return_line(st, call, slot, std::u16string(kEofWide));
  } else {
    return_text(st, call, kEofText);
  }
}

// Line is std::string for ANSI files and std::u16string for both UTF-16 forms, which picks the
// matching read_line and return_line overloads.
template <class Line>
void read_next(InterpreterState& st, CallContext& call, OpenFileSlot& slot) {
  Line line;
  switch (read_line(slot, line)) {
    case LineRead::kLine:
      return_line(st, call, slot, line);
      return;
    case LineRead::kEndOfFile:
      return_end_of_file(st, call, slot);
      return;
    case LineRead::kTooLong:
      set_error(st, kErrLineTooLong);
      return;
    // A failed read is reported as reading past the end.
    case LineRead::kFailed:
      set_error(st, kErrPastEnd);
      return;
  }
}

void file_read(InterpreterState& st, CallContext& call) {
  OpenFileSlot* slot = slot_of(st, call, kErrReadNotOpen);
  if (!slot) return;
  // Checks run in order: not open, not opened for reading, end marker already given.
  if (!(slot->flags & file_flag::kRead)) {
    set_error(st, kErrNotForReading);
    return;
  }
  // Once the end marker has been given, every further read raises the past-end error.
  if (slot->flags & file_flag::kEofGiven) {
    set_error(st, kErrPastEnd);
    return;
  }
  // With kEndSeen set, this read returns the end marker and sets kEofGiven, so the marker comes
  // only once on this path.
  if (slot->flags & file_flag::kEndSeen) {
    slot->flags |= file_flag::kEofGiven;
    return_end_of_file(st, call, *slot);
    return;
  }
  // Both UTF-16 forms read wide lines; byte order is left to read_line.
  if (slot->encoding == file_encoding::kAnsi) {
    read_next<std::string>(st, call, *slot);
  } else {
    read_next<std::u16string>(st, call, *slot);
  }
}

// ---------------------------------------------------------------------------------------------
// FileWrite

constexpr std::string_view kTerminators[] = {"", "\r\n", "\n", "\r", "\t"};

// Setting 0 writes no terminator. Any value outside 0..4 falls back to CRLF; for example, 7 gives
// "\r\n".
std::string_view terminator(const InterpreterState& st) {
  int t = st.line_terminator;
  return t >= 0 && t <= 4 ? kTerminators[t] : kTerminators[1];
}

// Writes one UTF-16 code unit in the file's byte order: 0xFEFF becomes FF FE little-endian and FE
// FF big-endian, the two marks that mark_of recognises.
void put_unit(std::string& out, char16_t u, bool big_endian) {
  char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
  out.push_back(big_endian ? hi : lo);
  out.push_back(big_endian ? lo : hi);
}

// The bytes of one line and its terminator, as one write.
bool line_bytes(InterpreterState& st, OpenFileSlot& slot, Value& text, std::string& out) {
  // The value is converted in place to text, then the terminator follows; the extra 2 reserved
  // bytes cover the longest terminator.
  if (slot.encoding == file_encoding::kAnsi) {
    if (!to_ansi(st, text)) {
      set_error(st, kErrToString);
      return false;
    }
    out.reserve(heap_text(st, text.text).size() + 2);
    out.append(heap_text(st, text.text));
    out.append(terminator(st));
    return true;
  }
  if (!to_unicode(st, text)) {
    set_error(st, kErrToUnicode);
    return false;
  }
  const bool big = slot.encoding == file_encoding::kUtf16BigEndian;
  std::u16string_view units = heap_wtext(st, text.wtext);
  // Room for a 2-byte mark, every unit, and at most 4 bytes of terminator.
  out.reserve(2 * units.size() + 6);
  // The mark comes only before the first successful write to a UTF-16 file that had none.
  if (!(slot.flags & file_flag::kWritten)) put_unit(out, 0xFEFF, big);
  for (char16_t u : units) put_unit(out, u, big);
  // Each terminator character is widened to one code unit, so CRLF takes four bytes.
  for (char c : terminator(st)) put_unit(out, static_cast<unsigned char>(c), big);
  return true;
}

void file_write(InterpreterState& st, CallContext& call) {
  OpenFileSlot* slot = slot_of(st, call, kErrWriteNotOpen);
  if (!slot) return;
  if (!(slot->flags & file_flag::kWrite)) {
    set_error(st, kErrNotForWriting);
    return;
  }
  std::string out;
  // Building the bytes may throw on allocation; that is raised as a work-buffer error.
  try {
    if (!line_bytes(st, *slot, call.args[2], out)) return;
  } catch (const std::bad_alloc&) {
    set_error(st, kErrWorkBuffer);
    return;
  }
  // Line and terminator go out in a single write.
  if (!slot->file.write(out.data(), out.size())) {
    record_system_failure(st, platform::last_file_error(), "WriteFile");
    set_error(st, kErrWriteFailed);
    return;
  }
  // Set only after a successful write, so a failed first write still leaves the mark for the next
  // one.
  slot->flags |= file_flag::kWritten;
}

// ---------------------------------------------------------------------------------------------
// FileClose

void file_close(InterpreterState& st, CallContext& call) {
  // Closing a number that is not open raises an error; otherwise the slot goes back to the table.
  OpenFileSlot* slot = slot_of(st, call, kErrCloseNotOpen);
  if (!slot) return;
  slot->release();
}

}  // namespace

// Builtins by lower-case name, ending with an empty name and a null function.
extern const BuiltinRow kFileHandleBuiltins[] = {
    {"fileclose", file_close}, {"fileopen", file_open}, {"fileread", file_read},
    {"filewrite", file_write}, {"", nullptr},
};

}  // namespace tav
