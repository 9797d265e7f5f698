// The registry family's texts: notation, views, and values to and from text.
#include "functions/system/registry_texts.h"

namespace tav::registry {

// Lengths are counted in UTF-16 units, so a subkey of exactly kMaxSubkey units still passes and
// one more unit returns kErrSubkeyTooLong.
int check_subkey(std::u16string_view subkey) {
  return subkey.size() > kMaxSubkey ? kErrSubkeyTooLong : 0;
}

// Only the first "[" and the last unit matter, so a value may hold brackets of its own: "Run[a]b]"
// gives subkey "Run" and value "a]b". Text with a "[" that does not end in "]" fails before `out`
// is touched.
int split_value_name(std::u16string_view text, ValueName& out) {
  std::size_t open = text.find(u'[');
  if (open == std::u16string_view::npos) {
    out.subkey.assign(text);
    out.value.clear();
  } else {
    if (text.back() != u']') return kErrBadDataItem;
    out.subkey.assign(text.substr(0, open));
    // The length leaves out the "[" and the final "]". For "k[v]" (size 4, open 1) this is
    // substr(2, 1), which is "v", and "k[]" gives an empty value.
    out.value.assign(text.substr(open + 1, text.size() - open - 2));
  }
  // Only one trailing backslash is dropped, and it goes before the length check, so "Soft\[x]"
  // checks "Soft".
  if (!out.subkey.empty() && out.subkey.back() == u'\\') out.subkey.pop_back();
  return check_subkey(out.subkey);
}

// Searches the whole subkey for the node name without regard to case. Only ASCII capitals are
// folded: adding 32 turns 'W' into 'w', so digits and every other unit must match exactly.
bool names_wow_node(std::u16string_view subkey) {
  static constexpr std::u16string_view kNode = u"wow6432node";
  if (subkey.size() < kNode.size()) return false;
  for (std::size_t i = 0; i + kNode.size() <= subkey.size(); ++i) {
    std::size_t k = 0;
    while (k < kNode.size()) {
      char16_t c = subkey[i + k];
      if (c >= u'A' && c <= u'Z') c += 32;
      if (c != kNode[k]) break;
      ++k;
    }
    if (k == kNode.size()) return true;
  }
  return false;
}

int view_access(int view, int setting, int remote_kind, bool local_64, std::uint32_t& access,
                bool& explicit_view) {
  access = 0;
  // explicit_view is set before the flag check. Any view other than 0, 32 or 64 fails and leaves
  // no access bits.
  explicit_view = view == 32 || view == 64;
  if (view != 0 && !explicit_view) return kErrInvalidFlags;
  // A 32-bit remote system has no views; nor has a 32-bit local one unless the key is known to
  // live on a 64-bit remote system.
  if (remote_kind == 1 || (!local_64 && remote_kind != 2)) return 0;
  // An explicit view wins over the setting. Any choice but 1 or 32 picks the 64-bit view, so view
  // 0 with setting 0 gives kWow64Key64.
  int chosen = view != 0 ? view : setting;
  access = (chosen == 1 || chosen == 32) ? kWow64Key32 : kWow64Key64;
  return 0;
}

namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEF";

// Digits are produced lowest first into buf and then appended in reverse, and the do-loop makes 0
// give "0". For example, 305 in decimal fills buf with 5, 0, 3 and appends "305". Sixteen units
// hold the ten decimal digits of the largest value.
void append_number(std::uint32_t n, bool hex, std::u16string& out) {
  char16_t buf[16];
  int len = 0;
  unsigned base = hex ? 16 : 10;
  do {
    buf[len++] = kDigits[n % base];
    n /= base;
  } while (n);
  while (len) out += buf[--len];
}

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

bool value_text(std::uint32_t type, const std::uint8_t* data, std::size_t size, bool hex,
                char16_t delimiter, std::u16string& out) {
  out.clear();
  switch (type) {
    case kSz:
    case kExpandSz:
    case kMultiSz: {
      // Units are read little-endian, and an odd last byte is ignored.
      std::size_t n = size / 2;
      for (std::size_t i = 0; i < n; ++i) {
        char16_t c = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (c == 0) {
          // A single string ends at its zero; a list ends at an empty string.
          if (type != kMultiSz || i + 1 >= n || (data[2 * i + 2] | data[2 * i + 3]) == 0) break;
          // An inner zero of a list becomes the delimiter, so "a\0b\0\0" with '|' gives "a|b". The
          // next unit is read only when one exists.
          c = delimiter;
        }
        out += c;
      }
      return true;
    }
    // Each byte becomes two uppercase digits in stored order, with spaces between bytes. Bytes 0A
    // FF give "0A FF", so a QWORD appears byte by byte, low byte first.
    case kBinary:
    case kQword:
      for (std::size_t i = 0; i < size; ++i) {
        if (i) out += u' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
      }
      return true;
    case kDword:
    case kDwordBigEndian: {
      // If there are fewer than four bytes, the missing high-order bytes stay zero. Bytes 01 00 00
      // 00 read as 1 for REG_DWORD and as 16777216 for the big-endian type. The top byte is
      // widened before its 24-bit shift.
      std::uint8_t b[4] = {};
      for (std::size_t i = 0; i < 4 && i < size; ++i) b[i] = data[i];
      std::uint32_t n = type == kDword ? std::uint32_t(b[0] | b[1] << 8 | b[2] << 16) |
                                             std::uint32_t(b[3]) << 24
                                       : std::uint32_t(b[3] | b[2] << 8 | b[1] << 16) |
                                             std::uint32_t(b[0]) << 24;
      append_number(n, hex, out);
      return true;
    }
    default:
      return false;
  }
}

// Each byte needs two adjacent digits followed by a blank or the end of the text. "0a ff" gives
// {0x0A, 0xFF}, while "0aff" and "a" fail. Empty or blank-only text gives no bytes and returns
// true. On failure, `out` keeps the bytes read so far.
bool parse_hex_bytes(std::u16string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) break;
    if (i + 1 >= text.size()) return false;
    int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(std::uint8_t(hi << 4 | lo));
    i += 2;
    if (i < text.size() && !is_blank(text[i])) return false;
  }
  return true;
}

// No sign or prefix is accepted, and letters fail in decimal. The sum is held in 64 bits and
// checked after each digit, so "4294967295" passes, while "4294967296" fails and leaves `out`
// unchanged.
bool parse_dword(std::u16string_view text, bool hex, std::uint32_t& out) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return false;
  std::uint64_t n = 0;
  unsigned base = hex ? 16 : 10;
  for (char16_t c : text) {
    int d = hex_digit(c);
    if (d < 0 || unsigned(d) >= base) return false;
    n = n * base + unsigned(d);
    if (n > 0xFFFFFFFFu) return false;
  }
  out = std::uint32_t(n);
  return true;
}

// Each delimiter becomes a zero, and two more zeros close the list. "a|b" gives a, 0, b, 0, 0, and
// empty text gives just the two zeros.
std::u16string multi_sz(std::u16string_view text, char16_t delimiter) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c == delimiter) c = 0;
  out += char16_t(0);
  out += char16_t(0);
  return out;
}

}  // namespace tav::registry
