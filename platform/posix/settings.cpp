// Settings without a registry: integer and text settings both live in "QUILLON.INI" in the
// user's configuration folder ($TAV_SETTINGS_DIR overrides it, as tests do).
#include "platform/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tav::platform {
namespace {

std::string settings_dir() {
  if (const char* d = std::getenv("TAV_SETTINGS_DIR"); d && *d) return d;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.config";
  } else {
    base = "/tmp";
  }
  return base + "/Quillon/Settings";
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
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

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool is_section(std::string_view line, std::string_view* name) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  *name = trim(line.substr(1, line.size() - 2));
  return true;
}

// Index of the key's line inside `section`, or -1; `section_end` gets the line after the
// section's last entry (-1 when the section is absent).
int find_key(const std::vector<std::string>& lines, std::string_view section,
             std::string_view key, int* section_end) {
  bool inside = false;
  *section_end = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    std::string_view name;
    if (is_section(lines[i], &name)) {
      inside = iequal(name, section);
      if (inside) *section_end = i + 1;
      continue;
    }
    if (!inside) continue;
    std::string_view line = lines[i];
    if (!trim(line).empty()) *section_end = i + 1;
    auto eq = line.find('=');
    if (eq != std::string_view::npos && iequal(trim(line.substr(0, eq)), key)) return i;
  }
  return -1;
}

bool make_dirs(const std::string& dir) {
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      struct stat st;
      if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0755) != 0) return false;
    }
  }
  return true;
}

}  // namespace

std::string settings_file_path() { return settings_dir() + "/QUILLON.INI"; }

std::string read_setting_text(std::string_view section, std::string_view key,
                              std::string_view fallback) {
  auto lines = read_lines(settings_file_path());
  int end;
  int i = find_key(lines, section, key, &end);
  if (i < 0) return std::string(fallback);
  std::string_view line = lines[i];
  return std::string(trim(line.substr(line.find('=') + 1)));
}

std::string read_ini_text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  auto lines = read_lines(file);
  int end;
  int i = find_key(lines, section, key, &end);
  if (i < 0) return std::string(fallback);
  std::string_view line = lines[i];
  std::string_view value = trim(line.substr(line.find('=') + 1));
  // Windows drops one pair of enclosing quotes, which is how a value keeps its edge blanks;
  // files written for it must read the same here.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

int read_setting_int(std::string_view section, std::string_view name, int fallback) {
  std::string text = read_setting_text(section, name, "\x01");
  if (text == "\x01") return fallback;
  return std::atoi(text.c_str());
}

bool write_setting_text(std::string_view section, std::string_view key, std::string_view value) {
  std::string path = settings_file_path();
  if (!make_dirs(settings_dir())) return false;
  auto lines = read_lines(path);
  std::string entry = std::string(key) + "=" + std::string(value);
  int end;
  int i = find_key(lines, section, key, &end);
  if (i >= 0) {
    lines[i] = entry;
  } else if (end >= 0) {
    lines.insert(lines.begin() + end, entry);
  } else {
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(entry);
  }
  std::ofstream f(path, std::ios::trunc);
  for (const auto& l : lines) f << l << "\r\n";
  return static_cast<bool>(f);
}

}  // namespace tav::platform
