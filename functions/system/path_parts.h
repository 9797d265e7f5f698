// The parts of a file name (drive, directory, base name, extension) and the full path of a
// name: text work only, the file need not exist.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav {

inline bool is_path_separator(char16_t c) { return c == u'\\' || c == u'/'; }

struct NameParts {
  std::size_t drive_end = 0;  // 2 when the name starts with a drive, else 0
  std::size_t dir_end = 0;    // just past the last separator (or the drive)
  std::size_t base_end = 0;   // the last dot after the directory part, or the end
  bool has_dot = false;
};

// Splits a name; `drives` says whether "X:" at the start is a drive.
NameParts split_name(std::u16string_view name, bool drives);

std::u16string name_root(std::u16string_view name, bool drives);
std::u16string name_extension(std::u16string_view name, bool drives);
std::u16string name_path(std::u16string_view name, bool drives);
// Base name and extension; a name without an extension gets a final "." when `dot` is set.
std::u16string name_base(std::u16string_view name, bool drives, bool dot);

// The file name (base and extension) that a mask's name part makes of a source's: in the base
// and in the extension, `*` copies the rest of the source's part, `?` one character of it, and
// any other character is written and passes over one source character. The extension's "." is
// written before its first written character.
// Whether a last name part names a port: "COM" or "LPT" and one digit 1 to 9, or "USB" and
// three digits, in any case.
bool is_port_name(std::u16string_view name);

std::u16string map_name(std::u16string_view source, std::u16string_view mask);

// Places `name` under `root` (which ends with its separator) after the components of `base`:
// "." components go, ".." removes the one before it. False when a ".." finds nothing left to
// remove. A name ending in a separator keeps one.
bool join_components(std::u16string_view root, std::u16string_view base, std::u16string_view name,
                     char16_t separator, std::u16string& out);

// The function that tells the remembered directory of a drive letter (full path), if any.
using DriveDirectory = bool (*)(char16_t letter, std::u16string& out);

// The full path of `name` against the current directory `cwd`. With drive rules (Windows),
// names may carry drives and the current directory may be a UNC path; without them, names
// start at "/". A name that cannot be resolved is returned as it was given.
std::u16string full_name(std::u16string_view name, std::u16string_view cwd, bool drive_rules,
                         char16_t separator, DriveDirectory drive_directory);

}  // namespace tav
