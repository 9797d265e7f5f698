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
// Full path of "QUILLON.INI" (the folder may not exist yet).
std::string settings_file_path();
// A text value of any INI file (language files, for instance); `fallback` when the file, the
// section or the key is missing.
std::string read_ini_text(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view fallback);

}  // namespace tav::platform
