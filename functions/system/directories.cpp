// The directory functions: the current directory, existence, making, removing, renaming and
// sizing directories, and the name-part functions.
#include <string>
#include <vector>

#include "engine/calls/builtins.h"
#include "engine/errors/errors.h"
#include "functions/data/text_forms.h"
#include "functions/system/byte_totals.h"
#include "functions/system/file_list_walk.h"
#include "functions/system/path_parts.h"
#include "platform/directories.h"
#include "platform/system.h"

namespace tav {
namespace {

// Error numbers these functions raise through set_error when a step fails; the call then gets no
// result value.
constexpr int kErrRenameFailed = 1025;
constexpr int kErrDirMake = 1029;
constexpr int kErrDirRemove = 1030;
constexpr int kErrDirChange = 1031;
constexpr int kErrDirSizeMissing = 1573;
constexpr int kErrRenameFrom = 2203;
constexpr int kErrRenameTo = 2204;

// True only on platforms with drive letters; it switches on the UNC and drive-prefix handling in
// doubled_separator, make_path, has_drive and the name-part calls.
constexpr bool kDrives = platform::kDriveLetters;
constexpr char16_t kSep = platform::kPathSeparator;

// When the platform cannot report the current directory, the result is one separator character, so
// a failure still gives a usable path.
std::u16string current_directory() {
  std::u16string cwd;
  if (!platform::current_directory_w(cwd)) cwd.assign(1, kSep);
  return cwd;
}


// Anything other than an existing directory, such as a file or a missing path, gives false.
bool is_directory(std::u16string_view path) {
  return platform::path_kind(path) == platform::PathKind::kDirectory;
}


// Every name of the list, after the whole list was checked for wildcards.
template <class Action>
bool for_each_name(InterpreterState& st, std::u16string_view list, Action action) {
  // The list is split on the interpreter's file-list delimiter, so one argument can name several
  // directories.
  std::vector<std::u16string_view> names = file_list_names(list, st.file_list_delimiter);
  for (std::u16string_view n : names) {
    // All names are checked before any action runs, so a wildcard anywhere fails the whole call
    // before a directory is made or removed.
    if (has_wildcard_char(n)) {
      set_error(st, kErrWalkNoWildcards);
      return false;
    }
  }
  // The first failing action stops the loop; names handled before it stay made or removed.
  for (std::u16string_view n : names)
    if (!action(n)) return false;
  return true;
}

bool doubled_separator(std::u16string_view name) {
  // On drive platforms a leading pair of separators starts a UNC name and is allowed, so the scan
  // begins after it: for "\\srv\share" from is 2, while for "a\\b" from is 0 and the pair at index
  // 1 and 2 is found.
  const std::size_t from = kDrives && name.size() >= 2 && is_path_separator(name[0]) &&
                                   is_path_separator(name[1])
                               ? 2
                               : 0;
  // Each character is compared with the one before it, so any two separators in a row give true.
  for (std::size_t i = from + 1; i < name.size(); ++i)
    if (is_path_separator(name[i]) && is_path_separator(name[i - 1])) return true;
  return false;
}

// Makes every missing directory on the way to `name`.
bool make_path(std::u16string_view name) {
  // A lone separator already names an existing root, so there is nothing to make.
  if (name.size() == 1 && is_path_separator(name[0])) return true;
  // Names with doubled separators are refused before any directory is made.
  if (doubled_separator(name)) return false;
  // The trailing separator is removed so the last prefix the loop builds is the whole path, which
  // is also the name checked at the end.
  const std::u16string path = without_trailing_separator(walk_full_path(name));
  // Prefixes no longer than the root are never made; they are the drive, share or top of the tree.
  const std::size_t root = path_root_length(path);
  // When the root covers the whole UNC name there is no directory part left to make.
  if (kDrives && path.size() >= 2 && is_path_separator(path[0]) && root >= path.size())
    return false;  // a UNC name without its server and share
  // Each separator position ends a prefix, and i also reaches path.size() so the full path is the
  // last step. With a root length of 1, "/a/b" gives the steps "/a" and "/a/b".
  for (std::size_t i = root; i <= path.size(); ++i) {
    if (i < path.size() && !is_path_separator(path[i])) continue;
    std::u16string_view step(path.data(), i);
    // Prefixes that already exist are passed over, so making an existing tree succeeds; a file in
    // the way is not a directory, so making it fails below.
    if (step.size() <= root || is_directory(step)) continue;
    // The first directory that cannot be made ends the walk; parents made before it are left in
    // place.
    if (!platform::make_directory(step)) return false;
  }
  // The result is checked again, so success means the full path exists as a directory.
  return is_directory(path);
}

// An empty string becomes a lone separator; a path that already ends in a separator is returned
// unchanged.
std::u16string with_trailing_separator(std::u16string p) {
  if (p.empty() || !is_path_separator(p.back())) p += kSep;
  return p;
}

// ---------------------------------------------------------------------------------------------
// Name parts

void file_root(InterpreterState& st, CallContext& call) {
  // Each name-part helper gets kDrives, so a drive prefix such as "C:" is treated as part of the
  // name's root only on drive platforms.
  return_in_form(st, call, std::u16string_view(name_root(wide_arg(st, call, 1), kDrives)));
}

void file_extension(InterpreterState& st, CallContext& call) {
  return_in_form(st, call, std::u16string_view(name_extension(wide_arg(st, call, 1), kDrives)));
}

void file_path(InterpreterState& st, CallContext& call) {
  return_in_form(st, call, std::u16string_view(name_path(wide_arg(st, call, 1), kDrives)));
}

void file_base_name(InterpreterState& st, CallContext& call) {
  // Argument 2 is optional; when it is absent, or 0, name_base is called with false.
  const bool dot = call.argc >= 2 && call.args[2].integer != 0;
  return_in_form(st, call, std::u16string_view(name_base(wide_arg(st, call, 1), kDrives, dot)));
}

void file_full_name(InterpreterState& st, CallContext& call) {
  // The name is resolved by walk_full_path, the same resolution the directory and file-list
  // functions use.
  return_in_form(st, call, std::u16string_view(walk_full_path(wide_arg(st, call, 1))));
}

// ---------------------------------------------------------------------------------------------
// The current directory and the program's

void dir_get(InterpreterState& st, CallContext& call) {
  // The result always ends in a separator, even when the platform reported the directory without
  // one.
  return_in_form(st, call, std::u16string_view(with_trailing_separator(current_directory())));
}

void dir_home(InterpreterState& st, CallContext& call) {
  std::u16string home;
  // When the program's own directory is unknown, the current directory stands in, with a trailing
  // separator like dir_get.
  if (!platform::program_directory(home)) home = with_trailing_separator(current_directory());
  return_in_form(st, call, std::u16string_view(home));
}

void dir_change(InterpreterState& st, CallContext& call) {
  std::u16string_view name = wide_arg(st, call, 1);
  // A name that is empty once its trailing separator is removed raises the error below instead of
  // being passed to the system.
  std::u16string target = without_trailing_separator(name);
  // A drive alone changes only the drive: the system gives back that drive's own directory.
  if (target.empty() || !platform::set_current_directory_w(target)) {
    set_error(st, kErrDirChange);
    return;
  }
  // Runs only after a successful change.
  platform::set_drive_directory_entry();
  return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// Existence and maintenance

void dir_exist(InterpreterState& st, CallContext& call) {
  // Never raises an error: a missing or unusable name simply gives 0.
  return_int(call, directory_exists(wide_arg(st, call, 1)) ? 1 : 0);
}

void dir_make(InterpreterState& st, CallContext& call) {
  // The first name that cannot be made raises the error and stops the list; directories made for
  // earlier names stay.
  bool ok = for_each_name(st, wide_arg(st, call, 1), [&](std::u16string_view n) {
    if (make_path(n)) return true;
    set_error(st, kErrDirMake);
    return false;
  });
  // On failure the call gets no value; the raised error is its result.
  if (ok) return_int(call, 1);
}

void dir_remove(InterpreterState& st, CallContext& call) {
  bool ok = for_each_name(st, wide_arg(st, call, 1), [&](std::u16string_view n) {
    // Each name is resolved to a full path without its trailing separator before its kind is
    // tested.
    const std::u16string path = without_trailing_separator(walk_full_path(n));
    // A directory that is not there counts as removed, so removing the same name twice succeeds.
    if (platform::path_kind(path) == platform::PathKind::kMissing) return true;
    if (platform::remove_directory(path)) return true;
    set_error(st, kErrDirRemove);
    return false;
  });
  if (ok) return_int(call, 1);
}

// Only on drive platforms, and only when the second character is ":", as in "D:x".
bool has_drive(std::u16string_view name) {
  return kDrives && name.size() >= 2 && name[1] == u':';
}

void dir_rename(InterpreterState& st, CallContext& call) {
  std::u16string_view from = wide_arg(st, call, 1);
  std::u16string_view to = wide_arg(st, call, 2);
  // A name holding a tab is refused before any path is resolved.
  if (from.find(u'\t') != std::u16string_view::npos) {
    set_error(st, kErrRenameFrom);
    return;
  }
  // A target with a drive is refused when the source has none, since the source's drive would only
  // be implied.
  if (to.find(u'\t') != std::u16string_view::npos || (has_drive(to) && !has_drive(from))) {
    set_error(st, kErrRenameTo);
    return;
  }
  // The drive letters are compared without case by setting bit 0x20: 'C' (0x43) and 'c' (0x63)
  // both become 0x63. Different drives raise the rename error.
  if (has_drive(from) && has_drive(to) && (from[0] | 0x20) != (to[0] | 0x20)) {
    set_error(st, kErrRenameFailed);
    return;
  }
  // Both names are made full and lose their trailing separators, so spellings such as "a\" and "a"
  // compare equal below.
  const std::u16string a = without_trailing_separator(walk_full_path(from));
  const std::u16string b = without_trailing_separator(walk_full_path(to));
  // The same directory under another spelling is left as it is, never moved into itself.
  if (a == b || !platform::rename_no_replace(a, b)) {
    set_error(st, kErrRenameFailed);
    return;
  }
  return_int(call, 1);
}

// ---------------------------------------------------------------------------------------------
// DirSize

// Adds the files below `dir`; folders whose names begin with "." are not entered. Links to
// folders are not followed, so the walk stays inside the tree.
void add_sizes(const std::u16string& dir, bool allocated, ByteTotal& total) {
  // A folder that cannot be listed adds nothing, and the totals from the other folders are kept.
  std::vector<platform::DirEntry> entries;
  if (!platform::list_directory(dir, entries)) return;
  for (const platform::DirEntry& e : entries) {
    if (e.directory) {
      // Skipping names that begin with "." also skips the "." and ".." entries, which would
      // otherwise loop forever.
      if (e.name.empty() || e.name[0] == u'.') continue;
      // Recursion goes one level per subfolder, so the stack depth follows the depth of the tree.
      add_sizes(with_trailing_separator(dir) + e.name, allocated, total);
      continue;
    }
    // With the allocated flag the space the file takes on disk is added; otherwise its byte
    // length.
    total.add(allocated ? e.allocated : e.size);
  }
}

void dir_size(InterpreterState& st, CallContext& call) {
  std::u16string_view name = wide_arg(st, call, 1);
  // Bit 1 of argument 2 chooses allocated sizes; argument 3 is the result format given to
  // return_byte_total.
  const std::int32_t flags = call.argc >= 2 ? call.args[2].integer : 0;
  const std::int32_t format = call.argc >= 3 ? call.args[3].integer : 0;
  // A missing directory raises an error instead of reporting a size of 0.
  if (!directory_exists(name)) {
    set_error(st, kErrDirSizeMissing);
    return;
  }
  ByteTotal total;
  add_sizes(without_trailing_separator(walk_full_path(name)), (flags & 1) != 0, total);
  return_byte_total(st, call, total, format);
}

}  // namespace

// The row with an empty name and a null handler ends the table.
extern const BuiltinRow kDirectoryBuiltins[] = {
    {"dirchange", dir_change},
    {"direxist", dir_exist},
    {"dirget", dir_get},
    {"dirhome", dir_home},
    {"dirmake", dir_make},
    {"dirremove", dir_remove},
    {"dirrename", dir_rename},
    {"dirsize", dir_size},
    {"filebasename", file_base_name},
    {"fileextension", file_extension},
    {"filefullname", file_full_name},
    {"filepath", file_path},
    {"fileroot", file_root},
    {"", nullptr},
};

}  // namespace tav
