// Searching a binary buffer: the index family, BinaryStrCnt and BinaryReplace. Matches stay
// within the end of data; case is folded byte by byte by the system's ANSI upper-casing.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "engine/values/conversions.h"
#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

// The value reported for a start index at or past the buffer's allocated size, used by the start
// check and by BinaryStrCnt.
constexpr int kErrIndexBeyondBuffer = 3333;
constexpr int kErrItemKind = 1714;
constexpr int kErrItemHex = 1715;
constexpr int kErrReplaceOverrun = 1614;
// find returns this when nothing matches; BinaryIndexEx passes it on as -1, while BinaryIndex and
// BinaryIndexNc turn it into 0.
constexpr std::int64_t kNoMatch = -1;

// A pattern compared exactly or by upper-cased bytes.
class Pattern {
 public:
  // When case is ignored, the pattern is upper-cased once here, so each comparison in at() folds
  // only the buffer's bytes. text_ is a view, so the caller's text must outlive the Pattern.
  Pattern(std::string_view text, bool match_case) : text_(text), match_case_(match_case) {
    if (!match_case_) {
      const unsigned char* up = byte_upper_table();
      folded_.resize(text.size());
      for (std::size_t i = 0; i < text.size(); ++i)
        folded_[i] = static_cast<char>(up[static_cast<unsigned char>(text[i])]);
    }
  }
  std::size_t size() const { return text_.size(); }
  // Compares size() bytes starting at p, so the caller must keep p + size() within the buffer.
  // Each data byte goes through the same upper-casing table as the folded pattern.
  bool at(const std::uint8_t* p) const {
    if (match_case_) return std::memcmp(p, text_.data(), text_.size()) == 0;
    const unsigned char* up = byte_upper_table();
    for (std::size_t i = 0; i < folded_.size(); ++i)
      if (up[p[i]] != static_cast<unsigned char>(folded_[i])) return false;
    return true;
  }
  // The first match at or after `from` that ends by `end`, or kNoMatch.
  std::int64_t first(const std::uint8_t* data, std::int64_t from, std::int64_t end) const {
    auto n = static_cast<std::int64_t>(text_.size());
    // Returns at once when no match can fit between from and end. For example, with end 10 and a
    // 4-byte pattern the last start is 6, so from 7 finds nothing. This also covers a pattern
    // longer than the data.
    if (from > end - n) return kNoMatch;
    if (match_case_) {
      // The haystack is cut at end, so find cannot report a match that runs past the end of data.
      std::string_view hay(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end));
      std::size_t p = hay.find(text_, static_cast<std::size_t>(from));
      return p == std::string_view::npos ? kNoMatch : static_cast<std::int64_t>(p);
    }
    for (std::int64_t p = from; p <= end - n; ++p)
      if (at(data + p)) return p;
    return kNoMatch;
  }
  // The last match that starts at or before `last`, or kNoMatch.
  std::int64_t last_from(const std::uint8_t* data, std::int64_t last) const {
    // Tries every start from last down to 0 and returns the first hit, which is the match lying
    // furthest back in the buffer.
    for (std::int64_t p = last; p >= 0; --p)
      if (at(data + p)) return p;
    return kNoMatch;
  }

 private:
  std::string_view text_;
  bool match_case_;
  std::string folded_;
};

// 1548 for a negative start, 3333 for a start at or past the size.
bool check_start(InterpreterState& st, const BinaryBuffer& b, std::int64_t start) {
  // The error is set and false returned, so callers return without setting a result.
  if (start < 0) return set_error(st, kErrInvalidOffset), false;
  if (start >= b.size) return set_error(st, kErrIndexBeyondBuffer), false;
  return true;
}

std::int64_t find(const BinaryBuffer& b, std::int64_t start, std::string_view text, bool backward,
                  bool match_case) {
  // Backward scans start at start itself; forward scans stop before the end of data.
  if (text.empty()) {
    // An empty search string stands for the first (or last) byte that is not zero.
    if (backward) {
      for (std::int64_t p = start; p >= 0; --p)
        if (b.data[p]) return p;
    } else {
      for (std::int64_t p = start; p < b.eod; ++p)
        if (b.data[p]) return p;
    }
    return kNoMatch;
  }
  Pattern pattern(text, match_case);
  auto n = static_cast<std::int64_t>(text.size());
  // A backward match must end at or before start, so the latest possible start is start + 1 - n.
  // For example, start 9 and n 3 try 7 first, covering bytes 7 to 9. When start < n, no match can
  // end by start.
  if (backward) return start < n ? kNoMatch : pattern.last_from(b.data, start + 1 - n);
  return pattern.first(b.data, start, b.eod);
}

// BinaryIndex, BinaryIndexNc, BinaryIndexEx: `case_arg` is the argument holding match-case, or
// 0 when the function fixes it.
void index_text(InterpreterState& st, CallContext& call, int case_arg, bool fixed_case,
                std::int64_t none) {
  // Argument 4 nonzero searches backward from start. `none` is the result for no match, and the
  // result is narrowed to 32 bits.
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t start = arg64(call, 2);
  if (!check_start(st, *b, start)) return;
  bool match_case = case_arg ? call.args[case_arg].integer != 0 : fixed_case;
  std::int64_t at = find(*b, start, ansi_arg(st, call, 3), call.args[4].integer != 0, match_case);
  return_int(call, static_cast<std::int32_t>(at == kNoMatch ? none : at));
}

}  // namespace

// Case-sensitive, and 0 for no match.
void binary_index(InterpreterState& st, CallContext& call) { index_text(st, call, 0, true, 0); }
// Case-insensitive, and 0 for no match.
void binary_index_nc(InterpreterState& st, CallContext& call) { index_text(st, call, 0, false, 0); }
void binary_index_ex(InterpreterState& st, CallContext& call) {
  // Match-case comes from argument 5, and no match returns -1.
  index_text(st, call, 5, true, kNoMatch);
}

// The pattern comes either from another buffer handle, using its bytes up to its end of data, or
// from a text of hex digits decoded to bytes. Argument 5 selects match-case, and no match returns
// -1.
void binary_index_bin(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t start = arg64(call, 2);
  if (!check_start(st, *b, start)) return;
  const Value& item = call.args[3];
  std::string bytes;
  if ((item.kind & kind::kBinbufBit) && (item.kind & kind::kInt)) {
    const BinaryBuffer* pattern = st.buffers.find(item.integer);
    if (!pattern) return set_error(st, kErrBadBufferHandle);
    bytes.assign(reinterpret_cast<const char*>(pattern->data), static_cast<std::size_t>(pattern->eod));
  } else if (item.kind & (kind::kString | kind::kUnicode)) {
    std::string digits;
    if (!value_as_text(st, item, digits)) return;
    if (!decode_hex(digits, false, bytes)) return set_error(st, kErrItemHex);
  } else {
    return set_error(st, kErrItemKind);
  }
  // An empty pattern returns start itself, instead of find's search for a nonzero byte.
  if (bytes.empty()) return return_int(call, static_cast<std::int32_t>(start));
  std::int64_t at = find(*b, start, bytes, call.args[4].integer != 0, call.args[5].integer != 0);
  return_int(call, static_cast<std::int32_t>(at));
}

void binary_str_cnt(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::int64_t start = arg64(call, 2), end = arg64(call, 3);
  // Reversed bounds are swapped, so the range is the same either way round.
  if (end < start) std::swap(start, end);
  if (start < 0 || end >= b->size) return set_error(st, kErrIndexBeyondBuffer);
  if (end >= b->eod) return set_error(st, kErrOffsetBeyondEod);
  std::string_view text = ansi_arg(st, call, 4);
  if (text.empty()) return return_int(call, 0);
  Pattern pattern(text, true);
  std::int32_t count = 0;
  // Counts case-sensitive matches whose start lies within [start, end]; a match may run past end
  // but not past the end of data. Each next search begins after the previous match, so matches
  // never overlap: "aa" occurs twice in "aaaa".
  for (std::int64_t p = pattern.first(b->data, start, b->eod); p != kNoMatch && p <= end;
       p = pattern.first(b->data, p + static_cast<std::int64_t>(text.size()), b->eod))
    ++count;
  return_int(call, count);
}

// The result is built in a separate block of the buffer's size and copied back only after every
// piece fits. An overrun therefore leaves the buffer unchanged, and the call returns the number of
// replacements.
void binary_replace(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  std::string_view search = ansi_arg(st, call, 2);
  std::string_view replacement = ansi_arg(st, call, 3);
  // An empty search string replaces every single zero byte.
  static const char zero = 0;
  // The zero byte is static so the view stays valid for the Pattern.
  if (search.empty()) search = std::string_view(&zero, 1);
  Pattern pattern(search, call.args[4].integer != 0);
  std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[b->size > 0 ? b->size : 1]);
  if (!work) return set_error(st, kErrWorkBuffer);
  const auto n = static_cast<std::int64_t>(search.size());
  const auto r = static_cast<std::int64_t>(replacement.size());
  std::int64_t out = 0, from = 0, count = 0;
  auto put = [&](const void* p, std::int64_t len) {
    // No write may pass the buffer's allocated size. Comparing against the room left keeps the
    // check from overflowing.
    if (len > b->size - out) return false;
    std::memcpy(work.get() + out, p, static_cast<std::size_t>(len));
    out += len;
    return true;
  };
  // Each search resumes after the previous match, so inserted replacement text is never searched
  // again.
  for (std::int64_t at = pattern.first(b->data, 0, b->eod); at != kNoMatch;
       at = pattern.first(b->data, from, b->eod)) {
    if (!put(b->data + from, at - from) || !put(replacement.data(), r))
      return set_error(st, kErrReplaceOverrun);
    from = at + n;
    ++count;
  }
  // Copies the tail after the last match, up to the old end of data.
  if (!put(b->data + from, b->eod - from)) return set_error(st, kErrReplaceOverrun);
  std::memcpy(b->data, work.get(), static_cast<std::size_t>(out));
  // Clears everything from the new end of data to the buffer's size, so bytes left over when the
  // text shrinks do not remain.
  std::memset(b->data + out, 0, static_cast<std::size_t>(b->size - out));
  b->eod = static_cast<std::int32_t>(out);
  return_int(call, static_cast<std::int32_t>(count));
}

}  // namespace tav
