// Profile (INI) files: the system's profile calls on Windows, a reader and writer of our own
// elsewhere that keeps their rules. An empty `file` means the system's own profile, WIN.INI.
// A file named without a folder lives in the system's profile folder: the Windows folder on
// Windows, the settings folder elsewhere ($TAV_SETTINGS_DIR, else ~/.config/Quillon/Settings).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav::platform {

// The longest value a read hands back; longer ones are cut there.
inline constexpr std::size_t kProfileValueLimit = 65534;
// The smallest list buffer of itemizing: a longer list is cut at the file's size, or at this.
inline constexpr std::size_t kProfileListLimit = 32000;

// The key's value in the section (section and key compared ignoring case), else `fallback`.
std::string profile_read(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view fallback);
bool profile_write(const std::string& file, std::string_view section, std::string_view key,
                   std::string_view value);
bool profile_delete_key(const std::string& file, std::string_view section, std::string_view key);
bool profile_delete_section(const std::string& file, std::string_view section);
// The key names of `section` in file order, or the section names when `section` is empty; cut
// the way the system's list buffer cuts them.
std::vector<std::string> profile_names(const std::string& file, std::string_view section);
// Writes out whatever the system keeps of the file in memory.
void profile_flush(const std::string& file);
// Tells every top-level window that a section of WIN.INI changed.
void profile_announce_change(std::string_view section);

}  // namespace tav::platform
