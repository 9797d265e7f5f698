// Whole files in one call: FileGet and FileGetW read a file into one string, FilePut and
// FilePutW replace a file's contents with one. A replacement is written beside the old file and
// takes its place only when complete, so a failure part way leaves the old file whole.
#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_contents.h"
#include "platform/file_io.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

// file_put_w writes the string's units as raw bytes after an FF FE mark, and those bytes are
// little-endian UTF-16 only on a little-endian machine. units_after_mark builds its units
// arithmetically instead.
static_assert(std::endian::native == std::endian::little, "UTF-16 files are read as they stand");

constexpr int kErrOpenFile = 1800;
constexpr int kErrWriteFile = 1802;
constexpr int kErrNullChar = 1803;
constexpr int kErrConvertUnicode = 1810;

enum class Mark { kNone, kLittleEndian, kBigEndian };

// Only the two UTF-16 marks are recognised. Any other start, including a file of fewer than two
// bytes, is taken as code-page text.
Mark mark_of(const std::string& bytes) {
  if (bytes.size() < 2) return Mark::kNone;
  auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  if (b0 == 0xFF && b1 == 0xFE) return Mark::kLittleEndian;
  if (b0 == 0xFE && b1 == 0xFF) return Mark::kBigEndian;
  return Mark::kNone;
}

// The units after the mark in this machine's order; half a unit at the end is no character.
std::u16string units_after_mark(const std::string& bytes, Mark mark) {
  // This is called only after a mark was found, so at least two bytes exist. For FF FE 41 00 42
  // the count is (5-2)/2 = 1 unit, 'A'.
  std::u16string units((bytes.size() - 2) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    auto a = static_cast<unsigned char>(bytes[2 + 2 * i]);
    auto b = static_cast<unsigned char>(bytes[3 + 2 * i]);
    // The two bytes are combined in the order the mark names, whatever this machine's order is.
    units[i] = mark == Mark::kBigEndian ? static_cast<char16_t>(a << 8 | b)
                                        : static_cast<char16_t>(b << 8 | a);
  }
  return units;
}

// The null replacement: none, or one character.
template <class Unit>
bool null_replacement(InterpreterState& st, const CallContext& call,
                      std::basic_string_view<Unit>& with) {
  // With no second argument, or an empty one, `with` stays empty and replace_nulls deletes the
  // zero characters. A text of more than one character, as CharText counts them, sets
  // kErrNullChar. A single character may still span several units.
  with = {};
  if (call.argc < 2) return true;
  with = text_arg<Unit>(st, call, 2);
  if (CharText<Unit>(with).count() > 1) {
    set_error(st, kErrNullChar);
    return false;
  }
  return true;
}

template <class Unit>
void replace_nulls(std::basic_string<Unit>& text, std::basic_string_view<Unit> with) {
  // Text without zeros is left as it is. A one-unit replacement is done in place. Otherwise the
  // text is rebuilt, so "a\0b" with an empty replacement becomes "ab", and a two-unit character
  // makes the text longer.
  if (text.find(Unit(0)) == std::basic_string<Unit>::npos) return;
  if (with.size() == 1) {
    std::replace(text.begin(), text.end(), Unit(0), with[0]);
    return;
  }
  std::basic_string<Unit> out;
  out.reserve(text.size());
  for (Unit c : text) {
    if (c) {
      out.push_back(c);
    } else {
      out.append(with);
    }
  }
  text.swap(out);
}

// ---------------------------------------------------------------------------------------------
// FileGet, FileGetW

void file_get(InterpreterState& st, CallContext& call) {
  std::string_view with;
  // The replacement argument is checked before the file is read, so a bad argument reads nothing.
  if (!null_replacement<char>(st, call, with)) return;
  std::string bytes;
  if (!read_file_contents(st, heap_wtext(st, call.args[1].wtext), bytes, kErrWorkBuffer)) return;
  try {
    Mark mark = mark_of(bytes);
    if (mark != Mark::kNone) {
      std::string text;
      // Marked UTF-16 is converted into the interpreter's code page. Unmarked bytes are returned
      // as they are, apart from zero replacement.
      if (!platform::utf16_to_ansi(units_after_mark(bytes, mark), st.code_page, text)) {
        set_error(st, kErrConvertUnicode);
        return;
      }
      bytes.swap(text);
    }
    replace_nulls<char>(bytes, with);
  } catch (const std::bad_alloc&) {
    set_error(st, kErrWorkBuffer);
    return;
  }
  return_text(st, call, bytes);
}

void file_get_w(InterpreterState& st, CallContext& call) {
  std::u16string_view with;
  if (!null_replacement<char16_t>(st, call, with)) return;
  std::string bytes;
  if (!read_file_contents(st, heap_wtext(st, call.args[1].wtext), bytes, kErrWorkBuffer)) return;
  std::u16string text;
  try {
    Mark mark = mark_of(bytes);
    if (mark != Mark::kNone) {
      // Marked files are taken unit by unit, and unmarked ones are converted from the
      // interpreter's code page.
      text = units_after_mark(bytes, mark);
    } else if (!platform::ansi_to_utf16(bytes, st.code_page, text)) {
      set_error(st, kErrConvertUnicode);
      return;
    }
    // Swapping with an empty string frees the file bytes' storage before the text is processed,
    // which clear() would not do.
    std::string().swap(bytes);
    replace_nulls<char16_t>(text, with);
  } catch (const std::bad_alloc&) {
    set_error(st, kErrWorkBuffer);
    return;
  }
  return_in_form(st, call, std::u16string_view(text));
}

// ---------------------------------------------------------------------------------------------
// FilePut, FilePutW

// Writes the parts in order as the file's new contents; the bytes written, or -1 with the error.
std::int64_t replace_file(InterpreterState& st, std::u16string_view path,
                          std::initializer_list<std::string_view> parts) {
  // The parts are written in order, and the count sums their sizes with the mark included, so
  // FilePutW of "ab" reports 2 + 4 = 6 bytes. Any failure returns before commit.
  platform::FileReplacement out;
  if (!out.begin(path, st.write_share_mode)) {
    set_error(st, kErrOpenFile);
    return -1;
  }
  std::int64_t written = 0;
  for (std::string_view part : parts) {
    if (!out.write(part.data(), part.size())) {
      set_error(st, kErrWriteFile);
      return -1;
    }
    written += static_cast<std::int64_t>(part.size());
  }
  if (!out.commit()) {
    set_error(st, kErrWriteFile);
    return -1;
  }
  return written;
}

void file_put(InterpreterState& st, CallContext& call) {
  std::int64_t n = replace_file(st, heap_wtext(st, call.args[1].wtext), {ansi_arg(st, call, 2)});
  // The byte count is the result. On failure no result is set and the recorded error stands.
  if (n >= 0) return_int(call, static_cast<std::int32_t>(n));
}

void file_put_w(InterpreterState& st, CallContext& call) {
  static constexpr char kMark[] = {'\xFF', '\xFE'};
  std::u16string_view text = wide_arg(st, call, 2);
  // The units are viewed as their in-memory bytes, two per unit.
  std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::int64_t n =
      replace_file(st, heap_wtext(st, call.args[1].wtext), {std::string_view(kMark, 2), bytes});
  if (n >= 0) return_int(call, static_cast<std::int32_t>(n));
}

}  // namespace

// Names are lower case, and the row with an empty name and a null function ends the table.
extern const BuiltinRow kWholeFileBuiltins[] = {
    {"fileget", file_get}, {"filegetw", file_get_w},
    {"fileput", file_put}, {"fileputw", file_put_w},
    {"", nullptr},
};

}  // namespace tav
