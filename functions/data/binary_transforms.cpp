// Rewriting the content of a binary buffer in place: BinaryConvert (between ANSI, OEM, other
// 8-bit text and UTF-16, with case) and BinaryXlate (through a translation table). Each works in
// a separate block and copies back once, so a failure leaves the buffer as it was.
#include <cstring>
#include <string>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "platform/text_codepage.h"
#include "platform/text_services.h"

namespace tav {
namespace {

constexpr int kErrConvertType = 1553;
constexpr int kErrConvertFlags = 1554;
constexpr int kErrConvertSpace = 1556;
constexpr int kErrConvertFailed = 1557;
constexpr int kErrConvertMemory = 1552;
constexpr int kErrXlateMode = 1656;
constexpr int kErrXlateTable0 = 1657;
constexpr int kErrXlateOdd = 1661;
constexpr int kErrXlateMemory = 1662;
constexpr int kErrXlateSpace = 1663;

constexpr int kTypeAnsi = 0;
constexpr int kTypeOem = 1;
constexpr int kTypeUtf16 = 3;
constexpr int kFlagUpper = 1;
constexpr int kFlagLower = 2;
constexpr unsigned kCodePageOem = 1;  // the system's OEM code page

// Flags 0 leave the text unchanged.
template <class Unit>
void apply_case(std::basic_string<Unit>& text, int flags) {
  if (flags == kFlagUpper) platform::upper_case(text.data(), text.size());
  if (flags == kFlagLower) platform::lower_case(text.data(), text.size());
}

// Copies eod / 2 code units in the machine's byte order; an odd trailing byte would be dropped, so
// callers check evenness first.
std::u16string utf16_of(const BinaryBuffer& b) {
  std::u16string text(static_cast<std::size_t>(b.eod) / 2, u'\0');
  std::memcpy(text.data(), b.data, text.size() * 2);
  return text;
}

// When the result exceeds the allocated size, this fails before touching the buffer. Otherwise it
// clears the bytes between the new and old end of data.
bool store_bytes(InterpreterState& st, BinaryBuffer& b, const void* p, std::size_t n) {
  if (n > static_cast<std::size_t>(b.size)) return set_error(st, kErrConvertSpace), false;
  std::memcpy(b.data, p, n);
  if (n < static_cast<std::size_t>(b.eod)) std::memset(b.data + n, 0, b.eod - n);
  b.eod = static_cast<std::int32_t>(n);
  return true;
}

// The conversion itself; the case flag is applied where the text is in the form it names.
bool convert(InterpreterState& st, BinaryBuffer& b, int from, int to, unsigned code_page,
             int flags) {
  std::string bytes(reinterpret_cast<const char*>(b.data), static_cast<std::size_t>(b.eod));
  // UTF-16 to an 8-bit type goes through the given code page, and case is applied to the 8-bit
  // result.
  if (from == kTypeUtf16 && to != kTypeUtf16) {
    if (b.eod % 2 != 0) return set_error(st, kErrConvertFailed), false;
    std::string out;
    if (!platform::utf16_to_ansi(utf16_of(b), code_page, out))
      return set_error(st, kErrConvertFailed), false;
    apply_case(out, flags);
    return store_bytes(st, b, out.data(), out.size());
  }
  if (from != kTypeUtf16 && to == kTypeUtf16) {
    // Case is applied to the 8-bit bytes before they are widened.
    apply_case(bytes, flags);
    std::u16string out;
    if (!platform::ansi_to_utf16(bytes, code_page, out))
      return set_error(st, kErrConvertFailed), false;
    return store_bytes(st, b, out.data(), out.size() * 2);
  }
  // ANSI and OEM convert through UTF-16 with fixed code pages; the given code page is not used
  // here.
  if ((from == kTypeAnsi && to == kTypeOem) || (from == kTypeOem && to == kTypeAnsi)) {
    std::u16string wide;
    std::string out;
    unsigned source = from == kTypeAnsi ? platform::kCodePageAnsi : kCodePageOem;
    unsigned target = to == kTypeAnsi ? platform::kCodePageAnsi : kCodePageOem;
    if (!platform::ansi_to_utf16(bytes, source, wide) ||
        !platform::utf16_to_ansi(wide, target, out))
      return set_error(st, kErrConvertFailed), false;
    apply_case(out, flags);
    return store_bytes(st, b, out.data(), out.size());
  }
  // UTF-16 to UTF-16 only changes case.
  if (from == kTypeUtf16) {
    if (b.eod % 2 != 0) return set_error(st, kErrConvertFailed), false;
    std::u16string text = utf16_of(b);
    apply_case(text, flags);
    return store_bytes(st, b, text.data(), text.size() * 2);
  }
  // Every other pair of 8-bit types, including a type to itself and any pair with type 2, keeps
  // the bytes and only changes case.
  apply_case(bytes, flags);
  return store_bytes(st, b, bytes.data(), bytes.size());
}

}  // namespace

void binary_convert(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  int from = call.args[2].integer, to = call.args[3].integer, flags = call.args[5].integer;
  if (from < 0 || from > kTypeUtf16 || to < 0 || to > kTypeUtf16)
    return set_error(st, kErrConvertType);
  if (flags < 0 || flags > kFlagLower) return set_error(st, kErrConvertFlags);
  // An empty buffer returns 0 without converting anything.
  if (b->eod == 0) return return_int(call, 0);
  // store_bytes is the last step of each branch, so a memory failure while building the text
  // leaves the buffer untouched.
  try {
    if (!convert(st, *b, from, to, static_cast<unsigned>(call.args[4].integer), flags)) return;
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrConvertMemory);
  }
  return_int(call, b->eod);
}

void binary_xlate(InterpreterState& st, CallContext& call) {
  BinaryBuffer* data = buffer_arg(st, call, 1);
  if (!data) return;
  BinaryBuffer* table = buffer_arg(st, call, 2);
  if (!table) return;
  int mode = call.args[3].integer;
  if (mode < 0 || mode > 3) return set_error(st, kErrXlateMode);
  // Bit 1 of the mode selects 2-byte input units, and bit 0 selects 2-byte output units.
  const int in_unit = mode >= 2 ? 2 : 1;
  const int out_unit = (mode & 1) ? 2 : 1;
  // Table sizes by mode 0 to 3 are 256, 512, 65536 and 131072 bytes. The table's end of data must
  // match exactly, and each mode has its own error number.
  const std::int64_t table_size = (std::int64_t{1} << (8 * in_unit)) * out_unit;
  if (table->eod != table_size) return set_error(st, kErrXlateTable0 + mode);
  if (in_unit == 2 && data->eod % 2 != 0) return set_error(st, kErrXlateOdd);
  if (data->eod == 0) return return_int(call, 0);
  const std::int64_t units = data->eod / in_unit;
  const std::int64_t out_size = units * out_unit;
  // Only mode 1 can grow the data. For example, an end of data of 600 in a 1000-byte buffer would
  // need 1200 bytes and fails.
  if (out_size > data->size) return set_error(st, kErrXlateSpace);
  std::string out;
  try {
    out.resize(static_cast<std::size_t>(out_size));
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrXlateMemory);
  }
  const std::uint8_t* in = data->data;
  for (std::int64_t i = 0; i < units; ++i) {
    // A 2-byte input unit is read low byte first, so bytes 34 12 index entry 0x1234.
    std::size_t u = in_unit == 2 ? (in[2 * i] | in[2 * i + 1] << 8) : in[i];
    std::memcpy(&out[static_cast<std::size_t>(i * out_unit)], table->data + u * out_unit,
                static_cast<std::size_t>(out_unit));
  }
  // Copies back only after every unit is translated.
  std::memcpy(data->data, out.data(), out.size());
  data->eod = static_cast<std::int32_t>(out_size);
  return_int(call, data->eod);
}

}  // namespace tav
