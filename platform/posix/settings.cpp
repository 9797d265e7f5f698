// Settings without a registry: integer and text settings both live in "QUILLON.INI" in the
// user's configuration folder ($TAV_SETTINGS_DIR overrides it, as tests do), read and written
// by the profile reader and writer.
#include "platform/settings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/profile.h"

namespace tav::platform {
namespace {

std::string settings_dir() {
  // A set but empty variable counts as unset; the fallbacks come in this order: $XDG_CONFIG_HOME,
  // then $HOME/.config, then /tmp.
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

bool make_dirs(const std::string& dir) {
  // Each prefix ending at a '/' is made in turn, skipping position 0 so the root is never made:
  // "/a/b" makes "/a" and then "/a/b". Any path that stat finds counts as present.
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
  return profile_read(settings_file_path(), section, key, fallback);
}

std::string read_ini_text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  return profile_read(file, section, key, fallback);
}

int read_setting_int(std::string_view section, std::string_view name, int fallback) {
  // "\x01" marks a missing key, so a missing key gives `fallback` while text that is no number
  // gives 0 through atoi.
  std::string text = read_setting_text(section, name, "\x01");
  if (text == "\x01") return fallback;
  return std::atoi(text.c_str());
}

bool write_setting_text(std::string_view section, std::string_view key, std::string_view value) {
  // The folder is made first because the profile writer opens its temporary file beside the
  // settings file and fails when the folder is missing.
  return make_dirs(settings_dir()) && profile_write(settings_file_path(), section, key, value);
}

}  // namespace tav::platform
