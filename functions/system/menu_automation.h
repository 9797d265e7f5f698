// Menu commands given to a running automation server through its command bars.
#pragma once

#include <string_view>

namespace tav::menus {

// Finds the running object registered for `program_id`, walks its active menu bar along
// `path` (captions separated by "|") and executes the control reached. False when any step
// fails. Windows only.
bool execute_menu_path(std::string_view program_id, std::string_view path);

}  // namespace tav::menus
