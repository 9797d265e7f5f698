// The file-list walk: a list of names, each possibly with "*" and "?" in its last part, handed
// one full path at a time to an operation; and the lookup that locates one file.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "engine/errors/errors.h"
#include "engine/interpreter_state.h"
#include "platform/directories.h"

namespace tav {

struct WalkOptions {
  bool wildcards_allowed = true;
  // Names that do not exist and wildcards that match nothing are skipped, not errors.
  bool missing_is_quiet = false;
};

// The operation; false stops the walk (the operation has set its error).
template <class Step>
concept WalkStep = requires(Step s, const std::u16string& path) {
  { s(path) } -> std::same_as<bool>;
};

// Splits a list into its names (TAB, "|" and the file-list delimiter separate them; empty
// names are skipped).
std::vector<std::u16string_view> file_list_names(std::u16string_view list, char delimiter);

// Whether a file name matches a wildcard name part, as the walk filters entries.
bool wildcard_name_match(std::u16string_view name, std::u16string_view pattern,
                         bool ignore_case);

enum class EntryKind { kFiles, kDirectories };

// The entries of the folder a name names (its folder part) that its last part matches, files
// or folders only, hidden and system entries only when asked; returns that folder's full path
// with its trailing separator.
std::u16string search_mask(std::u16string_view mask, EntryKind kind, bool include_hidden,
                           std::vector<platform::DirEntry>& out);

// The full paths a wildcard name matches, files only; false (error set) on failure.
bool expand_wildcard(std::u16string_view mask, std::vector<std::u16string>& out);

std::u16string walk_full_path(std::u16string_view name);
bool path_exists(std::u16string_view path);
// The length of a path's root ("/", "X:\", "\\server\share\"), 0 for a relative path.
std::size_t path_root_length(std::u16string_view path);
// A trailing separator goes, except the one of a root.
std::u16string without_trailing_separator(std::u16string_view path);

// Locates a file: a bare name in the current folder, then the folders of PATH; any other name
// as a full path. False when it is not there.
bool locate_file(std::u16string_view name, std::u16string& out);

// Whether a name is an existing folder as DirExist decides: no wildcards, no doubled trailing
// backslash.
bool directory_exists(std::u16string_view name);

// Compares the last-write times of two files to the second: negative when `a` is older; 1 when
// they are equal or a time cannot be read, so that an unreadable time never blocks a write.
int compare_write_times(const std::u16string& a, const std::u16string& b);

// ---------------------------------------------------------------------------------------------
// The walk itself, a template so that every operation is called directly.

inline constexpr int kErrNoMatch = 1002;
inline constexpr int kErrMaskTooLong = 3054;
inline constexpr int kErrWalkNoWildcards = 3322;
inline constexpr std::size_t kMaxMaskLength = 279;

inline bool has_wildcard_char(std::u16string_view s) {
  return s.find_first_of(u"*?") != std::u16string_view::npos;
}

template <WalkStep Step>
bool walk_file_list(InterpreterState& st, std::u16string_view list, const WalkOptions& options,
                    Step step) {
  for (std::u16string_view mask : file_list_names(list, st.file_list_delimiter)) {
    if (mask.size() > kMaxMaskLength) {
      set_error(st, kErrMaskTooLong);
      return false;
    }
    if (!has_wildcard_char(mask)) {
      const std::u16string path = walk_full_path(mask);
      if (options.missing_is_quiet && !path_exists(path)) continue;
      if (!step(path)) return false;
      continue;
    }
    if (!options.wildcards_allowed) {
      set_error(st, kErrWalkNoWildcards);
      return false;
    }
    std::vector<std::u16string> found;
    if (!expand_wildcard(mask, found)) return false;
    if (found.empty() && !options.missing_is_quiet) {
      set_error(st, kErrNoMatch);
      return false;
    }
    for (const std::u16string& path : found)
      if (!step(path)) return false;
  }
  return true;
}

}  // namespace tav
