// The parts of the file-list walk that need no template: splitting lists, matching names
// against wildcards, listing a folder for a wildcard name, and locating one file.
#include "functions/system/file_list_walk.h"

#include <cstdlib>

#include "functions/data/wildcards.h"
#include "functions/system/path_parts.h"
#include "platform/directories.h"
#include "platform/file_attributes.h"
#include "platform/text_codepage.h"

namespace tav {
namespace {

// Names differ by case on file systems that keep case apart (the native build's).
constexpr bool kIgnoreCase = platform::kDriveLetters;
// PATH entries are raw bytes from the environment. locate_file decodes them with the ANSI code
// page on drive-letter builds and as UTF-8 on the others.
constexpr unsigned kEnvironmentCodePage =
    platform::kDriveLetters ? platform::kCodePageAnsi : platform::kCodePageUtf8;

// A whole name part matched by a pattern part. An empty name matches only a pattern that can
// match nothing at all ("" or stars), so "*.txt" does not take a name without an extension.
bool part_matches(std::u16string_view name, std::u16string_view pattern, bool ignore_case) {
  // An empty name part matches only a pattern made of nothing but stars. For example "" matches ""
  // and "**" but not "txt", which is how "*.txt" rejects "readme".
  if (name.empty()) return pattern.find_first_not_of(u'*') == std::u16string_view::npos;
  // A non-empty part never matches an empty pattern. For example "a.txt" against ".txt" fails on
  // the base "a".
  if (pattern.empty()) return false;
  KeyedText<char16_t> t(name, ignore_case), p(pattern, ignore_case);
  // The match must reach the end of the name: a result shorter than name.size() means the pattern
  // covered only a prefix, and that counts as no match.
  return wild_prefix_match_at(t, 0, p) == name.size();
}

// Exact name comparison used when the last part has no wildcard. Case is folded only where
// kIgnoreCase is set, and only after the lengths agree.
bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (!kIgnoreCase) return a == b;
  KeyedText<char16_t> x(a, true), y(b, true);
  return x.keys() == y.keys();
}

// Yields the name's length when there is no dot, so substr(0, d) keeps the whole name as the base.
// For example "a.b.txt" gives 3: base "a.b", extension "txt".
std::size_t last_dot(std::u16string_view s) {
  std::size_t d = s.rfind(u'.');
  return d == std::u16string_view::npos ? s.size() : d;
}

}  // namespace

// Pieces are cut at any TAB, "|" or the delimiter, and empty pieces are dropped. For example
// "a||b|" gives "a" and "b": after "b" the index reaches 5, finds no separator, takes j = 5,
// pushes nothing, and ends at 6.
std::vector<std::u16string_view> file_list_names(std::u16string_view list, char delimiter) {
  // The delimiter goes through unsigned char so a byte above 127 does not sign-extend. The
  // trailing 0 ends the set for find_first_of.
  const char16_t separators[] = {u'\t', u'|', static_cast<char16_t>(static_cast<unsigned char>(delimiter)), 0};
  std::vector<std::u16string_view> names;
  std::size_t i = 0;
  while (i <= list.size()) {
    std::size_t j = list.find_first_of(separators, i);
    if (j == std::u16string_view::npos) j = list.size();
    if (j > i) names.push_back(list.substr(i, j - i));
    i = j + 1;
  }
  return names;
}

// A pattern with no wildcard passes every name, because search_mask checks such names with
// same_name instead.
bool wildcard_name_match(std::u16string_view name, std::u16string_view pattern,
                         bool ignore_case) {
  if (!has_wildcard_char(pattern)) return true;
  // "*" and "*.*" take every name, including names without a dot, which the split below would
  // otherwise reject for "*.*".
  if (pattern == u"*" || pattern == u"*.*") return true;
  // A pattern without a dot is matched against the whole name, so "g*" takes "g.txt".
  if (pattern.find(u'.') == std::u16string_view::npos)
    return part_matches(name, pattern, ignore_case);
  // Both sides split at their last dot, and the base and the extension must each match. For
  // example "a.b.txt" against "*.t?t" compares "a.b" with "*" and "txt" with "t?t". "*." takes
  // "readme" (empty against empty) but not "a.txt".
  const std::size_t nd = last_dot(name), pd = last_dot(pattern);
  std::u16string_view nbase = name.substr(0, nd), pbase = pattern.substr(0, pd);
  std::u16string_view next = nd < name.size() ? name.substr(nd + 1) : std::u16string_view();
  std::u16string_view pext =
      pd < pattern.size() ? pattern.substr(pd + 1) : std::u16string_view();
  return part_matches(nbase, pbase, ignore_case) && part_matches(next, pext, ignore_case);
}

std::u16string walk_full_path(std::u16string_view name) {
  std::u16string cwd;
  // If the current folder cannot be read, the root separator stands in for it, so relative names
  // resolve from the root.
  if (!platform::current_directory_w(cwd)) cwd.assign(1, platform::kPathSeparator);
  return full_name(name, cwd, platform::kDriveLetters, platform::kPathSeparator,
                   platform::drive_directory);
}

// The length of a path's root ("/", "X:\", "\\server\share\"), 0 for a relative path.
std::size_t path_root_length(std::u16string_view path) {
  // Drive forms: "C:\x" gives 3 and "C:x" gives 2.
  if (platform::kDriveLetters && path.size() >= 2 && path[1] == u':')
    return path.size() > 2 && is_path_separator(path[2]) ? 3 : 2;
  // Share paths count separators after the leading pair, and the root ends just past the second
  // one. For example "\\server\share\dir" gives 15. Without a second separator the whole path is
  // root.
  if (platform::kDriveLetters && path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1])) {
    std::size_t seps = 0;
    for (std::size_t i = 2; i < path.size(); ++i)
      if (is_path_separator(path[i]) && ++seps == 2) return i + 1;
    return path.size();
  }
  // Otherwise a single leading separator is the root, and anything else is relative.
  return !path.empty() && is_path_separator(path[0]) ? 1 : 0;
}

// A trailing separator goes, except the one of a root.
std::u16string without_trailing_separator(std::u16string_view path) {
  std::u16string p(path);
  while (p.size() > path_root_length(p) && is_path_separator(p.back())) p.pop_back();
  return p;
}

bool path_exists(std::u16string_view path) {
  // True for folders as well as files, since only kMissing counts as absent.
  return platform::path_kind(path) != platform::PathKind::kMissing;
}

std::u16string search_mask(std::u16string_view mask, EntryKind kind, bool include_hidden,
                           std::vector<platform::DirEntry>& out) {
  // The mask splits into a folder prefix and the last part, and only the last part is compared
  // with entries.
  const NameParts parts = split_name(mask, platform::kDriveLetters);
  const std::u16string_view prefix = mask.substr(0, parts.dir_end);
  const std::u16string_view pattern = mask.substr(parts.dir_end);
  // With no folder part the current folder is listed.
  std::u16string folder = walk_full_path(prefix.empty() ? std::u16string_view(u".") : prefix);
  // The returned folder always ends in a separator, so callers can append an entry name directly.
  if (folder.empty() || !is_path_separator(folder.back())) folder += platform::kPathSeparator;
  // A wildcard in a folder part matches nothing: only the last part is searched.
  if (has_wildcard_char(prefix) || pattern.empty()) return folder;
  std::vector<platform::DirEntry> entries;
  // A folder that cannot be listed yields no entries and no error, the same result as no match.
  if (!platform::list_directory(folder, entries)) return folder;
  const bool wild = has_wildcard_char(pattern);
  for (platform::DirEntry& e : entries) {
    // Files and folders are never mixed: kFiles drops every directory entry and kDirectories keeps
    // only those.
    if (e.directory != (kind == EntryKind::kDirectories)) continue;
    if (!include_hidden && (e.attributes & (platform::kAttrHidden | platform::kAttrSystem)))
      continue;
    const bool match = wild ? wildcard_name_match(e.name, pattern, kIgnoreCase)
                            : same_name(e.name, pattern);
    // Entries are moved out because the local listing is discarded on return.
    if (match) out.push_back(std::move(e));
  }
  return folder;
}

bool expand_wildcard(std::u16string_view mask, std::vector<std::u16string>& out) {
  // Hidden and system files are included here. The function returns true whatever the listing
  // finds, so an empty out is how "nothing matched" shows to the walk.
  std::vector<platform::DirEntry> entries;
  const std::u16string folder = search_mask(mask, EntryKind::kFiles, true, entries);
  for (const platform::DirEntry& e : entries) out.push_back(folder + e.name);
  return true;
}

bool locate_file(std::u16string_view name, std::u16string& out) {
  // An empty name, or one made only of spaces and tabs, is never found.
  if (name.find_first_not_of(u" \t") == std::u16string_view::npos) return false;
  const NameParts parts = split_name(name, platform::kDriveLetters);
  // Only a bare name is searched for, first as a file in the current folder and then in each PATH
  // folder in order. A name with a folder part skips to the final check.
  if (parts.dir_end == 0) {
    std::u16string here = walk_full_path(name);
    if (platform::path_kind(here) == platform::PathKind::kFile) {
      out = here;
      return true;
    }
    if (const char* path = std::getenv("PATH")) {
      const char list_sep = platform::kDriveLetters ? ';' : ':';
      std::string_view dirs(path);
      while (!dirs.empty()) {
        // The list splits on ";" on drive-letter builds and ":" elsewhere. When no separator
        // remains, the last entry is taken and dirs becomes empty, which ends the loop.
        std::size_t k = dirs.find(list_sep);
        std::string_view d = dirs.substr(0, k);
        dirs = k == std::string_view::npos ? std::string_view() : dirs.substr(k + 1);
        if (d.empty()) continue;
        std::u16string candidate;
        // Entries that fail to decode are skipped rather than failing the lookup.
        if (!platform::ansi_to_utf16(d, kEnvironmentCodePage, candidate)) continue;
        if (!is_path_separator(candidate.back())) candidate += platform::kPathSeparator;
        candidate += name;
        if (platform::path_kind(candidate) == platform::PathKind::kFile) {
          // The first PATH folder holding a regular file wins, and its path is made full.
          out = walk_full_path(candidate);
          return true;
        }
      }
    }
  }
  // out is set even when the result is false. Here any existing entry counts, so a folder of that
  // name is also "found".
  out = walk_full_path(name);
  return path_exists(out);
}

bool directory_exists(std::u16string_view name) {
  // Wildcards are refused before any lookup.
  if (name.empty() || has_wildcard_char(name)) return false;
  if (name.size() >= 2 && name.substr(name.size() - 2) == u"\\\\") return false;
  // Trailing separators are stripped, except a root's, before the kind is checked. For example
  // "C:\dir\" checks "C:\dir".
  return platform::path_kind(without_trailing_separator(walk_full_path(name))) ==
         platform::PathKind::kDirectory;
}

int compare_write_times(const std::u16string& a, const std::u16string& b) {
  platform::CivilTime x, y;
  // If either time cannot be read the answer is 1, so the source is never judged older.
  if (!platform::read_file_time(a, platform::kTimeWrite, x) ||
      !platform::read_file_time(b, platform::kTimeWrite, y))
    return 1;
  // Fields compare from year down to second, and the first difference decides. For example
  // 2020-05-01 against 2020-04-30 differs at the month, 5 > 4, giving 1.
  const int p[6] = {x.year, x.month, x.day, x.hour, x.minute, x.second};
  const int q[6] = {y.year, y.month, y.day, y.hour, y.minute, y.second};
  for (int i = 0; i < 6; ++i)
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  // Equal to the second also gives 1, so only a strictly older `a` returns -1.
  return 1;
}

}  // namespace tav
