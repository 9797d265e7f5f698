// Directories as the directory functions see them: the current one, existence, making,
// removing and renaming, the program's own folder and the entries below a folder. Paths are
// UTF-16; the POSIX side takes a backslash as a separator too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

#ifdef _WIN32
inline constexpr bool kDriveLetters = true;
inline constexpr char16_t kPathSeparator = u'\\';
// Names such as COM1 and LPT1 name ports in every folder.
inline constexpr bool kPortNames = true;
#else
inline constexpr bool kDriveLetters = false;
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr bool kPortNames = false;
#endif

enum class PathKind { kMissing, kFile, kDirectory };

bool current_directory_w(std::u16string& out);
bool set_current_directory_w(std::u16string_view path);
PathKind path_kind(std::u16string_view path);
bool make_directory(std::u16string_view path);
// Removes an empty directory.
bool remove_directory(std::u16string_view path);
// Moves a directory to a name that must not exist yet: an existing target is never replaced.
bool rename_no_replace(std::u16string_view from, std::u16string_view to);
// The folder of the running program, with its trailing separator.
bool program_directory(std::u16string& out);
// The remembered current directory of a drive (Windows); false when none is known.
bool drive_directory(char16_t letter, std::u16string& out);

// The long and the short (8.3) form of an existing path; false when the system gives none.
// Without Windows every name is its own long form and there are no short forms.
bool long_path(std::u16string_view path, std::u16string& out);
bool short_path(std::u16string_view path, std::u16string& out);

// Deletes a file (a link itself, never what it points to).
bool delete_file(std::u16string_view path);
// A file's size as its directory entry gives it, readable while others hold the file.
bool entry_size(std::u16string_view path, std::uint64_t& bytes);
// Whether a file can be opened for reading beside others: 1 yes, 2 another program denies it
// (a sharing violation), 0 not (missing, a directory, no access).
int probe_read(std::u16string_view path);

struct DirEntry {
  std::u16string name;
  bool directory = false;
  std::uint64_t size = 0;
  std::uint64_t allocated = 0;  // bytes the file takes on its volume
  std::uint32_t attributes = 0;  // as platform/file_attributes.h numbers them
};
// The entries of a directory, without "." and "..". Links to directories are not reported as
// directories, so a walk never leaves the tree it was given.
bool list_directory(std::u16string_view path, std::vector<DirEntry>& out);

}  // namespace tav::platform
