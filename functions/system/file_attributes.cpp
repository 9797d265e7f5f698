// File and directory attributes and file times: reading them, setting them over a file list,
// and touching files.
#include <cstdio>
#include <string>

#include "engine/calls/builtins.h"
#include "engine/values/date_time_text.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/data/time_family.h"
#include "functions/system/file_list_walk.h"
#include "platform/file_attributes.h"

namespace tav {
namespace {

// Error numbers the attribute and time functions raise; the Kind records pick the get or set error
// for files or for directories.
constexpr int kErrTimeText = 1017;
constexpr int kErrFileAttrGet = 1083;
constexpr int kErrFileAttrSet = 1086;
constexpr int kErrFileTimeGet = 1125;
constexpr int kErrFileTimeSet = 1128;
constexpr int kErrDirAttrGet = 1421;
constexpr int kErrDirAttrSet = 1422;
constexpr int kErrTimeField = 1569;
constexpr int kErrBadLocalTime = 1711;
constexpr int kErrInvalidMode = 1812;

using platform::kAttrArchive;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

// The attribute letters in the order of an attribute string.
struct Letter {
  char name;
  std::uint32_t bit;
};
// The order fixes each letter's place in the attr_get string: read-only plus hidden gives "R--H".
constexpr Letter kLetters[] = {
    {'R', kAttrReadOnly}, {'A', kAttrArchive}, {'S', kAttrSystem}, {'H', kAttrHidden}};

// Files and directories are told apart by every attribute function.
struct Kind {
  // True for the directory functions; read_kind demands that the entry's directory bit matches
  // this.
  bool directory;
  // Raised when the attributes of the single named entry cannot be read.
  int get_error;
  // Raised when any entry of the list cannot be read or written while it is being set.
  int set_error;
};
constexpr Kind kFileKind{false, kErrFileAttrGet, kErrFileAttrSet};
constexpr Kind kDirKind{true, kErrDirAttrGet, kErrDirAttrSet};

bool read_kind(std::u16string_view path, const Kind& kind, std::uint32_t& bits) {
  // A directory named to a file function, or a file to a directory function, fails as if it could
  // not be read.
  return platform::read_attributes(path, bits) && ((bits & kAttrDirectory) != 0) == kind.directory;
}

// The attributes of one named file or directory; `error` when it is not there as that kind.
bool attributes_of(InterpreterState& st, CallContext& call, const Kind& kind,
                   std::uint32_t& bits) {
  // Only argument 1 is used; it names one entry, not a list.
  std::u16string_view name = wide_arg(st, call, 1);
  std::u16string path;
  // Directories are resolved to a full path without a trailing separator, while files go through
  // locate_file, whose failure leaves an empty path.
  if (kind.directory) {
    path = without_trailing_separator(walk_full_path(name));
  } else if (!locate_file(name, path)) {
    path.clear();
  }
  if (path.empty() || !read_kind(path, kind, bits)) {
    set_error(st, kind.get_error);
    return false;
  }
  return true;
}

template <const Kind& K>
void attr_get(InterpreterState& st, CallContext& call) {
  std::uint32_t bits;
  if (!attributes_of(st, call, K, bits)) return;
  std::string text;
  // Each present bit writes its letter and each absent bit writes "-", always four characters.
  for (const Letter& l : kLetters) text += (bits & l.bit) ? l.name : '-';
  return_text(st, call, text);
}

template <const Kind& K>
void attr_get_ex(InterpreterState& st, CallContext& call) {
  std::uint32_t bits;
  // The raw bits are returned as they are, directory bit included.
  if (attributes_of(st, call, K, bits)) return_int(call, static_cast<std::int32_t>(bits));
}

// Sets the attributes of every name of the list to change(current bits without the directory
// bit).
template <class Change>
void set_over_list(InterpreterState& st, CallContext& call, const Kind& kind, Change change) {
  // Each path the walk yields is read, changed and written before the next; the first failure
  // stops the walk, and entries already changed keep their new bits.
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& path) {
    std::uint32_t bits;
    if (!read_kind(path, kind, bits) ||
        !platform::write_attributes(path, change(bits & ~kAttrDirectory))) {
      set_error(st, kind.set_error);
      return false;
    }
    return true;
  });
  // Without success the call gets no value, only the raised error.
  if (ok) return_int(call, 1);
}

template <const Kind& K>
void attr_set(InterpreterState& st, CallContext& call) {
  // An upper-case letter sets its bit and a lower-case one clears it, in string order, so "Rr"
  // sets then clears read-only. Letters outside R, A, S and H are ignored.
  const std::string letters(ansi_arg(st, call, 2));
  set_over_list(st, call, K, [&](std::uint32_t bits) {
    for (char c : letters) {
      for (const Letter& l : kLetters) {
        if (c == l.name) bits |= l.bit;
        // Lower-casing by OR 0x20 turns 'R' (0x52) into 'r' (0x72).
        if (c == (l.name | 0x20)) bits &= ~l.bit;
      }
    }
    return bits;
  });
}

template <const Kind& K>
void attr_set_ex(InterpreterState& st, CallContext& call) {
  // Argument 2 holds the bits, argument 3 the mode: 0 replaces all bits, 1 adds them, -1 removes
  // them. Bits 0x21 with given 0x1 and mode -1 become 0x20.
  const auto given = static_cast<std::uint32_t>(call.args[2].integer);
  const std::int32_t mode = call.args[3].integer;
  // The mode is checked before the walk, so a bad mode changes nothing.
  if (mode < -1 || mode > 1) {
    set_error(st, kErrInvalidMode);
    return;
  }
  set_over_list(st, call, K, [&](std::uint32_t bits) {
    if (mode == 0) return given;
    return mode == 1 ? (bits | given) : (bits & ~given);
  });
}

// ---------------------------------------------------------------------------------------------
// Times

bool time_field(InterpreterState& st, std::int32_t field) {
  // The field must lie between the creation and access constants of the platform layer.
  if (field >= platform::kTimeCreation && field <= platform::kTimeAccess) return true;
  set_error(st, kErrTimeField);
  return false;
}

bool read_time(InterpreterState& st, std::u16string_view name, int field,
               platform::CivilTime& t) {
  std::u16string path;
  // A file locate_file cannot find and a time that cannot be read raise the same error.
  if (!locate_file(name, path) || !platform::read_file_time(path, field, t)) {
    set_error(st, kErrFileTimeGet);
    return false;
  }
  return true;
}

std::string time_text(const InterpreterState& st, const platform::CivilTime& t) {
  // The year is printed with four digits or two, as the interpreter setting says.
  return date_time_text(DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second},
                        st.four_digit_years);
}

void file_ymdhms(InterpreterState& st, CallContext& call) {
  platform::CivilTime t;
  // Reads the last-write time.
  if (read_time(st, wide_arg(st, call, 1), platform::kTimeWrite, t))
    return_text(st, call, time_text(st, t));
}

void file_time_get(InterpreterState& st, CallContext& call) {
  platform::CivilTime t;
  if (!read_time(st, wide_arg(st, call, 1), platform::kTimeWrite, t)) return;
  std::string date, time;
  // The date and time come in the user's formats and are joined by two spaces.
  user_date_time(t, date, time);
  return_text(st, call, date + "  " + time);
}

// The DOS date in the upper half and the DOS time in the lower: a number that grows with time.
// Times outside the DOS calendar count as its first moment.
void file_time_code(InterpreterState& st, CallContext& call) {
  platform::CivilTime t;
  if (!read_time(st, wide_arg(st, call, 1), platform::kTimeWrite, t)) return;
  // Years 1980 to 2107 are all the DOS date can hold; outside them the time becomes 1980-01-01
  // 00:00:00, which gives 33 << 16 = 2162688.
  if (t.year < 1980 || t.year > 2107) t = platform::CivilTime{1980, 1, 1, 0, 0, 0, 0, 0};
  // Year offset, month and day packed at 512, 32 and 1: 2000-03-15 gives 20*512 + 3*32 + 15 =
  // 10351.
  const std::uint32_t date = static_cast<std::uint32_t>((t.year - 1980) * 512 + t.month * 32 + t.day);
  // Hour, minute and half-seconds packed at 2048, 32 and 1: 13:45:30 gives 26624 + 1440 + 15 =
  // 28079, so odd seconds lose one.
  const std::uint32_t time = static_cast<std::uint32_t>(t.hour * 2048 + t.minute * 32 + t.second / 2);
  // Date above time: 10351*65536 + 28079 = 678391215.
  return_int(call, static_cast<std::int32_t>((date << 16) | time));
}

void file_time_get_ex(InterpreterState& st, CallContext& call) {
  std::u16string_view name = wide_arg(st, call, 1);
  const std::int32_t field = call.args[2].integer;
  if (!time_field(st, field)) return;
  // Only one name is read here, so a wildcard raises the error instead of picking a match.
  if (has_wildcard_char(name)) {
    set_error(st, kErrFileTimeGet);
    return;
  }
  // Unlike read_time, the name is made full with walk_full_path rather than found with
  // locate_file.
  const std::u16string path = without_trailing_separator(walk_full_path(name));
  platform::CivilTime t;
  if (!platform::read_file_time(path, field, t)) {
    set_error(st, kErrFileTimeGet);
    return;
  }
  return_text(st, call, time_text(st, t));
}

// Sets the selected time of every file of the list to the local time `t`.
void set_times(InterpreterState& st, CallContext& call, const platform::CivilTime& t, int field) {
  const bool ok = walk_file_list(st, wide_arg(st, call, 1), WalkOptions{}, [&](const std::u16string& path) {
    // A time the platform rejects as a local time gets its own error; any other failure gets the
    // general set error. Both stop the walk.
    switch (platform::write_file_time(path, field, t)) {
      case platform::TimeSet::kDone:
        return true;
      case platform::TimeSet::kBadTime:
        set_error(st, kErrBadLocalTime);
        return false;
      default:
        set_error(st, kErrFileTimeSet);
        return false;
    }
  });
  if (ok) return_int(call, 1);
}

bool time_arg(InterpreterState& st, CallContext& call, int k, platform::CivilTime& out) {
  DateTime d;
  // Strict checking: a text that does not parse raises the time-text error before any file is
  // touched.
  if (!parse_date_time(ansi_arg(st, call, k), d, DateCheck::kStrict, true)) {
    set_error(st, kErrTimeText);
    return false;
  }
  // The two trailing fields are set to zero.
  out = platform::CivilTime{static_cast<int>(d.year), static_cast<int>(d.month),
                            static_cast<int>(d.day),  static_cast<int>(d.hour),
                            static_cast<int>(d.minute), static_cast<int>(d.second), 0, 0};
  return true;
}

void file_time_set(InterpreterState& st, CallContext& call) {
  platform::CivilTime t;
  // Argument 2 is the time text; the last-write time is set.
  if (time_arg(st, call, 2, t)) set_times(st, call, t, platform::kTimeWrite);
}

void file_time_set_ex(InterpreterState& st, CallContext& call) {
  platform::CivilTime t;
  // The time text is checked before the field, so a bad text is reported even when the field is
  // also bad.
  if (time_arg(st, call, 2, t) && time_field(st, call.args[3].integer))
    set_times(st, call, t, call.args[3].integer);
}

void file_time_touch(InterpreterState& st, CallContext& call) {
  // Sets the last-write time of every file of the list to the current local time.
  set_times(st, call, platform::local_time(), platform::kTimeWrite);
}

}  // namespace

// Each attribute function is one template instantiated for the file kind and the directory kind;
// the empty row ends the table.
extern const BuiltinRow kFileAttributeBuiltins[] = {
    {"dirattrget", attr_get<kDirKind>},
    {"dirattrgetex", attr_get_ex<kDirKind>},
    {"dirattrset", attr_set<kDirKind>},
    {"dirattrsetex", attr_set_ex<kDirKind>},
    {"fileattrget", attr_get<kFileKind>},
    {"fileattrgetex", attr_get_ex<kFileKind>},
    {"fileattrset", attr_set<kFileKind>},
    {"fileattrsetex", attr_set_ex<kFileKind>},
    {"filetimecode", file_time_code},
    {"filetimeget", file_time_get},
    {"filetimegetex", file_time_get_ex},
    {"filetimeset", file_time_set},
    {"filetimesetex", file_time_set_ex},
    {"filetimetouch", file_time_touch},
    {"fileymdhms", file_ymdhms},
    {"", nullptr},
};

}  // namespace tav
