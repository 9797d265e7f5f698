// The interpreter's settings: integer settings (the registry on Windows) and the text settings
// file "QUILLON.INI" in the user's application-data folder.
#pragma once

#include <string>
#include <string_view>

namespace tav::platform {

// An integer setting of section `section`; `fallback` when the key or value is missing.
int read_setting_int(std::string_view section, std::string_view name, int fallback);
// A text setting of "QUILLON.INI"; `fallback` when missing.
std::string read_setting_text(std::string_view section, std::string_view key,
                              std::string_view fallback);
bool write_setting_text(std::string_view section, std::string_view key, std::string_view value);
// Writes the value unless the setting already reads as that value. Reading the small file costs
// far less than rewriting it, and an error a script handles in a loop records the same value
// each time; every reader still finds the value in the file at once.
inline bool update_setting_text(std::string_view section, std::string_view key,
                                std::string_view value) {
  std::string absent(value);
  absent += '\x01';  // differs from the value, so a missing key is always written
  if (read_setting_text(section, key, absent) == value) return true;
  return write_setting_text(section, key, value);
}
// Full path of "QUILLON.INI" (the folder may not exist yet).
std::string settings_file_path();
// A text value of any INI file (language files, for instance); `fallback` when the file, the
// section or the key is missing.
std::string read_ini_text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback);

}  // namespace tav::platform
