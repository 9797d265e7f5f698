// Name parts and full paths, on text alone.
#include "functions/system/path_parts.h"

#include <vector>

namespace tav {

NameParts split_name(std::u16string_view name, bool drives) {
  NameParts p;
  // Any character followed by ":" at index 1 counts as a drive when `drives` is set. Example:
  // "C:\dir\file.tar.gz" gives drive_end 2, dir_end 7 (just past the last "\") and base_end 15
  // (the last dot), with has_dot set.
  if (drives && name.size() >= 2 && name[1] == u':') p.drive_end = 2;
  p.dir_end = p.drive_end;
  // The backward scan stops at drive_end. With no separator, dir_end stays at the drive, so
  // "C:file" has directory part "C:".
  for (std::size_t i = name.size(); i > p.drive_end; --i) {
    if (is_path_separator(name[i - 1])) {
      p.dir_end = i;
      break;
    }
  }
  p.base_end = name.size();
  // The dot search stops at dir_end, so dots in folder names never count: "a.b\c" has no
  // extension. In ".profile" the dot sits at dir_end, so the root is empty and the extension is
  // "profile".
  for (std::size_t i = name.size(); i > p.dir_end; --i) {
    if (name[i - 1] == u'.') {
      p.base_end = i - 1;
      p.has_dot = true;
      break;
    }
  }
  return p;
}

std::u16string name_root(std::u16string_view name, bool drives) {
  NameParts p = split_name(name, drives);
  return std::u16string(name.substr(p.dir_end, p.base_end - p.dir_end));
}

std::u16string name_extension(std::u16string_view name, bool drives) {
  NameParts p = split_name(name, drives);
  // Without a dot, base_end equals the size and base_end + 1 would be past the end of the name. A
  // name ending in "." has a dot and yields an empty extension.
  if (!p.has_dot) return {};
  return std::u16string(name.substr(p.base_end + 1));
}

std::u16string name_path(std::u16string_view name, bool drives) {
  // The directory part keeps its trailing separator ("a\b\" for "a\b\c"), or is just "C:" for
  // "C:x".
  return std::u16string(name.substr(0, split_name(name, drives).dir_end));
}

std::u16string name_base(std::u16string_view name, bool drives, bool dot) {
  NameParts p = split_name(name, drives);
  std::u16string out(name.substr(p.dir_end, p.base_end - p.dir_end));
  // A final dot with nothing after it is no extension: "file." becomes "file", or "file." when
  // `dot` is set. "a.txt" stays "a.txt" either way.
  const bool has_extension = p.has_dot && p.base_end + 1 < name.size();
  if (has_extension) {
    out += name.substr(p.base_end);
  } else if (dot) {
    out += u'.';
  }
  return out;
}

namespace {

void map_part(std::u16string_view source, std::u16string_view mask, std::u16string& out,
              bool dot_first) {
  std::size_t at = 0;
  bool written = false;
  auto write = [&](std::u16string_view text) {
    if (text.empty()) return;
    // With dot_first, the "." comes before the first non-empty text only, so an extension that
    // maps to nothing leaves no dot.
    if (dot_first && !written) out += u'.';
    written = true;
    out += text;
  };
  for (char16_t c : mask) {
    if (c == u'*') {
      write(source.substr(at));
      // After a "*" the cursor sits at the end, so a later "?" writes nothing while literal
      // characters are still written.
      at = source.size();
    } else if (c == u'?') {
      if (at < source.size()) write(source.substr(at++, 1));
    } else {
      write(std::u16string_view(&c, 1));
      if (at < source.size()) ++at;
    }
  }
}

// The views pushed point into `text`, so it must outlive `parts`. Empty components (from "a//b")
// and "." are dropped and ".." pops one. With base "x\y" and name "..\..\..", the third ".." finds
// nothing and the result is false.
bool add_components(std::u16string_view text, std::vector<std::u16string_view>& parts) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && !is_path_separator(text[j])) ++j;
    std::u16string_view c = text.substr(i, j - i);
    if (c == u"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!c.empty() && c != u".") {
      parts.push_back(c);
    }
    // When the last component has no separator after it, i steps past the size and the loop ends.
    i = j + 1;
  }
  return true;
}

bool is_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The root of an absolute path: "X:\", "\\server\share\" or "/"; its length in `n`.
std::u16string root_of(std::u16string_view path, char16_t separator, std::size_t& n) {
  // "C:\dir" gives n = 3, while "C:dir" gives n = 2, so "dir" is left over as the base. Either way
  // the root is the drive plus `separator`.
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == u':') {
    n = path.size() > 2 && is_path_separator(path[2]) ? 3 : 2;
    return std::u16string(path.substr(0, 2)) + separator;
  }
  // Example: for "\\srv\share\dir" the separators at 5 and 11 are counted, so n = 12 and the root
  // is "\\srv\share\". Without a second separator the whole path becomes the root and a separator
  // is appended.
  if (path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
    // Two more components make the share part of a UNC path.
    std::size_t seps = 0;
    n = path.size();
    for (std::size_t i = 2; i < path.size(); ++i) {
      if (is_path_separator(path[i]) && ++seps == 2) {
        n = i + 1;
        break;
      }
    }
    std::u16string r(path.substr(0, n));
    if (!is_path_separator(r.back())) r += separator;
    return r;
  }
  // Any other path has the bare separator as its root; n is 1 only when the path starts with a
  // separator.
  n = path.empty() ? 0 : (is_path_separator(path[0]) ? 1 : 0);
  return std::u16string(1, separator);
}

}  // namespace

// Folders of both names are ignored. Example: "data.txt" with "*.bak" gives "data.bak". A mask
// without a dot drops the extension ("*" gives "data"). A source without a dot maps "*.*" to
// "data", with no dot.
std::u16string map_name(std::u16string_view source, std::u16string_view mask) {
  const NameParts s = split_name(source, false);
  const NameParts m = split_name(mask, false);
  std::u16string out;
  map_part(source.substr(s.dir_end, s.base_end - s.dir_end),
           mask.substr(m.dir_end, m.base_end - m.dir_end), out, false);
  if (m.has_dot)
    map_part(s.has_dot ? source.substr(s.base_end + 1) : std::u16string_view(),
             mask.substr(m.base_end + 1), out, true);
  return out;
}

bool join_components(std::u16string_view root, std::u16string_view base, std::u16string_view name,
                     char16_t separator, std::u16string& out) {
  std::vector<std::u16string_view> parts;
  // Both texts are checked before `out` is touched, so on false `out` keeps what it had.
  if (!add_components(base, parts) || !add_components(name, parts)) return false;
  out.assign(root);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  // The trailing separator is kept only when at least one component is left.
  if (!parts.empty() && !name.empty() && is_path_separator(name.back())) out += separator;
  return true;
}

std::u16string full_name(std::u16string_view name, std::u16string_view cwd, bool drive_rules,
                         char16_t separator, DriveDirectory drive_directory) {
  // An empty name yields an empty string, not the current directory.
  if (name.empty()) return {};
  std::u16string out;
  std::size_t n = 0;
  if (!drive_rules) {
    std::u16string root = root_of(cwd, separator, n);
    // Example: cwd "/home/u" and name "../x" give root "/" and base "home/u", which resolves to
    // "/home/x". A name starting with a separator drops cwd's components.
    std::u16string_view base = is_path_separator(name[0]) ? std::u16string_view() : cwd.substr(n);
    return join_components(root, base, name, separator, out) ? out : std::u16string(name);
  }
  // A UNC name is returned as given, without "." or ".." handling.
  if (name.size() >= 2 && is_path_separator(name[0]) && is_path_separator(name[1]))
    return std::u16string(name);
  std::u16string dir(cwd);
  std::u16string_view rest = name;
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == u':') {
    rest = name.substr(2);
    // `| 0x20` folds ASCII letter case, so "c:" and "C:" are the same drive.
    const bool same_drive = cwd.size() >= 2 && cwd[1] == u':' &&
                            (cwd[0] | 0x20) == (name[0] | 0x20);
    // For another drive, the remembered directory is used when the callback exists and reports
    // one; otherwise the drive's root is used. Example: "D:x" with cwd "C:\work" and nothing
    // remembered gives "D:\x".
    if (!same_drive && !(drive_directory && drive_directory(name[0], dir)))
      dir = std::u16string(name.substr(0, 2)) + separator;
  }
  std::u16string root = root_of(dir, separator, n);
  // A rest starting with a separator resolves from the root of `dir`: "C:\a" with cwd "C:\w" gives
  // "C:\a".
  std::u16string_view base =
      !rest.empty() && is_path_separator(rest[0]) ? std::u16string_view() : std::u16string_view(dir).substr(n);
  return join_components(root, base, rest, separator, out) ? out : std::u16string(name);
}

bool is_port_name(std::u16string_view name) {
  auto upper = [](char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  };
  auto starts = [&](std::u16string_view prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (upper(name[i]) != prefix[i]) return false;
    return true;
  };
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  // The size test comes first, so `starts` reads only within `name`. "com3" and "usb001" are
  // ports; "COM0" is not.
  if (name.size() == 4 && (starts(u"COM") || starts(u"LPT")))
    return name[3] >= u'1' && name[3] <= u'9';
  return name.size() == 6 && starts(u"USB") && digit(name[3]) && digit(name[4]) && digit(name[5]);
}

}  // namespace tav
