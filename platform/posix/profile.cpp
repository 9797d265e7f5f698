// Profile files without Windows: our own reader and writer, keeping the rules of the system's
// profile calls so that scripts read and write the same files the same way on every build.
// Names are compared ignoring ASCII case; blanks around names and values do not count; lines
// whose first visible character is ';' are comments; a rewrite keeps every other line as it was.
#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/settings.h"
#include "platform/system.h"

namespace tav::platform {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string profile_folder() { return directory_of(settings_file_path()); }

std::string resolve(const std::string& file) {
  if (file.empty()) return profile_folder() + "WIN.INI";
  if (file.find('/') == std::string::npos) return profile_folder() + file;
  return file;
}

// One line of a profile file, read as the profile calls read it.
struct Entry {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string_view name;
  std::string_view value;
};

Entry classify(std::string_view line) {
  Entry e;
  std::string_view t = trim(line);
  if (t.empty() || t.front() == ';') return e;
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    e.kind = Entry::kSection;
    e.name = trim(t.substr(1, close == std::string_view::npos ? t.npos : close - 1));
    return e;
  }
  e.kind = Entry::kKey;
  std::size_t eq = t.find('=');
  e.name = trim(t.substr(0, eq));
  if (eq != std::string_view::npos) e.value = trim(t.substr(eq + 1));
  return e;
}

// The file as lines, without their line ends; empty when the file is missing.
std::vector<std::string> load(const std::string& path, std::size_t* size = nullptr) {
  std::vector<std::string> lines;
  std::string text;
  bool short_read = false;
  if (!read_whole_file(path, text, &short_read)) text.clear();
  if (size) *size = text.size();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  return lines;
}

// Written beside the old file and moved over it, so that a failure never leaves half a file.
bool save(const std::string& path, const std::vector<std::string>& lines) {
  std::string temp = path + ".tav-new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (const std::string& l : lines) {
    ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size() && std::fputs("\r\n", f) >= 0;
  }
  struct stat st;
  if (ok && stat(path.c_str(), &st) == 0) fchmod(fileno(f), st.st_mode & 07777);
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

// Where a section's lines lie: [header, end); header is -1 when the section is missing.
struct SectionSpan {
  int header = -1;
  int end = -1;
  int last_entry = -1;  // the last non-blank line of the section, or the header
};

SectionSpan find_section(const std::vector<std::string>& lines, std::string_view section) {
  SectionSpan s;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    Entry e = classify(lines[i]);
    if (e.kind != Entry::kSection) {
      if (s.header >= 0 && !trim(lines[i]).empty()) s.last_entry = i;
      continue;
    }
    if (s.header >= 0) {
      s.end = i;
      return s;
    }
    if (same_name(e.name, section)) s.header = s.last_entry = i;
  }
  if (s.header >= 0) s.end = static_cast<int>(lines.size());
  return s;
}

int find_key(const std::vector<std::string>& lines, const SectionSpan& s, std::string_view key) {
  for (int i = s.header + 1; i < s.end; ++i) {
    Entry e = classify(lines[i]);
    if (e.kind == Entry::kKey && same_name(e.name, key)) return i;
  }
  return -1;
}

// One pair of matching quotes around a value is taken off: that is how a value keeps its
// leading and trailing blanks.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

std::string profile_read(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view fallback) {
  std::vector<std::string> lines = load(resolve(file));
  SectionSpan s = find_section(lines, section);
  int i = s.header >= 0 ? find_key(lines, s, key) : -1;
  // The default loses its trailing blanks, as the system's call does it.
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
    fallback.remove_suffix(1);
  std::string_view value = i >= 0 ? unquote(classify(lines[i]).value) : fallback;
  return std::string(value.substr(0, kProfileValueLimit));
}

bool profile_write(const std::string& file, std::string_view section, std::string_view key,
                   std::string_view value) {
  std::string path = resolve(file);
  std::vector<std::string> lines = load(path);
  SectionSpan s = find_section(lines, section);
  if (s.header < 0) {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::string(key) + "=" + std::string(value));
    return save(path, lines);
  }
  int i = find_key(lines, s, key);
  if (i >= 0) {
    lines[i] = std::string(classify(lines[i]).name) + "=" + std::string(value);
  } else {
    lines.insert(lines.begin() + s.last_entry + 1, std::string(key) + "=" + std::string(value));
  }
  return save(path, lines);
}

bool profile_delete_key(const std::string& file, std::string_view section, std::string_view key) {
  std::string path = resolve(file);
  std::vector<std::string> lines = load(path);
  SectionSpan s = find_section(lines, section);
  int i = s.header >= 0 ? find_key(lines, s, key) : -1;
  if (i < 0) return true;
  lines.erase(lines.begin() + i);
  return save(path, lines);
}

bool profile_delete_section(const std::string& file, std::string_view section) {
  std::string path = resolve(file);
  std::vector<std::string> lines = load(path);
  SectionSpan s = find_section(lines, section);
  if (s.header < 0) return true;
  lines.erase(lines.begin() + s.header, lines.begin() + s.end);
  return save(path, lines);
}

std::vector<std::string> profile_names(const std::string& file, std::string_view section) {
  std::size_t size = 0;
  std::vector<std::string> lines = load(resolve(file), &size);
  std::vector<std::string> names;
  bool inside = false;
  for (const std::string& line : lines) {
    Entry e = classify(line);
    if (e.kind == Entry::kSection) {
      inside = !section.empty() && same_name(e.name, section);
      if (section.empty()) names.emplace_back(e.name);
    } else if (e.kind == Entry::kKey && inside) {
      names.emplace_back(e.name);
    }
  }
  // The system's list holds each name and its zero, and a final zero, in the buffer; what does
  // not fit is cut, the last name partly.
  std::size_t room = (size > kProfileListLimit ? size : kProfileListLimit) - 2;
  std::size_t used = 0;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (used + names[k].size() + 1 > room) {
      names[k].resize(room > used ? room - used : 0);
      names.resize(names[k].empty() ? k : k + 1);
      break;
    }
    used += names[k].size() + 1;
  }
  return names;
}

void profile_flush(const std::string&) {}  // nothing is kept in memory between calls

void profile_announce_change(std::string_view) {}  // no other program listens here

}  // namespace tav::platform
