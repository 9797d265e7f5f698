// The tag family: sections of a buffer between a start tag and an end tag, found, read and
// replaced one after another. The script holds the search state as a text (the tag structure),
// so every field of it is checked against the buffer before it is used.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/errors/errors.h"
#include "functions/data/binary_family.h"
#include "functions/data/text_forms.h"

namespace tav {
namespace {

constexpr int kErrBlankTag = 1580;
constexpr int kErrBadStructure = 1581;
constexpr int kErrTagMemory = 1582;
constexpr int kErrTagMode = 1655;

// States are stored as their character codes in a four-digit hex field; 'I' is stored as 0049.
constexpr int kStateInitialised = 'I';
constexpr int kStateFound = 'F';
constexpr int kStateReplaced = 'R';
// The seven field widths add up to the fixed part: 4+4+8+4+4+4+8 = 36.
constexpr std::size_t kFixedPart = 36;  // the seven hex fields
constexpr std::int64_t kMaxStructure = 0xFFFF;

// The structure in parsed form. offset is where a found section starts, or where the next search
// begins; data_length counts the bytes between the two tags.
struct TagState {
  std::int64_t slot = 0, offset = 0, state = kStateInitialised, data_length = 0;
  std::string start_tag, end_tag;
  BinaryBuffer* buffer = nullptr;

  // The whole section, both tags included. For example, tags "<b>" and "</b>" around 5 data bytes
  // give 3 + 4 + 5 = 12.
  std::int64_t section_length() const {
    return static_cast<std::int64_t>(start_tag.size() + end_tag.size()) + data_length;
  }
};

// Reads width hex digits in either case. The caller must make sure text holds them; parse checks
// the size first and relies on && to stop early.
bool hex_field(std::string_view text, std::size_t at, std::size_t width, std::int64_t& out) {
  out = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    char c = text[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : -1;
    if (d < 0) return false;
    out = out * 16 + d;
  }
  return true;
}

// Reads a structure; 1581 when it is not one, 3023 when its buffer is gone. A found section must
// still lie within the buffer's data.
bool parse(InterpreterState& st, std::string_view text, TagState& t) {
  std::int64_t total, start_len, end_len;
  // The layout is total, slot, offset, state, start length, end length and data length, then the
  // start tag, a space, the end tag and a space. For "<b>" and "</b>" the total is 36 + 3 + 4 + 2
  // = 45, written as 002D.
  bool ok = text.size() >= kFixedPart && hex_field(text, 0, 4, total) &&
            hex_field(text, 4, 4, t.slot) && hex_field(text, 8, 8, t.offset) &&
            hex_field(text, 16, 4, t.state) && hex_field(text, 20, 4, start_len) &&
            hex_field(text, 24, 4, end_len) && hex_field(text, 28, 8, t.data_length) &&
            total == static_cast<std::int64_t>(text.size()) && start_len > 0 && end_len > 0 &&
            (t.state == kStateInitialised || t.state == kStateFound ||
             t.state == kStateReplaced) &&
            static_cast<std::int64_t>(kFixedPart) + start_len + end_len + 2 == total;
  if (ok) {
    t.start_tag.assign(text.substr(kFixedPart, static_cast<std::size_t>(start_len)));
    t.end_tag.assign(text.substr(kFixedPart + start_len + 1, static_cast<std::size_t>(end_len)));
    // The substrings and this indexing stay in range because the total has already been matched
    // against both the text size and the tag lengths.
    ok = text[kFixedPart + start_len] == ' ' && text.back() == ' ';
  }
  if (!ok) return set_error(st, kErrBadStructure), false;
  // The slot comes from script text, so it may name no buffer at all.
  t.buffer = st.buffers.at_slot(t.slot);
  if (!t.buffer) return set_error(st, kErrBadBufferHandle), false;
  // Only a found section is read later by offset and length, so only that state is checked against
  // the end of data.
  if (t.state == kStateFound && !within(t.offset, t.section_length(), t.buffer->eod))
    return set_error(st, kErrBadStructure), false;
  return true;
}

bool return_state(InterpreterState& st, CallContext& call, const TagState& t) {
  // The total is computed again from the tag lengths. Each field is written as zero-padded
  // upper-case hex, matching what parse reads back.
  std::size_t total = kFixedPart + t.start_tag.size() + t.end_tag.size() + 2;
  char fixed[kFixedPart + 1];
  std::snprintf(fixed, sizeof fixed, "%04lX%04lX%08lX%04lX%04lX%04lX%08lX",
                static_cast<unsigned long>(total), static_cast<unsigned long>(t.slot),
                static_cast<unsigned long>(t.offset), static_cast<unsigned long>(t.state),
                static_cast<unsigned long>(t.start_tag.size()),
                static_cast<unsigned long>(t.end_tag.size()),
                static_cast<unsigned long>(t.data_length));
  return return_text(st, call, std::string(fixed) + t.start_tag + ' ' + t.end_tag + ' ');
}

// The first case-insensitive match of `tag` at or after `from` that ends by the end of data.
std::int64_t find_tag(const BinaryBuffer& b, std::int64_t from, std::string_view tag) {
  const unsigned char* up = byte_upper_table();
  const auto n = static_cast<std::int64_t>(tag.size());
  for (std::int64_t p = from; p <= b.eod - n; ++p) {
    std::int64_t i = 0;
    while (i < n && up[b.data[p + i]] == up[static_cast<unsigned char>(tag[i])]) ++i;
    if (i == n) return p;
  }
  return -1;
}

bool is_break(char c) { return c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// A fresh structure has offset 0, state 'I' and data length 0, so the first find searches from the
// start of the buffer.
void binary_tag_init(InterpreterState& st, CallContext& call) {
  BinaryBuffer* b = buffer_arg(st, call, 1);
  if (!b) return;
  TagState t;
  t.slot = st.buffers.slot_of(*b);
  t.start_tag.assign(ansi_arg(st, call, 2));
  t.end_tag.assign(ansi_arg(st, call, 3));
  if (t.start_tag.empty() || t.end_tag.empty()) return set_error(st, kErrBlankTag);
  // The structure's length must fit its four hex digits.
  if (static_cast<std::int64_t>(kFixedPart + t.start_tag.size() + t.end_tag.size() + 2) >
      kMaxStructure)
    return set_error(st, kErrTagMemory);
  return_state(st, call, t);
}

void binary_tag_find(InterpreterState& st, CallContext& call) {
  TagState t;
  if (!parse(st, ansi_arg(st, call, 1), t)) return;
  std::int64_t from = t.offset;
  // After a found section, the search resumes behind its end tag; in the other states it starts at
  // offset.
  if (t.state == kStateFound) from += t.section_length();
  std::int64_t start = find_tag(*t.buffer, from, t.start_tag);
  std::int64_t end = -1;
  if (start >= 0)
    end = find_tag(*t.buffer, start + static_cast<std::int64_t>(t.start_tag.size()), t.end_tag);
  // Without both tags the result is an empty text rather than a structure.
  if (end < 0) return static_cast<void>(return_text(st, call, ""));
  t.state = kStateFound;
  t.offset = start;
  // For example, a start at 10 with a 3-byte start tag and an end tag at 20 gives 7 data bytes.
  t.data_length = end - start - static_cast<std::int64_t>(t.start_tag.size());
  return_state(st, call, t);
}

void binary_tag_extr(InterpreterState& st, CallContext& call) {
  TagState t;
  if (!parse(st, ansi_arg(st, call, 1), t)) return;
  if (t.state != kStateFound) return static_cast<void>(return_text(st, call, ""));
  std::string_view data(reinterpret_cast<const char*>(t.buffer->data) + t.offset +
                            t.start_tag.size(),
                        static_cast<std::size_t>(t.data_length));
  // Bit 0 of argument 2 turns on the folding below. For example, "a\r\nb" becomes "a b": the \r
  // adds a space, and the \n then sits beside it and vanishes.
  if (!(call.args[2].integer & 1)) return static_cast<void>(return_text(st, call, data));
  // Tabs and line breaks become spaces, or vanish beside a space.
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!is_break(data[i])) {
      out += data[i];
      continue;
    }
    bool space_before = !out.empty() && out.back() == ' ';
    bool space_after = i + 1 < data.size() && data[i + 1] == ' ';
    if (!space_before && !space_after) out += ' ';
  }
  return_text(st, call, out);
}

void binary_tag_index(InterpreterState& st, CallContext& call) {
  TagState t;
  if (!parse(st, ansi_arg(st, call, 1), t)) return;
  // Mode 0 returns where the data starts, after the start tag; mode 1 returns where the section
  // starts. No state check is made.
  switch (call.args[2].integer) {
    case 0:
      return return_int(call, static_cast<std::int32_t>(t.offset + t.start_tag.size()));
    case 1:
      return return_int(call, static_cast<std::int32_t>(t.offset));
    default:
      set_error(st, kErrTagMode);
  }
}

void binary_tag_len(InterpreterState& st, CallContext& call) {
  TagState t;
  if (!parse(st, ansi_arg(st, call, 1), t)) return;
  // Mode 0 returns the data alone; mode 1 returns the section with both tags.
  switch (call.args[2].integer) {
    case 0:
      return return_int(call, static_cast<std::int32_t>(t.data_length));
    case 1:
      return return_int(call, static_cast<std::int32_t>(t.section_length()));
    default:
      set_error(st, kErrTagMode);
  }
}

// Replaces the whole found section, both tags included, with the text. For example, an end of data
// at 100, a 12-byte section and 5 bytes of text give a new end of data at 93.
void binary_tag_repl(InterpreterState& st, CallContext& call) {
  TagState t;
  if (!parse(st, ansi_arg(st, call, 1), t)) return;
  if (t.state != kStateFound) return static_cast<void>(return_state(st, call, t));
  BinaryBuffer& b = *t.buffer;
  std::string_view text = ansi_arg(st, call, 2);
  const std::int64_t section = t.section_length();
  const std::int64_t new_eod = b.eod - section + static_cast<std::int64_t>(text.size());
  if (new_eod > b.size) {
    // Nothing is replaced; the search goes on behind the section.
    t.offset += section;
    t.data_length = 0;
    t.state = kStateInitialised;
    return static_cast<void>(return_state(st, call, t));
  }
  std::uint8_t* at = b.data + t.offset;
  // The tail moves before the text is copied in, because the text could otherwise overwrite tail
  // bytes not yet moved. memmove is used because the two ranges overlap.
  std::memmove(at + text.size(), at + section, static_cast<std::size_t>(b.eod - t.offset - section));
  std::memcpy(at, text.data(), text.size());
  if (new_eod < b.eod) std::memset(b.data + new_eod, 0, static_cast<std::size_t>(b.eod - new_eod));
  b.eod = static_cast<std::int32_t>(new_eod);
  // The offset is placed after the inserted text, so the next find never searches inside it.
  t.offset += static_cast<std::int64_t>(text.size());
  t.data_length = 0;
  t.state = kStateReplaced;
  return_state(st, call, t);
}

}  // namespace tav
