// Information about files beyond their attributes: comparing two files, temporary files, the
// kind of an executable, digests of a file's bytes, and the long and short forms of names.
// Short names and the key blobs of the crypto provider exist only on Windows.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/errors/engine_message_box.h"
#include "engine/errors/errors.h"
#include "engine/errors/message_lookup.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_list_walk.h"
#include "platform/digest_stream.h"
#include "platform/directories.h"
#include "platform/file_attributes.h"
#include "platform/file_io.h"

namespace tav {
namespace {

// Error numbers raised through set_error by these builtins.
constexpr int kErrNotSupported = 1193;
constexpr int kErrExeNotFound = 1240;
constexpr int kErrCompareFirst = 1389;
constexpr int kErrCompareSecond = 1390;
constexpr int kErrNameLong = 1423;
constexpr int kErrNameShort = 1424;
constexpr int kErrTempPath = 1652;
constexpr int kErrTempCreate = 1653;
constexpr int kErrDigestAlgorithm = 1772;
constexpr int kErrDigestMissing = 1773;
constexpr int kErrOpenFile = 1800;
constexpr int kErrReadFile = 1801;
constexpr int kErrHexString = 1819;
constexpr int kErrFunctionFailed = 1825;
constexpr int kErrInvalidBase = 1828;
// A message number passed to load_message for a box, not an error that is raised.
constexpr int kMsgUnrecognizedExe = 848;

// Comparison reads 1 KiB at a time from each file into stack arrays; digests read 1 MiB at a time
// into a heap vector.
constexpr std::size_t kCompareBlock = 1024;
constexpr std::size_t kDigestBlock = 1 << 20;

// ---------------------------------------------------------------------------------------------
// FileCompare

int compare_civil(const platform::CivilTime& a, const platform::CivilTime& b) {
  // Orders two times field by field, from year down to second, returning -1, 0 or 1; only these
  // six fields are compared.
  const int x[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int y[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// Whether the two open files hold the same bytes; `failed` tells a read that went wrong.
bool same_bytes(platform::File& a, platform::File& b, bool& failed) {
  // Both files are read in step. Counts that differ end the comparison as unequal, and two zero
  // counts at once mean every block matched.
  char x[kCompareBlock], y[kCompareBlock];
  for (;;) {
    const std::int64_t n = a.read(x, sizeof x);
    const std::int64_t m = b.read(y, sizeof y);
    // A negative count is a read failure, which `failed` tells apart from a mismatch.
    if (n < 0 || m < 0) {
      failed = true;
      return false;
    }
    if (n != m || std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
  }
}

void file_compare(InterpreterState& st, CallContext& call) {
  std::u16string first, second;
  // Both names are located first. The result is 4 when neither is found, 3 when only the first is,
  // and -3 when only the second is.
  const bool has_first = locate_file(wide_arg(st, call, 1), first);
  const bool has_second = locate_file(wide_arg(st, call, 2), second);
  if (!has_first || !has_second) {
    return_int(call, !has_first && !has_second ? 4 : (has_first ? 3 : -3));
    return;
  }
  platform::CivilTime ta{}, tb{};
  platform::read_file_time(first, platform::kTimeWrite, ta);
  platform::read_file_time(second, platform::kTimeWrite, tb);
  // 1 when the first file was written at the same time or later, otherwise -1; this sets the sign
  // of the size and content results.
  const int newer = compare_civil(ta, tb) >= 0 ? 1 : -1;
  platform::File a, b;
  if (!a.open_read(first, platform::kShareRead)) {
    set_error(st, kErrCompareFirst);
    return;
  }
  if (!b.open_read(second, platform::kShareRead)) {
    set_error(st, kErrCompareSecond);
    return;
  }
  std::uint64_t na = 0, nb = 0;
  // Failing to get either length raises the first file's error.
  if (!a.length(na) || !b.length(nb)) {
    set_error(st, kErrCompareFirst);
    return;
  }
  // Different sizes give 2 or -2 without reading any bytes: a 100-byte first file written later
  // than a 120-byte second gives 2.
  if (na != nb) {
    return_int(call, 2 * newer);
    return;
  }
  bool failed = false;
  const bool same = same_bytes(a, b, failed);
  if (failed) {
    set_error(st, kErrCompareFirst);
    return;
  }
  // Equal sizes give 0 when every byte matches, otherwise 1 or -1, depending on which file is
  // newer.
  return_int(call, same ? 0 : newer);
}

// ---------------------------------------------------------------------------------------------
// FileCreateTemp

void file_create_temp(InterpreterState& st, CallContext& call) {
  std::u16string name;
  // Argument 1 goes to the platform. A missing temporary folder raises its own error, and every
  // other failure raises the creation error.
  switch (platform::create_temp_file(wide_arg(st, call, 1), name)) {
    case platform::TempFile::kDone:
      return_in_form(st, call, std::u16string_view(name));
      return;
    case platform::TempFile::kNoFolder:
      set_error(st, kErrTempPath);
      return;
    default:
      set_error(st, kErrTempCreate);
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// ExeTypeInfo

unsigned u16_at(const unsigned char* p) { return p[0] | (p[1] << 8); }
// Little-endian reads: bytes 4D 5A give 0x5A4D.
std::uint32_t u32_at(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly 64 bytes at `offset`.
bool read_block(platform::File& f, std::uint64_t offset, unsigned char (&out)[64]) {
  // Seeks, then loops over short reads; reaching the end or an error before 64 bytes fails.
  if (!f.seek(offset)) return false;
  std::size_t got = 0;
  while (got < sizeof out) {
    const std::int64_t n = f.read(out + got, sizeof out - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The PE optional header's magic tells a 64-bit program (0x20B) from a 32-bit one.
bool is_64_bit_pe(platform::File& f, std::uint32_t pe_offset) {
  // The optional header begins after the 4-byte signature and the 20-byte file header, so its
  // magic sits at offset 24 from the signature.
  unsigned char h[64];
  return read_block(f, pe_offset, h) && u16_at(h + 24) == 0x20B;
}

void exe_type_info(InterpreterState& st, CallContext& call) {
  platform::File f;
  if (!f.open_read(wide_arg(st, call, 1), platform::kShareRead)) {
    set_error(st, kErrExeNotFound);
    return;
  }
  unsigned char head[64];
  // A file shorter than 64 bytes, or one not starting with MZ, gives 0.
  if (!read_block(f, 0, head) || head[0] != 'M' || head[1] != 'Z') {
    return_int(call, 0);
    return;
  }
  unsigned char next[64];
  // Offset 60 of the DOS header holds the position of the new header.
  const std::uint32_t at = u32_at(head + 60);
  // A relocation-table offset below 64 marks a plain DOS program and gives 1; so does a new header
  // that cannot be read in full.
  if (u16_at(head + 24) < 64 || !read_block(f, at, next)) {
    return_int(call, 1);
    return;
  }
  // The signature is read little-endian, so "PE" equals 'P' | 'E' << 8. Results: 2 for LE, 3 for
  // NE, 20 for 64-bit PE and 10 for other PE.
  const unsigned signature = u16_at(next);
  if (signature == ('L' | 'E' << 8)) return return_int(call, 2);
  if (signature == ('N' | 'E' << 8)) return return_int(call, 3);
  if (signature == ('P' | 'E' << 8)) return return_int(call, is_64_bit_pe(f, at) ? 20 : 10);
  // Any other signature is shown as a decimal number in a message box before 99 is returned.
  engine_message_box(st, std::to_string(signature), load_message(st, kMsgUnrecognizedExe), 0);
  return_int(call, 99);
}

// ---------------------------------------------------------------------------------------------
// FileDigest

struct Algorithm {
  const char* name;
  platform::DigestKind kind;
  bool hmac;
};
// SHA and SHA1 name the same digest; each HMAC form pairs a digest with a key.
constexpr Algorithm kAlgorithms[] = {
    {"MD2", platform::DigestKind::kMd2, false},       {"MD5", platform::DigestKind::kMd5, false},
    {"SHA", platform::DigestKind::kSha1, false},      {"SHA1", platform::DigestKind::kSha1, false},
    {"HMAC-MD2", platform::DigestKind::kMd2, true},   {"HMAC-MD5", platform::DigestKind::kMd5, true},
    {"HMAC-SHA", platform::DigestKind::kSha1, true},  {"HMAC-SHA1", platform::DigestKind::kSha1, true},
};

// Only the argument is upper-cased, so "hmac-md5" matches "HMAC-MD5". Non-letters compare as they
// are, and the sizes must agree first.
const Algorithm* find_algorithm(std::string_view name) {
  for (const Algorithm& a : kAlgorithms) {
    const std::string_view n(a.name);
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size() && same; ++i)
      same = (name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]) == n[i];
    if (same) return &a;
  }
  return nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs a non-empty, even-length run of hex digits in either case: "0aFF" gives 0x0A, 0xFF, while
// "abc" and "zz" fail. Bytes are appended to `out`, so a failure can leave earlier pairs in it.
bool parse_hex(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0 || text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Upper-case hexadecimal; the format flag groups MD digests with "-" every 4 bytes and SHA-1
// digests with a blank.
std::string digest_text(const std::vector<std::uint8_t>& d, bool grouped, bool sha) {
  std::string out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    // With grouping, a separator goes before every fourth byte after the first. 16 MD5 bytes give
    // four 8-digit groups joined by '-', 35 characters in all. 20 SHA-1 bytes give five groups
    // joined by blanks.
    if (grouped && i > 0 && i % 4 == 0) out += sha ? ' ' : '-';
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", d[i]);
    out += pair;
  }
  return out;
}

// The recorded note names the step of the stream that failed; any fault not listed reads as
// retrieving the value.
const char* fault_note(platform::DigestFault f) {
  switch (f) {
    case platform::DigestFault::kProvider: return "Error opening key container";
    case platform::DigestFault::kKeyImport: return "Error importing key";
    case platform::DigestFault::kCreateHash: return "Error creating hash";
    case platform::DigestFault::kHashParameters: return "Error setting hash parameters";
    case platform::DigestFault::kCompute: return "Error computing hash";
    default: return "Error retrieving hash value";
  }
}

void digest_failed(InterpreterState& st, const platform::DigestStream& d) {
  // The note is recorded with system code 0; every digest fault raises the same function-failed
  // error.
  record_system_failure(st, 0, fault_note(d.fault()));
  set_error(st, kErrFunctionFailed);
}

void file_digest(InterpreterState& st, CallContext& call) {
  // Argument 1 is the path, 2 the algorithm and optional 3 the grouping flag. HMAC forms also need
  // argument 4, the key as hex, and argument 5, its base.
  const Algorithm* algorithm = find_algorithm(ansi_arg(st, call, 2));
  if (!algorithm) {
    set_error(st, kErrDigestAlgorithm);
    return;
  }
  const bool grouped = call.argc >= 3 && call.args[3].integer != 0;
  std::vector<std::uint8_t> key;
  if (algorithm->hmac) {
    // Key arguments are checked in order: present, base 16, then valid hex. Forms without HMAC
    // never look at them.
    if (call.argc < 5) {
      set_error(st, kErrDigestMissing);
      return;
    }
    if (call.args[5].integer != 16) {
      set_error(st, kErrInvalidBase);
      return;
    }
    if (!parse_hex(ansi_arg(st, call, 4), key)) {
      set_error(st, kErrHexString);
      return;
    }
  }
  std::u16string path;
  platform::File f;
  // A file that cannot be located and one that cannot be opened raise the same error.
  if (!locate_file(wide_arg(st, call, 1), path) || !f.open_read(path, platform::kShareRead)) {
    record_system_failure(st, 0, "CreateFile");
    set_error(st, kErrOpenFile);
    return;
  }
  platform::DigestStream d;
  // The key goes to the stream only for HMAC forms.
  if (!d.start(algorithm->kind, algorithm->hmac ? &key : nullptr)) return digest_failed(st, d);
  std::vector<char> block(kDigestBlock);
  // Reads until a zero count; an empty file feeds no blocks, and finish runs with nothing fed.
  for (;;) {
    const std::int64_t n = f.read(block.data(), block.size());
    // A read error raises the read error with no digest fault recorded.
    if (n < 0) {
      set_error(st, kErrReadFile);
      return;
    }
    if (n == 0) break;
    if (!d.update(block.data(), static_cast<std::size_t>(n))) return digest_failed(st, d);
  }
  std::vector<std::uint8_t> value;
  if (!d.finish(value)) return digest_failed(st, d);
  // Grouping uses blanks for SHA-1 and '-' for MD2 and MD5.
  return_text(st, call, digest_text(value, grouped, algorithm->kind == platform::DigestKind::kSha1));
}

// ---------------------------------------------------------------------------------------------
// Names

// The located file's full name in its long or short form, or as located when the system
// gives no other form.
template <bool kShort>
void file_name_form(InterpreterState& st, CallContext& call) {
  // kShort picks the short or long form and its error code at compile time.
  std::u16string path, form;
  if (!locate_file(wide_arg(st, call, 1), path)) {
    set_error(st, kShort ? kErrNameShort : kErrNameLong);
    return;
  }
  const bool got = kShort ? platform::short_path(path, form) : platform::long_path(path, form);
  // A failed or empty form falls back to the path as located.
  if (!got || form.empty()) form = path;
  return_in_form(st, call, std::u16string_view(form));
}

#ifdef _WIN32
// FileDigestGetKey: a key for the HMAC forms of FileDigest, derived from a text.
void file_digest_get_key(InterpreterState& st, CallContext& call) {
  constexpr int kErrWrongArgumentCount = 3066;
  constexpr int kErrKeyMissing = 1774;
  constexpr int kErrKeyHash = 1775;
  constexpr int kErrKeyAlgorithm = 1776;
  constexpr int kErrInvalidType = 1829;
  // Checks run in this order, and the first failure raises its error: 4 or 5 arguments; a base
  // other than 16 when argument 3 is given; a type other than 0; fewer than 6 arguments; a hash
  // that is unknown or HMAC; a key algorithm outside DES, RC2 and RC4. So 3 arguments with base 16
  // and type 0 still fail as a missing key.
  if (call.argc == 4 || call.argc == 5) {
    set_error(st, kErrWrongArgumentCount);
    return;
  }
  if (call.argc >= 3 && call.args[3].integer != 16) {
    set_error(st, kErrInvalidBase);
    return;
  }
  if (call.args[1].integer != 0) {
    set_error(st, kErrInvalidType);
    return;
  }
  if (call.argc < 6) {
    set_error(st, kErrKeyMissing);
    return;
  }
  const Algorithm* hash = find_algorithm(ansi_arg(st, call, 4));
  if (!hash || hash->hmac) {
    set_error(st, kErrKeyHash);
    return;
  }
  // The key algorithm is named in any letter case and passed on as its index: DES 0, RC2 1, RC4 2.
  const std::string_view names[] = {"DES", "RC2", "RC4"};
  std::string wanted(ansi_arg(st, call, 5));
  for (char& c : wanted) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  int key_algorithm = -1;
  for (int i = 0; i < 3; ++i)
    if (wanted == names[i]) key_algorithm = i;
  if (key_algorithm < 0) {
    set_error(st, kErrKeyAlgorithm);
    return;
  }
  std::vector<std::uint8_t> blob;
  // Argument 2 is the text the key is derived from; argument 6 is passed on as an unsigned 32-bit
  // value.
  if (!platform::derive_key_blob(hash->kind, key_algorithm,
                                 static_cast<std::uint32_t>(call.args[6].integer),
                                 ansi_arg(st, call, 2), blob)) {
    record_system_failure(st, 0, "Error creating hash");
    set_error(st, kErrFunctionFailed);
    return;
  }
  // The blob comes back as ungrouped upper-case hex.
  return_text(st, call, digest_text(blob, false, false));
}
#endif

// Marked maybe-unused because on Windows the table does not refer to it.
[[maybe_unused]] void not_supported(InterpreterState& st, CallContext&) {
  set_error(st, kErrNotSupported);
}

}  // namespace

// Outside Windows the two Windows-only names stay in the table, routed to not_supported, so
// calling them raises the not-supported error.
extern const BuiltinRow kFileInformationBuiltins[] = {
    {"exetypeinfo", exe_type_info},
    {"filecompare", file_compare},
    {"filecreatetemp", file_create_temp},
    {"filedigest", file_digest},
    {"filenamelong", file_name_form<false>},
#ifdef _WIN32
    {"filedigestgetkey", file_digest_get_key},
    {"filenameshort", file_name_form<true>},
#else
    {"filedigestgetkey", not_supported},
    {"filenameshort", not_supported},
#endif
    {"", nullptr},
};

}  // namespace tav
