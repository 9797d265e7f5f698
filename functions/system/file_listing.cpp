// The listing functions: FileItemize, FileItemPath and DirItemize give the names that a list
// matches as one delimited text.
#include <string>
#include <vector>

#include "engine/builtins.h"
#include "functions/data/text_forms.h"
#include "functions/system/file_list_walk.h"

namespace tav {
namespace {

constexpr std::size_t kMaxList = 279;

enum class Listing { kNames, kPaths, kDirectories };

template <Listing L>
void itemize(InterpreterState& st, CallContext& call) {
  const std::u16string_view list = wide_arg(st, call, 1).substr(0, kMaxList);
  const char16_t delimiter = static_cast<unsigned char>(st.file_list_delimiter);
  const EntryKind kind = L == Listing::kDirectories ? EntryKind::kDirectories : EntryKind::kFiles;
  std::u16string out;
  for (std::u16string_view spec : file_list_names(list, st.file_list_delimiter)) {
    std::vector<platform::DirEntry> entries;
    const std::u16string folder = search_spec(spec, kind, st.list_hidden_files, entries);
    for (const platform::DirEntry& e : entries) {
      if (L == Listing::kPaths) out += folder;
      out += e.name;
      out += delimiter;
    }
  }
  if (!out.empty()) out.pop_back();
  return_in_form(st, call, std::u16string_view(out));
}

}  // namespace

extern const BuiltinRow kFileListingBuiltins[] = {
    {"diritemize", itemize<Listing::kDirectories>},
    {"fileitemize", itemize<Listing::kNames>},
    {"fileitempath", itemize<Listing::kPaths>},
    {"", nullptr},
};

}  // namespace tav
