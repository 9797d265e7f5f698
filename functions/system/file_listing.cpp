// The listing functions: FileItemize, FileItemPath and DirItemize give the names that a list
// matches as one delimited text.
#include <string>
#include <vector>

#include "engine/values/array_record.h"
#include "engine/calls/builtins.h"
#include "engine/values/date_time_text.h"
#include "engine/values/string_heap.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_list_walk.h"
#include "platform/file_attributes.h"

namespace tav {
namespace {

// The list argument is cut to 279 units before splitting, so a name that crosses that point is
// shortened.
constexpr std::size_t kMaxList = 279;

enum class Listing { kNames, kPaths, kDirectories };

// Entries from every name are appended in list order, each followed by the delimiter. An entry
// matched by two names appears twice.
template <Listing L>
void itemize(InterpreterState& st, CallContext& call) {
  const std::u16string_view list = wide_arg(st, call, 1).substr(0, kMaxList);
  // Widened through unsigned char to match how file_list_names reads the delimiter.
  const char16_t delimiter = static_cast<unsigned char>(st.file_list_delimiter);
  const EntryKind kind = L == Listing::kDirectories ? EntryKind::kDirectories : EntryKind::kFiles;
  std::u16string out;
  for (std::u16string_view mask : file_list_names(list, st.file_list_delimiter)) {
    std::vector<platform::DirEntry> entries;
    // Hidden and system entries appear only when the interpreter's list_hidden_files setting is
    // on.
    const std::u16string folder = search_mask(mask, kind, st.list_hidden_files, entries);
    for (const platform::DirEntry& e : entries) {
      // The folder already ends in a separator, so it joins the name directly.
      if (L == Listing::kPaths) out += folder;
      out += e.name;
      out += delimiter;
    }
  }
  // Drops the delimiter after the last entry; with no entries the text stays empty.
  if (!out.empty()) out.pop_back();
  return_in_form(st, call, std::u16string_view(out));
}

// ---------------------------------------------------------------------------------------------
// FileInfoToArray, DirInfoToArray

constexpr int kInfoColumns = 7;
// Sizes up to this value fit the 32-bit integer column.
constexpr double kLargestInt = 2147483647.0;

// Each entry keeps its own folder, because names in one list can search different folders.
struct Found {
  std::u16string folder;
  platform::DirEntry entry;
};

Value int_value(std::int32_t n) {
  Value v = empty_value();
  v.kind = kind::kInt;
  v.integer = n;
  return v;
}

// On a failed heap store v is left empty and false is returned.
bool text_value(InterpreterState& st, std::string_view text, Value& v) {
  v = empty_value();
  v.text = heap_store_text(st, text);
  if (!v.text) return false;
  v.kind = kind::kString;
  return true;
}

// A size of at most 2147483647 becomes an integer. Larger sizes become decimal text when asked,
// otherwise a float. For example 3000000000 with as_text gives "3000000000".
bool size_value(InterpreterState& st, std::uint64_t bytes, bool as_text, Value& v) {
  if (bytes <= kLargestInt) {
    v = int_value(static_cast<std::int32_t>(bytes));
    return true;
  }
  if (as_text) return text_value(st, std::to_string(bytes), v);
  v = empty_value();
  v.kind = kind::kFloat;
  v.real = static_cast<double>(bytes);
  return true;
}

std::string time_value(const InterpreterState& st, const std::u16string& path, int field) {
  // The read result is ignored, so a time that cannot be read shows as 1980-01-01 00:00:00.
  platform::CivilTime t{1980, 1, 1, 0, 0, 0, 0, 0};
  platform::read_file_time(path, field, t);
  return date_time_text(DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second},
                        st.four_digit_years);
}

bool put(InterpreterState& st, std::uint32_t handle, std::int32_t row, std::int32_t column,
         Value v) {
  ArrayView view(handle);
  const std::int32_t subs[2] = {row, column};
  // A negative position means the subscripts fall outside the array, and put reports false.
  const long at = element_position(st, *view.header(), subs, 2);
  return at >= 0 && write_element(st, handle, at, v);
}

// One row of an entry: name, size, the three times, the letters and the bits.
bool put_entry(InterpreterState& st, std::uint32_t handle, std::int32_t row, const Found& f,
               std::int32_t flags) {
  const std::u16string path = f.folder + f.entry.name;
  Value v = empty_value();
  // Flag value 2 stores the full path in column 0, otherwise just the entry name.
  v.wtext = heap_store_wtext(st, (flags & 2) ? std::u16string_view(path) : std::u16string_view(f.entry.name));
  if (!v.wtext) return false;
  v.kind = kind::kUnicode;
  if (!put(st, handle, row, 0, v)) return false;
  // Flag value 1 turns sizes too large for an integer into text.
  if (!size_value(st, f.entry.size, flags & 1, v) || !put(st, handle, row, 1, v)) return false;
  const int fields[3] = {platform::kTimeWrite, platform::kTimeAccess, platform::kTimeCreation};
  for (int i = 0; i < 3; ++i)
    if (!text_value(st, time_value(st, path, fields[i]), v) || !put(st, handle, row, 2 + i, v))
      return false;
  const char letters[4] = {'R', 'A', 'S', 'H'};
  const std::uint32_t bits[4] = {platform::kAttrReadOnly, platform::kAttrArchive,
                                 platform::kAttrSystem, platform::kAttrHidden};
  // One letter per set attribute, "-" otherwise. For example read-only plus hidden shows "R--H".
  std::string shown = "----";
  for (int i = 0; i < 4; ++i)
    if (f.entry.attributes & bits[i]) shown[i] = letters[i];
  if (!text_value(st, shown, v) || !put(st, handle, row, 5, v)) return false;
  // Column 6 keeps the raw attribute bits.
  return put(st, handle, row, 6, int_value(static_cast<std::int32_t>(f.entry.attributes)));
}

// All matches are gathered first, so the array can be sized once: one row per entry plus row 0,
// which holds the count, the total size and zeros.
template <EntryKind K>
void info_to_array(InterpreterState& st, CallContext& call) {
  const std::u16string_view list = wide_arg(st, call, 1).substr(0, kMaxList);
  // Flags are read only when a second argument was passed.
  const std::int32_t flags = call.argc >= 2 ? call.args[2].integer : 0;
  std::vector<Found> found;
  for (std::u16string_view mask : file_list_names(list, st.file_list_delimiter)) {
    std::vector<platform::DirEntry> entries;
    const std::u16string folder = search_mask(mask, K, st.list_hidden_files, entries);
    for (platform::DirEntry& e : entries) found.push_back(Found{folder, std::move(e)});
  }
  // For example three entries give a 4 by 7 array.
  const std::uint32_t sizes[2] = {static_cast<std::uint32_t>(found.size() + 1), kInfoColumns};
  Value result = empty_value();
  if (CreateMyArray(st, result, sizes, 2, 0) < 0) return;
  std::uint64_t total = 0;
  bool ok = true;
  for (std::size_t i = 0; i < found.size() && ok; ++i) {
    // The total sums 64-bit sizes, so its text or float form can exceed what any single row shows.
    total += found[i].entry.size;
    ok = put_entry(st, result.text, static_cast<std::int32_t>(i + 1), found[i], flags);
  }
  Value v = empty_value();
  ok = ok && put(st, result.text, 0, 0, int_value(static_cast<std::int32_t>(found.size()))) &&
       size_value(st, total, flags & 1, v) && put(st, result.text, 0, 1, v);
  for (int c = 2; c < kInfoColumns && ok; ++c) ok = put(st, result.text, 0, c, int_value(0));
  // On any failed store the half-filled array is released and no result is set.
  if (!ok) {
    array_release(st, result.text);
    return;
  }
  call.result = result;
}

}  // namespace

// The row with an empty name and a null handler ends the table.
extern const BuiltinRow kFileListingBuiltins[] = {
    {"dirinfotoarray", info_to_array<EntryKind::kDirectories>},
    {"fileinfotoarray", info_to_array<EntryKind::kFiles>},
    {"diritemize", itemize<Listing::kDirectories>},
    {"fileitemize", itemize<Listing::kNames>},
    {"fileitempath", itemize<Listing::kPaths>},
    {"", nullptr},
};

}  // namespace tav
