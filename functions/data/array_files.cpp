// Arrays read from and written to text files: ArrayFileGet, ArrayFileGetCsv, ArrayFilePut and
// ArrayFilePutCsv. Files are opened with the sharing set for file reads and writes and closed on
// every way out.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/run/evaluator.h"
#include "engine/values/string_heap.h"
#include "functions/data/array_family.h"
#include "functions/data/csv_fields.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_contents.h"
#include "platform/file_io.h"

namespace tav {
namespace {

constexpr int kErrLineTooLong = 1591;
constexpr int kErrOpenFile = 1800;
constexpr int kErrReadFile = 1801;  // also when a file does not fit in memory
constexpr int kErrWriteFile = 1802;
constexpr int kErrNullChar = 1803;
constexpr int kErrFileHasNul = 1806;
constexpr int kErrFileDelimiter = 1807;
constexpr int kErrBadCsvLine = 1808;
// Pending output is written out each time it reaches this many bytes, so a large array is never
// held whole as text.
constexpr std::size_t kChunk = 65536;

// The line number given is 1-based.
void note_line(InterpreterState& st, std::size_t line) {
  add_error_info(st, "Invalid data found at or near line " + std::to_string(line));
}

// The file's lines: a line feed ends a line, carriage returns are dropped wherever they stand,
// and an empty last line after the final line feed is no line. A line longer than the read
// buffer size (when one is set) raises 1591.
bool split_lines(InterpreterState& st, std::string& content, std::vector<std::string_view>& lines) {
  // A limit below 1 turns the line-length check off.
  const std::int64_t limit = st.file_read_buffer_size;
  std::size_t kept = 0, from = 0;
  // The loop runs one step past the end so the text after the last line feed is handled as a final
  // line.
  for (std::size_t i = 0; i <= content.size(); ++i) {
    if (i < content.size() && content[i] != '\n') continue;
    // The length is measured before carriage returns are removed, so they count toward the limit:
    // with limit 10, "abcdefghij\r" is 11 bytes and fails.
    if (limit >= 1 && static_cast<std::int64_t>(i - from) > limit) {
      set_error(st, kErrLineTooLong);
      note_line(st, lines.size() + 1);
      return false;
    }
    const std::size_t start = kept;
    // Compacts in place: each line's bytes other than carriage returns move down to `kept`, which
    // never passes j, so no unread byte is overwritten. The views point into content, which must
    // outlive them and must not be reallocated.
    for (std::size_t j = from; j < i; ++j)
      if (content[j] != '\r') content[kept++] = content[j];
    // An empty line between two line feeds still counts, but an empty remainder at the end does
    // not: "a\nb\n" gives two lines, "a\n\nb" three.
    if (i < content.size() || kept > start)
      lines.push_back(std::string_view(content).substr(start, kept - start));
    from = i + 1;
  }
  return true;
}

// Negative extra row or column counts become zero.
std::int64_t at_least_zero(std::int32_t n) {
  return n < 0 ? 0 : n;
}

// Stores an ANSI text into an element; false when the string memory is full.
bool store_text(InterpreterState& st, ArrayElement& e, std::string_view text) {
  // Only kind and text are set; the element is not cleared first, and here it is used only on
  // elements of a just-created array.
  HeapOffset o = heap_store_text(st, text);
  if (!o) return false;
  e.kind = kind::kString;
  e.text = o;
  return true;
}

// A new array of the given sizes handed to the result, or released when filling it fails.
class NewArray {
 public:
  NewArray(InterpreterState& st, std::int64_t rows, std::int64_t columns) : st_(st) {
    std::int64_t sizes[kMaxDimensions] = {rows, columns};
    // With no rows the column count is forced to zero as well, so an empty file gives an array of
    // zero sizes; array_shape may still refuse the sizes, leaving ok_ false.
    if (rows == 0) sizes[1] = 0;
    ArrayShape shape;
    if (!array_shape(st, sizes, kMaxDimensions, shape)) return;
    // A negative return means failure; only after success does this object own the array.
    ok_ = CreateMyArray(st, value_, shape.sizes, kMaxDimensions, 0) >= 0;
  }
  ~NewArray() {
    // Releases an array that was never handed over, so every early return after creation frees it.
    if (ok_) array_release(st_, value_.text);
  }
  bool ok() const { return ok_; }
  std::uint32_t handle() const { return value_.text; }
  void hand_to(CallContext& call) {
    // Ownership passes to the call's result; clearing ok_ keeps the destructor from releasing it.
    call.result = value_;
    ok_ = false;
  }

 private:
  InterpreterState& st_;
  Value value_ = empty_value();
  bool ok_ = false;
};

// ---------------------------------------------------------------------------------------------
// Writing

// Output gathered and written in chunks beside the file it replaces, which it takes the place of
// only when finished; counts the bytes.
class Output {
 public:
  Output(InterpreterState& st) : st_(st) {}
  bool create(std::u16string_view path) {
    // The replacement file is opened with the configured write sharing mode.
    if (file_.begin(path, st_.write_share_mode)) return true;
    set_error(st_, kErrOpenFile);
    return false;
  }
  bool add(std::string_view text) {
    pending_ += text;
    // Bytes are counted as they are added, not as they are flushed; a flush happens only once
    // pending reaches kChunk.
    written_ += text.size();
    return pending_.size() < kChunk || flush();
  }
  bool end_line() {
    static constexpr std::string_view kTerminators[] = {"", "\r\n", "\n", "\r", "\t"};
    int t = st_.line_terminator;
    // line_terminator selects none, CR LF, LF, CR or tab for 0 to 4; any other value falls back to
    // CR LF.
    return add(t >= 0 && t <= 4 ? kTerminators[t] : kTerminators[1]);
  }
  bool flush() {
    if (!file_.write(pending_.data(), pending_.size())) {
      set_error(st_, kErrWriteFile);
      return false;
    }
    pending_.clear();
    return true;
  }
  bool finish() {
    if (!flush()) return false;
    // The target file is replaced only when commit succeeds.
    if (file_.commit()) return true;
    set_error(st_, kErrWriteFile);
    return false;
  }
  // The byte count is narrowed to 32 bits for the result.
  std::int32_t written() const { return static_cast<std::int32_t>(written_); }

 private:
  InterpreterState& st_;
  platform::FileReplacement file_;
  std::string pending_;
  std::uint64_t written_ = 0;
};

bool file_delimiter(InterpreterState& st, const CallContext& call, int k, char& delimiter) {
  delimiter = ',';
  // With fewer than k arguments the delimiter is a comma; otherwise csv_delimiter_ok must accept
  // the argument and its first character is used.
  if (call.argc < k) return true;
  std::string_view arg = ansi_arg(st, call, k);
  if (!csv_delimiter_ok(arg)) {
    set_error(st, kErrFileDelimiter);
    return false;
  }
  delimiter = arg[0];
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ArrayFileGet, ArrayFileGetCsv

void array_file_get(InterpreterState& st, CallContext& call) {
  std::string_view null_char = call.argc >= 2 ? ansi_arg(st, call, 2) : std::string_view();
  // Argument 2 replaces each NUL byte of the file: empty drops them, one character substitutes,
  // and more than one character is 1803.
  if (CharText<char>(null_char).count() > 1) return set_error(st, kErrNullChar);
  std::string content;
  std::vector<std::string_view> lines;
  try {
    if (!read_file_contents(st, wide_arg(st, call, 1), content, kErrReadFile)) return;
    // The replacement copy is built only when the content actually has a NUL.
    if (content.find('\0') != std::string::npos) {
      std::string replaced;
      replaced.reserve(content.size());
      for (char c : content) {
        if (c == '\0') {
          replaced += null_char;
        } else {
          replaced += c;
        }
      }
      content.swap(replaced);
    }
    if (!split_lines(st, content, lines)) return;
  } catch (const std::bad_alloc&) {
    // Allocation failure while reading, replacing NULs or splitting becomes the array-allocation
    // error.
    return set_error(st, kErrArrayAlloc);
  }
  const std::int64_t extra = call.argc >= 3 ? at_least_zero(call.args[3].integer) : 0;
  // Rows are the lines plus the optional extra count: 5 lines and 3 extra give 8 rows, the last 3
  // uninitialised.
  NewArray array(st, static_cast<std::int64_t>(lines.size()) + extra, 0);
  if (!array.ok()) return;
  {
    // The block ends the view before the array is handed to the result.
    ArrayView view(array.handle());
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (!store_text(st, view.elements()[k], lines[k])) return set_error(st, kErrOutOfStrings);
  }
  array.hand_to(call);
}

void array_file_get_csv(InterpreterState& st, CallContext& call) {
  char delimiter;
  if (!file_delimiter(st, call, 3, delimiter)) return;
  // Bit 0 of argument 2 keeps blank fields when lines are split.
  const bool keep_blanks = (call.args[2].integer & 1) != 0;
  std::string content;
  std::vector<std::string_view> lines;
  std::vector<std::string> fields;
  std::size_t columns = 0;
  try {
    if (!read_file_contents(st, wide_arg(st, call, 1), content, kErrReadFile)) return;
    // Unlike ArrayFileGet, a NUL in a CSV file is an error rather than being replaced.
    if (content.find('\0') != std::string::npos) return set_error(st, kErrFileHasNul);
    if (!split_lines(st, content, lines)) return;
    // A first pass counts each line's fields so the array is as wide as the widest line; a
    // malformed line stops with 1808 and its line number.
    for (std::size_t k = 0; k < lines.size(); ++k) {
      std::size_t count = 0;
      if (!csv_field_count(lines[k], delimiter, count)) {
        set_error(st, kErrBadCsvLine);
        return note_line(st, k + 1);
      }
      columns = std::max(columns, count);
    }
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrArrayAlloc);
  }
  const std::int64_t extra_rows = call.argc >= 4 ? at_least_zero(call.args[4].integer) : 0;
  const std::int64_t extra_columns = call.argc >= 5 ? at_least_zero(call.args[5].integer) : 0;
  // Extra columns widen every row and stay uninitialised.
  const std::int64_t total_columns = static_cast<std::int64_t>(columns) + extra_columns;
  NewArray array(st, static_cast<std::int64_t>(lines.size()) + extra_rows, total_columns);
  if (!array.ok()) return;
  {
    ArrayView view(array.handle());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      try {
        csv_split(lines[k], delimiter, keep_blanks, fields);
      } catch (const std::bad_alloc&) {
        return set_error(st, kErrArrayAlloc);
      }
      // Row k starts at k × total_columns, so cells lie row by row.
      ArrayElement* row = view.elements() + k * static_cast<std::size_t>(total_columns);
      for (std::size_t j = 0; j < columns; ++j)
        if (!store_text(st, row[j], j < fields.size() ? std::string_view(fields[j]) : ""))
          return set_error(st, kErrOutOfStrings);
    }
  }
  array.hand_to(call);
}

// ---------------------------------------------------------------------------------------------
// ArrayFilePut, ArrayFilePutCsv

namespace {

void put_lines(InterpreterState& st, CallContext& call) {
  ArrayArg a(st, call, 2);
  if (!a) return;
  // Only a one-dimensional or empty array is written, one element per line.
  if (a.dimensions() > 1) return set_error(st, kErrBadDimensionCount);
  // Uninitialised elements are skipped unless argument 3 is nonzero, when each one writes an empty
  // line.
  const bool write_uninitialised = call.argc >= 3 && call.args[3].integer != 0;
  Output out(st);
  if (!out.create(wide_arg(st, call, 1))) return;
  std::string text;
  for (std::uint32_t i = 0; i < a.count(); ++i) {
    const ArrayElement& e = a.elements()[i];
    if (e.kind == 0) {
      if (write_uninitialised && !out.end_line()) return;
      continue;
    }
    // The element is initialised here, so a false return means its value could not be turned into
    // text.
    if (!element_ansi(st, e, text)) return set_error(st, kErrToString);
    if (!out.add(text) || !out.end_line()) return;
  }
  // The result is the number of bytes written, terminators included, given only after the file is
  // committed.
  if (out.finish()) return_int(call, out.written());
}

void put_csv_rows(InterpreterState& st, CallContext& call) {
  char delimiter;
  if (!file_delimiter(st, call, 3, delimiter)) return;
  ArrayArg a(st, call, 2);
  if (!a) return;
  // An array of zero dimensions writes no rows, so the file is replaced by an empty one and the
  // result is 0.
  if (a.dimensions() != 0 && a.dimensions() != 2) return set_error(st, kErrBadDimensionCount);
  const bool write_empty_rows = call.argc >= 4 && call.args[4].integer != 0;
  // Bit 1 of argument 5 writes fields bare; otherwise each field is quoted and inner quotes are
  // doubled.
  const bool bare = call.argc >= 5 && (call.args[5].integer & 2) != 0;
  Output out(st);
  if (!out.create(wide_arg(st, call, 1))) return;
  const std::uint32_t rows = a.dimensions() ? a.size(0) : 0;
  const std::uint32_t columns = a.dimensions() ? a.size(1) : 0;
  std::string line, text;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const ArrayElement* row = a.elements() + std::size_t{r} * columns;
    bool any = false;
    line.clear();
    // Quoted fields are joined by quote, delimiter, quote: fields a and b"c with a comma give
    // "a","b""c".
    if (!bare) line += '"';
    for (std::uint32_t c = 0; c < columns; ++c) {
      if (c && bare) line += delimiter;
      if (c && !bare) {
        line += '"';
        line += delimiter;
        line += '"';
      }
      text.clear();
      if (row[c].kind != 0) {
        any = true;
        if (!element_ansi(st, row[c], text)) return set_error(st, kErrToString);
      }
      if (bare) {
        line += text;
      } else {
        for (char ch : text) {
          line += ch;
          if (ch == '"') line += ch;
        }
      }
    }
    if (!bare) line += '"';
    // A row whose cells are all uninitialised is skipped unless argument 4 is nonzero; a cell
    // holding an empty string still counts as present.
    if (!any && !write_empty_rows) continue;
    if (!out.add(line) || !out.end_line()) return;
  }
  if (out.finish()) return_int(call, out.written());
}

}  // namespace

// The lines are gathered in memory before they are written: running out of it is 1588.
void array_file_put(InterpreterState& st, CallContext& call) {
  try {
    put_lines(st, call);
  } catch (const std::bad_alloc&) {
    set_error(st, kErrWorkBuffer);
  }
}

void array_file_put_csv(InterpreterState& st, CallContext& call) {
  try {
    // As with ArrayFilePut, running out of memory while the CSV lines are built becomes the
    // work-buffer error.
    put_csv_rows(st, call);
  } catch (const std::bad_alloc&) {
    set_error(st, kErrWorkBuffer);
  }
}

}  // namespace tav
