// How a script's program name picks running processes by their image names.
#pragma once

#include <string_view>

namespace tav {

// Two names equal when ASCII letters are compared without case.
bool same_name_ignoring_case(std::u16string_view a, std::u16string_view b);

// The program name without its folders; empty when the name has no base name at all.
std::u16string_view program_file_name(std::u16string_view name);

// Base names equal ignoring case, and the extensions too when `wanted` has one: "notepad" finds
// "NOTEPAD.EXE", "notepad.exe" does not find "notepad.com".
bool process_name_matches(std::u16string_view wanted, std::u16string_view image);

}  // namespace tav
