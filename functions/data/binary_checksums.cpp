// BinaryChecksum: MD5 from the system's crypto provider, CRC-32 from zlib, and CRC-16 in the
// ARC form (reflected polynomial 0xA001, initial value 0), which neither library offers.
#include <zlib.h>

#include <array>
#include <cstdio>
#include <string>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "platform/digest.h"

namespace tav {
namespace {

// Raised both for an unknown request and when the MD5 provider fails.
constexpr int kErrInvalidRequest = 1704;
constexpr int kRequestMd5 = 0;
constexpr int kRequestCrc16 = 1;
constexpr int kRequestCrc32 = 2;

std::uint16_t crc16_arc(const std::uint8_t* p, std::size_t n) {
  // Built once: each entry is its byte shifted right eight times, with 0xA001 folded in whenever a
  // 1 bit falls out.
  static const auto table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
  }();
  // It starts at 0 and has no final XOR, so empty data gives 0000. Each byte indexes the table
  // with the low byte of the running value.
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

std::uint32_t crc32_ieee(const std::uint8_t* p, std::size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    // Data is fed in chunks of at most 2^30 bytes, so each length fits zlib's uInt.
    uInt part = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    crc = crc32(crc, p, part);
    p += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

// Four groups of eight lower-case hex digits joined by '-'.
std::string md5_text(const std::uint8_t (&digest)[platform::kMd5Bytes]) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < platform::kMd5Bytes; ++i) {
    // Dashes come before bytes 4, 8 and 12, so 16 bytes give 32 digits in 4 groups, 35 characters
    // in all.
    if (i > 0 && i % 4 == 0) text += '-';
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace

void binary_checksum(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  // Only the bytes up to the end of data are summed, not the whole allocation.
  const auto n = static_cast<std::size_t>(b->eod);
  // Large enough for eight hex digits and the terminator.
  char text[16];
  switch (call.args[2].integer) {
    case kRequestMd5: {
      std::uint8_t digest[platform::kMd5Bytes];
      if (!platform::md5_digest(b->data, n, digest)) return set_error(st, kErrInvalidRequest);
      return_text(st, call, md5_text(digest));
      return;
    }
    case kRequestCrc16:
      std::snprintf(text, sizeof text, "%04x", crc16_arc(b->data, n));
      return_text(st, call, text);
      return;
    case kRequestCrc32:
      std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc32_ieee(b->data, n)));
      return_text(st, call, text);
      return;
    default:
      set_error(st, kErrInvalidRequest);
  }
}

}  // namespace tav
