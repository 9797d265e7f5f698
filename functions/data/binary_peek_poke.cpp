// Reading and writing single numbers, strings and hex digits at offsets of a binary buffer:
// the peek, poke and increment families, BinaryPeekStr(W), BinaryPokeStr(W), BinaryPeekHex and
// BinaryPokeHex. Numbers are little-endian; floats are 8-byte IEEE doubles.
#include <cstring>
#include <string>

#include "engine/errors/errors.h"
#include "engine/values/string_heap.h"
#include "functions/data/binary_family.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

constexpr int kErrPeekBeyondBuffer = 3325;
constexpr int kErrPokeRange = 3326;
constexpr int kErrPeekStrRange = 2331;
constexpr int kErrPokeStrOverrun = 2332;
constexpr int kErrOddMaxsize = 1765;
constexpr int kErrOddString = 1766;
constexpr int kErrBadHex = 1720;
constexpr int kErrPokeHexOverrun = 1721;

// The bytes of one number at an offset: 1548 for a negative offset, 3325 past the size. The
// caller raises the end of data over them once nothing can fail any more.
std::uint8_t* number_at(InterpreterState& st, CallContext& call, BinaryBuffer*& b, int width) {
  b = buffer_arg(st, call, 1);
  if (!b) return nullptr;
  std::int64_t offset = arg64(call, 2);
  if (offset < 0) {
    set_error(st, kErrInvalidOffset);
    return nullptr;
  }
  if (!within(offset, width, b->size)) {
    set_error(st, kErrPeekBeyondBuffer);
    return nullptr;
  }
  return b->data + offset;
}

void touched(BinaryBuffer& b, const std::uint8_t* p, int width) {
  // The end of data is handed the position just past the number's last byte.
  raise_eod(b, (p - b.data) + width);
}

template <class T>
T load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);  // buffers are little-endian like every machine we run on
  return v;
}

template <class T>
void store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
void peek_number(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b;
  const std::uint8_t* p = number_at(st, call, b, sizeof(T));
  if (!p) return;
  // A peek also raises the end of data over the bytes it read, just as a poke does.
  touched(*b, p, sizeof(T));
  if constexpr (sizeof(T) == 8) {
    return_float(call, load<double>(p));
  } else {
    // Widths 1 and 2 load unsigned types, so they return 0..255 and 0..65535. Width 4 is signed,
    // so bytes FF FF FF FF read as -1.
    return_int(call, static_cast<std::int32_t>(load<T>(p)));
  }
}

// Width 1 takes -256..255 and width 2 -65536..65535 and store the low bits; width 4 any value.
template <class T>
void poke_number(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b;
  std::uint8_t* p = number_at(st, call, b, sizeof(T));
  if (!p) return;
  // Only widths 1 and 2 are range-checked, with a limit of 256 or 65536. In width 1, -1 and 255
  // both store FF, and 256 fails.
  if constexpr (sizeof(T) < 4) {
    constexpr std::int64_t limit = std::int64_t{1} << (8 * sizeof(T));
    std::int64_t v = arg64(call, 3);
    if (v < -limit || v >= limit) return set_error(st, kErrPokeRange);
  }
  // Raised only after the range check, so a failed poke leaves the end of data as it was.
  touched(*b, p, sizeof(T));
  if constexpr (sizeof(T) == 8) {
    // The old value is loaded and set as the result before the new value is stored, so a poke
    // returns what the bytes held before.
    return_float(call, load<double>(p));
    store<double>(p, call.args[3].real);
  } else {
    return_int(call, static_cast<std::int32_t>(load<T>(p)));
    // The integer argument keeps only its low bits: -256 in width 1 stores 00.
    store<T>(p, static_cast<T>(static_cast<std::uint32_t>(call.args[3].integer)));
  }
}

// The stored value wraps within its width; the result is the old value plus one, unwrapped.
template <class T>
void increment_number(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b;
  std::uint8_t* p = number_at(st, call, b, sizeof(T));
  if (!p) return;
  touched(*b, p, sizeof(T));
  if constexpr (sizeof(T) == 8) {
    double v = load<double>(p) + 1.0;
    store<double>(p, v);
    return_float(call, v);
  } else {
    // old is widened from T before adding. Width 1 holding 255 stores 0 but returns 256, and width
    // 4 holding 2147483647 returns -2147483648 after the 32-bit cast.
    std::int64_t old = load<T>(p);
    store<T>(p, static_cast<T>(static_cast<std::uint64_t>(old) + 1));
    return_int(call, static_cast<std::int32_t>(static_cast<std::uint32_t>(old + 1)));
  }
}

}  // namespace

// The type argument picks the width and signedness: uint8 is 1 byte, uint16 is 2, int32 is 4 and
// double is 8.
void binary_peek(InterpreterState& st, CallContext& call) { peek_number<std::uint8_t>(st, call); }
void binary_peek2(InterpreterState& st, CallContext& call) { peek_number<std::uint16_t>(st, call); }
void binary_peek4(InterpreterState& st, CallContext& call) { peek_number<std::int32_t>(st, call); }
void binary_peek_flt(InterpreterState& st, CallContext& call) { peek_number<double>(st, call); }
void binary_poke(InterpreterState& st, CallContext& call) { poke_number<std::uint8_t>(st, call); }
void binary_poke2(InterpreterState& st, CallContext& call) { poke_number<std::uint16_t>(st, call); }
void binary_poke4(InterpreterState& st, CallContext& call) { poke_number<std::int32_t>(st, call); }
void binary_poke_flt(InterpreterState& st, CallContext& call) { poke_number<double>(st, call); }
void binary_incr(InterpreterState& st, CallContext& call) {
  increment_number<std::uint8_t>(st, call);
}
void binary_incr2(InterpreterState& st, CallContext& call) {
  increment_number<std::uint16_t>(st, call);
}
void binary_incr4(InterpreterState& st, CallContext& call) {
  increment_number<std::int32_t>(st, call);
}
void binary_incr_flt(InterpreterState& st, CallContext& call) {
  increment_number<double>(st, call);
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {

// The readable range of a string peek, [offset, offset + n): bytes below maxsize and below the
// end of data. False (2331) for a negative offset or maxsize, or an offset at or past the size;
// an offset at the end of data with maxsize 0 reads the empty string.
bool peek_range(InterpreterState& st, const BinaryBuffer& b, std::int64_t offset,
                std::int64_t maxsize, std::int64_t& n) {
  n = 0;
  // Tested first, so a read at the end of data with maxsize 0 succeeds even when the end of data
  // equals the size, where the offset test below would fail.
  if (offset == b.eod && maxsize == 0 && offset >= 0) return true;
  if (offset < 0 || maxsize < 0 || offset >= b.size) {
    set_error(st, kErrPeekStrRange);
    return false;
  }
  // Bytes past the end of data are never read. With eod 10, offset 6 and maxsize 8, n is 4; an
  // offset at or past eod gives 0 and an empty string.
  std::int64_t available = b.eod > offset ? b.eod - offset : 0;
  n = maxsize < available ? maxsize : available;
  return true;
}

}  // namespace

void binary_peek_str(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t n;
  if (!peek_range(st, *b, arg64(call, 2), arg64(call, 3), n)) return;
  // With n 0 the pointer stays at the buffer's start, so it is never formed past the buffer, and
  // strnlen returns 0. Otherwise the text stops at the first zero byte within n.
  const char* p = reinterpret_cast<const char*>(b->data) + (n ? arg64(call, 2) : 0);
  std::size_t length = strnlen(p, static_cast<std::size_t>(n));
  return_text(st, call, std::string_view(p, length));
}

void binary_peek_str_w(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t offset = arg64(call, 2), maxsize = arg64(call, 3);
  // Argument 4 is optional. Nonzero reads big-endian code units; absent or zero reads
  // little-endian.
  bool big_endian = call.argc >= 4 && call.args[4].integer != 0;
  // Tested before the range, so an odd maxsize, even a negative one, reports kErrOddMaxsize rather
  // than kErrPeekStrRange.
  if (maxsize % 2 != 0) {
    set_error(st, kErrOddMaxsize);
    return;
  }
  std::int64_t n;
  if (!peek_range(st, *b, offset, maxsize, n)) return;
  std::u16string text;
  const std::uint8_t* p = b->data + (n ? offset : 0);
  std::int64_t i = 0;
  // A unit is read only while both of its bytes lie inside n, and a zero unit ends the text early.
  for (; i + 1 < n; i += 2) {
    char16_t unit = big_endian ? static_cast<char16_t>(p[i] << 8 | p[i + 1])
                               : static_cast<char16_t>(p[i + 1] << 8 | p[i]);
    if (unit == 0) break;
    text.push_back(unit);
  }
  // For example, eod - offset 5 with maxsize 10 gives n 5. Units at 0 and 2 are read, i stops at
  // 4, and the call fails unless a zero unit ended the loop first.
  if (i + 1 == n) {  // the end of data cut a code unit in two
    set_error(st, kErrOddString);
    return;
  }
  // The text is stored on the string heap. If the returned offset is falsy, the function returns
  // without setting a result.
  HeapOffset o = heap_store_wtext(st, text);
  if (!o) return;
  call.result.kind = kind::kUnicode;
  call.result.wtext = o;
}

namespace {

// Checks that `bytes` bytes fit at the offset of argument 2 (2332 otherwise) and returns where.
std::uint8_t* poke_target(InterpreterState& st, CallContext& call, BinaryBuffer*& b,
                          std::size_t bytes) {
  b = buffer_arg(st, call, 1);
  if (!b) return nullptr;
  std::int64_t offset = arg64(call, 2);
  if (!within(offset, static_cast<std::int64_t>(bytes), b->size)) {
    set_error(st, kErrPokeStrOverrun);
    return nullptr;
  }
  // A zero-byte poke passes the fit check but leaves the end of data alone.
  if (bytes > 0) raise_eod(*b, offset + static_cast<std::int64_t>(bytes));
  return b->data + offset;
}

}  // namespace

void binary_poke_str(InterpreterState& st, CallContext& call) {
  // The text's byte count is both what must fit and what is returned. No terminator is written.
  std::string_view text = ansi_arg(st, call, 3);
  BinaryBuffer* b;
  std::uint8_t* p = poke_target(st, call, b, text.size());
  if (!p) return;
  std::memcpy(p, text.data(), text.size());
  return_int(call, static_cast<std::int32_t>(text.size()));
}

void binary_poke_str_w(InterpreterState& st, CallContext& call) {
  std::u16string_view text = wide_arg(st, call, 3);
  bool big_endian = call.argc >= 4 && call.args[4].integer != 0;
  BinaryBuffer* b;
  // Each UTF-16 unit takes 2 bytes, so the fit check and the result are twice the unit count.
  std::uint8_t* p = poke_target(st, call, b, text.size() * 2);
  if (!p) return;
  for (char16_t unit : text) {
    // Byte order follows argument 4. Unit 0x1234 is written 34 12 by default and 12 34 when
    // big-endian.
    std::uint8_t lo = static_cast<std::uint8_t>(unit & 0xFF), hi = static_cast<std::uint8_t>(unit >> 8);
    *p++ = big_endian ? hi : lo;
    *p++ = big_endian ? lo : hi;
  }
  return_int(call, static_cast<std::int32_t>(text.size() * 2));
}

// ---------------------------------------------------------------------------------------------
// Hex digits

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a non-hex character. Both cases of a to f are accepted.
  return -1;
}

}  // namespace

bool decode_hex(std::string_view text, bool allow_breaks, std::string& bytes) {
  bytes.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    // Breaks are skipped only between pairs. A space between the two digits of one byte fails at
    // hex_value.
    if (allow_breaks && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n')) {
      ++i;
      continue;
    }
    // A lone trailing digit fails, so an odd digit count is rejected. An empty text, or one of
    // only breaks, decodes to zero bytes.
    if (i + 1 >= text.size()) return false;
    int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return true;
}

void binary_peek_hex(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t offset = arg64(call, 2), count = arg64(call, 3);
  if (offset < 0) return set_error(st, kErrInvalidOffset);
  // Only bytes below the end of data can be shown, so an empty buffer fails here even with count
  // 0.
  if (offset >= b->eod) return set_error(st, kErrOffsetBeyondEod);
  if (count < 0) return set_error(st, kErrInvalidCount);
  if (!within(offset, count, b->eod)) return set_error(st, kErrCountBeyondEod);
  // Each byte becomes two digits. The doubled length is checked first, and a failed resize then
  // reports kErrWorkBuffer.
  if (!result_fits<char>(st, static_cast<std::uint64_t>(count) * 2)) return;
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(count) * 2);
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrWorkBuffer);
  }
  const std::uint8_t* p = b->data + offset;
  for (std::int64_t i = 0; i < count; ++i) {
    // High nibble first, in upper case: byte 0x3C becomes "3C".
    text[static_cast<std::size_t>(2 * i)] = digits[p[i] >> 4];
    text[static_cast<std::size_t>(2 * i + 1)] = digits[p[i] & 0xF];
  }
  return_text(st, call, text);
}

void binary_poke_hex(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t offset = arg64(call, 2);
  if (offset < 0) return set_error(st, kErrInvalidOffset);
  // The offset is tested before decoding. A bad text then reports kErrBadHex ahead of the length
  // check.
  if (offset >= b->size) return set_error(st, kErrOffsetBeyondBuffer);
  std::string bytes;
  if (!decode_hex(ansi_arg(st, call, 3), true, bytes)) return set_error(st, kErrBadHex);
  if (!within(offset, static_cast<std::int64_t>(bytes.size()), b->size))
    return set_error(st, kErrPokeHexOverrun);
  std::memcpy(b->data + offset, bytes.data(), bytes.size());
  // The copy runs only after every check has passed. Zero decoded bytes return 0 and leave the end
  // of data where it was.
  if (!bytes.empty()) raise_eod(*b, offset + static_cast<std::int64_t>(bytes.size()));
  return_int(call, static_cast<std::int32_t>(bytes.size()));
}

}  // namespace tav
