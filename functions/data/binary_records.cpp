// Fixed-size records in a binary buffer: BinaryHashRec keeps a hash table of them, BinarySort
// orders them by a key field. Record and key geometry is checked before any record is reached.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "functions/data/text_forms.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

constexpr int kErrRecordSize = 1474;
constexpr int kErrKeyOffset = 1475;
constexpr int kErrKeySize = 1476;
constexpr int kErrKeyBeyondRecord = 1477;
constexpr int kErrRecordBeyondBuffer = 1478;
constexpr int kErrRecordMemory = 1479;
constexpr int kErrNoKey = 1480;
constexpr int kErrKeyTooLong = 1481;
constexpr int kErrTableFull = 1482;

// BinarySort flags. A size bit picks a numeric key of that many bytes; no size bit picks a text
// key, and kDescending reverses the order.
constexpr int kKeyByte = 1;
constexpr int kKeyWord = 2;
constexpr int kKeyLong = 4;
constexpr int kKeyDouble = 8;
constexpr int kDescending = 16;

struct Geometry {
  // The record size, key offset and key size come from arguments 2 to 4. count is filled in by
  // check_geometry.
  std::int64_t record, key_offset, key_size, count;
};

bool check_geometry(InterpreterState& st, const BinaryBuffer& b, Geometry& g) {
  if (g.record <= 0) return set_error(st, kErrRecordSize), false;
  if (g.key_offset < 0) return set_error(st, kErrKeyOffset), false;
  if (g.key_size <= 0) return set_error(st, kErrKeySize), false;
  // The key field must lie inside the record: key_offset + key_size <= record.
  if (g.record < g.key_offset + g.key_size) return set_error(st, kErrKeyBeyondRecord), false;
  if (b.size < g.record) return set_error(st, kErrRecordBeyondBuffer), false;
  // Only whole records count. Size 100 with record 30 gives 3 records, and the last 10 bytes are
  // never touched.
  g.count = b.size / g.record;
  return true;
}

Geometry geometry_args(const CallContext& call) {
  return {arg64(call, 2), arg64(call, 3), arg64(call, 4), 0};
}

// A key field read as a zero-terminated string of at most key_size bytes.
std::string_view key_field(const std::uint8_t* p, std::int64_t key_size) {
  const char* c = reinterpret_cast<const char*>(p);
  // strnlen stops at the first zero byte or at key_size, so a key filling the whole field needs no
  // terminator.
  return std::string_view(c, strnlen(c, static_cast<std::size_t>(key_size)));
}

bool same_key_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes are compared through the upper-casing table, and only texts of equal length can match.
  const unsigned char* up = byte_upper_table();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up[static_cast<unsigned char>(a[i])] != up[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

}  // namespace

void binary_hash_rec(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  Geometry g = geometry_args(call);
  if (!check_geometry(st, *b, g)) return;
  std::string_view key = ansi_arg(st, call, 5);
  // An empty key would leave the field's first byte zero, which marks a free slot. The key must
  // also fit in key_size bytes.
  if (key.empty()) return set_error(st, kErrNoKey);
  if (static_cast<std::int64_t>(key.size()) > g.key_size) return set_error(st, kErrKeyTooLong);
  // The home slot: h = 2h + c over the key's bytes read as signed, in 32-bit arithmetic.
  std::uint32_t h = 0;
  // Bytes above 0x7F add negatively, and h wraps in 32 bits. Key bytes 1 and 2 give h = 2 * 1 + 2
  // = 4.
  for (char c : key) h = 2 * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  // Taken modulo count - 1, so with several records the last slot is never a home slot. With 5
  // records, h = 4 gives home 0; a single record always starts at slot 0.
  const std::int64_t home = g.count > 1 ? h % static_cast<std::uint64_t>(g.count - 1) : 0;
  // Linear probing from home, wrapping round, visits each slot once. The first free slot or
  // case-insensitively equal key ends the search.
  for (std::int64_t i = 0; i < g.count; ++i) {
    std::int64_t slot = (home + i) % g.count;
    std::uint8_t* field = b->data + slot * g.record + g.key_offset;
    // A free slot takes the key as given, plus a terminator when key_size leaves room.
    if (field[0] == 0) {
      std::size_t n = std::min<std::size_t>(key.size() + 1, static_cast<std::size_t>(g.key_size));
      std::memcpy(field, key.data(), std::min(n, key.size()));
      if (n > key.size()) field[key.size()] = 0;
    } else if (!same_key_nocase(key_field(field, g.key_size), key)) {
      continue;
    }
    // Inserting and finding both set the end of data to the whole buffer. The result is the
    // record's byte offset, slot * record.
    b->eod = b->size;
    return return_int(call, static_cast<std::int32_t>(slot * g.record));
  }
  // Every slot holds some other key.
  set_error(st, kErrTableFull);
}

namespace {

// Orders record numbers by their keys: numbers by value, texts ignoring case with the
// case-sensitive comparison deciding ties.
struct KeyOrder {
  // Zero for a text key, otherwise the numeric key's width in bytes.
  int kind;
  bool descending;
  std::vector<double> numbers;
  std::vector<std::string> texts;

  int compare(std::size_t a, std::size_t b) const {
    if (kind) {
      double x = numbers[a], y = numbers[b];
      // NaN sorts after every number, so the order stays strict and total.
      bool nx = std::isnan(x), ny = std::isnan(y);
      if (nx || ny) return nx == ny ? 0 : (nx ? 1 : -1);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    int c = platform::compare_text_ansi_nocase(texts[a], texts[b]);
    // Texts that differ only in case are ordered by the case-sensitive comparison.
    return c ? c : platform::compare_text_ansi(texts[a], texts[b]);
  }
  bool operator()(std::size_t a, std::size_t b) const {
    int c = compare(a, b);
    // Descending reverses the comparison. Equal keys are never less either way, and std::sort may
    // change their relative order.
    return descending ? c > 0 : c < 0;
  }
};

int key_kind(int flags) {
  // The first matching bit wins, in the order byte, word, long, double. Flags 6 sort by a 2-byte
  // key; flags 16 alone sort by text, descending.
  for (int k : {kKeyByte, kKeyWord, kKeyLong, kKeyDouble})
    if (flags & k) return k;
  return 0;
}

double number_key(const std::uint8_t* p, int kind) {
  switch (kind) {
    case kKeyByte:
      return p[0];
    case kKeyWord:
      // Byte and word keys are unsigned little-endian values.
      return p[0] | p[1] << 8;
    case kKeyLong: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      // A 4-byte key is read unsigned, so FF FF FF FF sorts as 4294967295, the largest 4-byte key.
      return v;
    }
    default: {
      double d;
      std::memcpy(&d, p, 8);
      return d;
    }
  }
}

}  // namespace

void binary_sort(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  Geometry g = geometry_args(call);
  const int flags = call.args[5].integer;
  KeyOrder order{key_kind(flags), (flags & kDescending) != 0, {}, {}};
  // A numeric key has the size of its kind, whatever size was given: it too must lie within
  // the record.
  if (order.kind && g.key_size > 0 && g.key_offset >= 0 && g.record >= g.key_offset + g.key_size &&
      g.record < g.key_offset + order.kind)
    return set_error(st, kErrKeyBeyondRecord);
  if (!check_geometry(st, *b, g)) return;
  const auto n = static_cast<std::size_t>(g.count);
  // Keys are copied out and an index array is sorted, so no comparison reads the buffer. Every
  // allocation is inside the try, so running out of memory reports kErrRecordMemory with the
  // buffer unchanged.
  std::vector<std::size_t> index;
  std::string work;
  try {
    index.resize(n);
    std::iota(index.begin(), index.end(), std::size_t{0});
    if (order.kind) {
      order.numbers.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        order.numbers[i] = number_key(b->data + i * g.record + g.key_offset, order.kind);
    } else {
      order.texts.resize(n);
      for (std::size_t i = 0; i < n; ++i)
        order.texts[i] = key_field(b->data + i * g.record + g.key_offset, g.key_size);
    }
    std::sort(index.begin(), index.end(), order);
    work.resize(n * static_cast<std::size_t>(g.record));
  } catch (const std::bad_alloc&) {
    return set_error(st, kErrRecordMemory);
  }
  const auto r = static_cast<std::size_t>(g.record);
  // Records are gathered into work in sorted order and copied back in one pass. Any partial record
  // at the end stays where it was.
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&work[i * r], b->data + index[i] * r, r);
  std::memcpy(b->data, work.data(), work.size());
  // The end of data is raised over all n whole records.
  raise_eod(*b, static_cast<std::int64_t>(n * r));
  return_int(call, 1);
}

}  // namespace tav
